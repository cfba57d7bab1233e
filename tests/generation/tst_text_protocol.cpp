/*
 * Checks the streaming chat client at two levels: the event reader alone, fed with byte chunks,
 * and the whole request path over a scripted transport. In the request tests a canned
 * TransportAnswer goes in through the fixture, the protocol reports the growing text through one
 * callback and hands over a Result through another, and both are kept for comparison. Results
 * arrive through the event loop, so these tests wait for the Result before they read it.
 */
#include "EventStreamReader.h"
#include "ProtocolFixture.h"
#include "TextProtocol.h"

#include <QJsonArray>
#include <QTest>

namespace {

// A recorded answer: a comment, a role-only delta, LF and CR LF separators, a payload split over
// two data lines, "[DONE]" before the last event, characters of two, three and four bytes, and
// a last event without the closing empty line.
const QByteArray kRecordedStream =
    ": keep-alive\n\n"
    "data: {\"choices\":[{\"delta\":{\"role\":\"assistant\"}}]}\r\n\r\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"你好\"}}]}\n\n"
    "event: message\r\ndata:{\"choices\":[{\"delta\":{\"content\":\"，世界🌏 é\"}}]}\r\n\n"
    "data: not json\n\n"
    "data: {\"choices\":\ndata: [{\"delta\":{\"content\":\"多行\"}}]}\n\r\n"
    "data: [DONE]\n\n"
    "data: {\"choices\":[{\"delta\":{\"content\":\"！\"}}]}";
// The tail after "[DONE]" belongs to the expected text: the marker does not end the reading, and
// neither does the event that is not JSON.
const QString kRecordedText = QStringLiteral("你好，世界🌏 é多行！");

// Feeds the chunks in order through a fresh reader, so no bytes are left over from an earlier
// call. `seen` may be null when only the final text matters.
QString readAll(const QList<QByteArray> &chunks, QStringList *seen = nullptr) {
    EventStreamReader reader;
    // Each call carries the whole text so far, not just the new piece, which is why the expected
    // lists grow from entry to entry.
    reader.onText = [seen](const QString &text) {
        if (seen)
            seen->append(text);
    };
    for (const QByteArray &chunk : chunks)
        reader.feed(chunk);
    // The recorded stream stops without an empty line, so its last event is still pending here;
    // without this call the final "！" would be missing.
    reader.finish();
    return reader.text();
}

TransportAnswer stream(const QByteArray &body) {
    return {TransportAnswer::Outcome::Answered, 200, body, {}, "text/event-stream"};
}

} // namespace

// QTest keeps data columns as variants, so the type must be known to the meta-type system for
// addColumn and QFETCH.
Q_DECLARE_METATYPE(TransportAnswer)

// The chat-completion client: reading the event stream however it is cut, the request body,
// the plain answer, errors, the empty answer and cancellation.
class TextProtocolTest : public QObject {
    Q_OBJECT

    struct Ask {
        // The order of the members matters: the protocol is built on fixture.client, so the
        // fixture must be constructed before it and destroyed after it.
        ProtocolFixture fixture;
        TextProtocol protocol{fixture.client, nullptr};
        QStringList seen;
        std::optional<Result<QString>> result;

        void run(const AiConfig &config, TransportAnswer answer,
                 const GenerationOptions &options = {}) {
            // The answer is captured by value because the hook stays in the transport after run()
            // has returned.
            fixture.transport.respond = [answer](const TransportRequest &) {
                return std::optional(answer);
            };
            const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "写一句诗"}}};
            protocol.requestImageQuestion(
                config, messages, [this](const QString &text) { seen.append(text); }, options,
                &fixture.context, [this](Result<QString> r) { result = r; });
            // Spins the event loop until the final callback has filled `result`.
            QTRY_VERIFY(result.has_value());
        }
    };

private slots:
    void recordedStreamAtEveryByteOffset() {
        QStringList seen;
        QCOMPARE(readAll({kRecordedStream}, &seen), kRecordedText);
        // Four entries for eight blocks: the comment, the role-only delta, the broken JSON and
        // "[DONE]" add no text and trigger no callback.
        QCOMPARE(seen, QStringList({"你好", "你好，世界🌏 é", "你好，世界🌏 é多行", kRecordedText}));
        // Both ends are included, so the first or the second chunk is empty once. The offsets
        // between them cut inside multi-byte characters, between CR and LF, and inside field
        // names.
        for (qsizetype at = 0; at <= kRecordedStream.size(); ++at) {
            const QString text = readAll({kRecordedStream.left(at), kRecordedStream.mid(at)});
            if (text != kRecordedText)
                QFAIL(qPrintable(QStringLiteral("split at byte %1 gave %2").arg(at).arg(text)));
        }
        // One byte per chunk also covers separators and characters spread over more than two
        // feeds.
        QList<QByteArray> bytes;
        for (char byte : kRecordedStream)
            bytes.append(QByteArray(1, byte));
        QCOMPARE(readAll(bytes), kRecordedText);
    }

    void errorEvents_data() {
        QTest::addColumn<QByteArray>("event");
        QTest::addColumn<QString>("error");
        QTest::newRow("msg") << QByteArray("data: {\"msg\":\"余额不足\"}\n\n") << "余额不足";
        QTest::newRow("error.message")
            << QByteArray("data: {\"error\":{\"message\":\"内容不合规\"}}\n\n") << "内容不合规";
        // Only a non-empty string counts as an error; an empty `msg` or a number leaves error()
        // empty.
        QTest::newRow("empty msg is no error") << QByteArray("data: {\"msg\":\"\"}\n\n") << "";
        QTest::newRow("numeric msg is no error") << QByteArray("data: {\"msg\":5}\n\n") << "";
    }
    void errorEvents() {
        QFETCH(QByteArray, event);
        QFETCH(QString, error);
        EventStreamReader reader;
        // No finish() is needed: the empty line closes the event, so the error is known as soon as
        // feed() returns.
        reader.feed(event);
        QCOMPARE(reader.error(), error);
    }

    void requestBody() {
        AiConfig config = AiDefaults::config();
        // With no model set, the body is expected to fall back to a default name. A system prompt
        // of blanks counts as none, so no system message is added.
        config.model.clear();
        config.systemPrompt = "   ";
        const QJsonArray messages{
            QJsonObject{{"role", "user"}, {"content", "你好"}, {"extra", "dropped"}}};
        QJsonObject body = TextProtocol::requestBody(config, messages);
        QCOMPARE(body.value("model").toString(), "gpt-5.5");
        QCOMPARE(body.value("stream").toBool(), true);
        // Only `role` and `content` are passed on; the additional key must not reach the service.
        QCOMPARE(body.value("messages").toArray(),
                 QJsonArray({QJsonObject{{"role", "user"}, {"content", "你好"}}}));

        // A real system prompt is trimmed and placed before the user message, and the part of the
        // model reference up to "::" is cut off.
        config.systemPrompt = " 你是诗人 ";
        config.model = "default::claude-4.8-opus";
        body = TextProtocol::requestBody(config, messages);
        QCOMPARE(body.value("model").toString(), "claude-4.8-opus");
        QCOMPARE(body.value("messages").toArray().at(0).toObject(),
                 QJsonObject({{"role", "system"}, {"content", "你是诗人"}}));
    }

    void streamedAnswer() {
        Ask ask;
        ask.run(AiDefaults::config(), stream(kRecordedStream));
        QVERIFY2(ask.result->ok(), qPrintable(ask.result->error()));
        QCOMPARE(ask.result->value(), kRecordedText);
        // The last progress text equals the final value, so a view fed by the callback needs no
        // correction at the end.
        QCOMPARE(ask.seen.last(), kRecordedText);
        const TransportRequest &request = ask.fixture.transport.requests.at(0);
        QCOMPARE(ProtocolFixture::requestPath(request), "/gw/v1/chat/completions");
        QVERIFY(request.headers.contains(
            std::pair<QByteArray, QByteArray>("Accept", "text/event-stream")));
    }

    void answers_data() {
        QTest::addColumn<TransportAnswer>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("seen");
        // A stream without any text still succeeds: the placeholder becomes the value and is also
        // sent through the text callback.
        QTest::newRow("nothing streamed")
            << stream("data: {\"choices\":[{\"delta\":{}}]}\n\ndata: [DONE]\n\n") << "没有返回内容"
            << "" << QStringList{"没有返回内容"};
        // Text shown before the failure stays in `seen`, but the Result is an error. The message
        // that names a provider is replaced by the general one.
        QTest::newRow("error event naming a provider")
            << stream("data: {\"choices\":[{\"delta\":{\"content\":\"半\"}}]}\n\n"
                      "data: {\"error\":{\"message\":\"Anthropic overloaded\"}}\n\n")
            << ""
            << "生成失败，请稍后重试" << QStringList{"半"};
        // A non-streamed answer with text goes only into the Result; the text callback stays
        // silent, unlike in the empty case below.
        QTest::newRow("plain answer")
            << ProtocolFixture::json(R"({"choices":[{"message":{"content":"直接回答"}}]})")
            << "直接回答"
            << "" << QStringList{};
        QTest::newRow("plain empty answer")
            << ProtocolFixture::json(R"({"choices":[]})") << "没有返回内容"
            << "" << QStringList{"没有返回内容"};
        // HTTP 200 is not enough for success: a non-zero `code` turns the answer into an error
        // with the text of `msg`.
        QTest::newRow("plain error code")
            << ProtocolFixture::json(R"({"code":3,"msg":"余额不足"})") << ""
            << "余额不足" << QStringList{};
        QTest::newRow("429 without body") << ProtocolFixture::json("", 429) << ""
                                          << "请求被限流或额度不足，请稍后重试" << QStringList{};
        QTest::newRow("500 with text") << ProtocolFixture::json("proxy error", 500) << ""
                                       << "生成失败，请稍后重试" << QStringList{};
        QTest::newRow("network") << ProtocolFixture::networkFailure() << ""
                                 << "网络请求失败：refused" << QStringList{};
    }
    void answers() {
        QFETCH(TransportAnswer, answer);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(QStringList, seen);
        Ask ask;
        ask.run(AiDefaults::config(), answer);
        QCOMPARE(ask.result->error(), error);
        // The `text` column of the error rows is not used, since a failed Result has no value to
        // compare.
        if (error.isEmpty())
            QCOMPARE(ask.result->value(), text);
        QCOMPARE(ask.seen, seen);
    }

    void cancellation() {
        Ask ask;
        GenerationOptions options;
        // Cancels while the request is under way and then still delivers a complete stream, so the
        // test proves that a late answer is dropped.
        ask.fixture.transport.respond = [&](const TransportRequest &) {
            options.cancel.cancel();
            return std::optional(stream(kRecordedStream));
        };
        // Ask::run() would replace the hook set above with one that does not cancel, hence the
        // separate helper.
        protocolRun(ask, options);
        QCOMPARE(ask.result->error(), kRequestCancelledText);
        QVERIFY(ask.seen.isEmpty());
    }

    void userMessage() {
        ProtocolFixture fixture;
        TextProtocol protocol(fixture.client, nullptr);
        std::optional<Result<QJsonObject>> message;
        // Without pictures `content` is a plain string; with pictures it becomes an array of
        // parts.
        protocol.buildUserMessage("描述这张图", {}, {}, &fixture.context,
                                  [&](Result<QJsonObject> m) { message = m; });
        QTRY_VERIFY(message.has_value());
        QCOMPARE(message->value(), QJsonObject({{"role", "user"}, {"content", "描述这张图"}}));

        ReferenceImage first;
        first.dataUrl = "data:image/png;base64,AAAA";
        ReferenceImage second;
        second.dataUrl = "data:image/jpeg;base64,BBBB";
        // Must be cleared before the next call, or the wait below would succeed at once on the old
        // message.
        message.reset();
        protocol.buildUserMessage("比较", {first, second}, {}, &fixture.context,
                                  [&](Result<QJsonObject> m) { message = m; });
        QTRY_VERIFY(message.has_value());
        const QJsonArray content = message->value().value("content").toArray();
        // One text part comes first, then the two pictures in the order given, so index 2 is the
        // second picture.
        QCOMPARE(content.size(), 3);
        QCOMPARE(content.at(0).toObject(), QJsonObject({{"type", "text"}, {"text", "比较"}}));
        QCOMPARE(content.at(2).toObject(),
                 QJsonObject({{"type", "image_url"},
                              {"image_url", QJsonObject{{"url", "data:image/jpeg;base64,BBBB"}}}}));

        // A reference with no data at all fails the whole message instead of being left out.
        ReferenceImage missing;
        message.reset();
        protocol.buildUserMessage("比较", {missing}, {}, &fixture.context,
                                  [&](Result<QJsonObject> m) { message = m; });
        QTRY_VERIFY(message.has_value());
        QCOMPARE(message->error(), "参考图读取失败，请换一张图片或重新上传");
    }

private:
    static void protocolRun(Ask &ask, const GenerationOptions &options) {
        const QJsonArray messages{QJsonObject{{"role", "user"}, {"content", "写一句诗"}}};
        ask.protocol.requestImageQuestion(
            AiDefaults::config(), messages, [&ask](const QString &text) { ask.seen.append(text); },
            options, &ask.fixture.context, [&ask](Result<QString> r) { ask.result = r; });
        QTRY_VERIFY(ask.result.has_value());
    }
};

// Starts the tests under QCoreApplication, which supplies the event loop without needing a
// display.
QTEST_GUILESS_MAIN(TextProtocolTest)
#include "tst_text_protocol.moc"
