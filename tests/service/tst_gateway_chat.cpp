/*
 * Starts a real service process once and checks its chat answers over HTTP, both as an event
 * stream and as one JSON body. The test requests go through GatewayCalls with the token of an
 * account registered at the start. The two helpers above the class turn a stream back into plain
 * text: eventPayloads cuts the body into payloads, and streamedText joins their content pieces.
 * That text can then be compared directly with the answer sent whole.
 */
#include "GatewayCalls.h"

namespace {

// The payloads of a server-sent event stream, in order.
QStringList eventPayloads(const QByteArray &body) {
    QStringList payloads;
    // Works line by line, so the blank lines between events fall away. The prefix is six bytes
    // long, and "data: [DONE]" gives "[DONE]".
    for (const QByteArray &event : body.split('\n')) {
        if (event.startsWith("data: "))
            payloads.append(QString::fromUtf8(event.mid(6)));
    }
    return payloads;
}

// The text the content deltas of a stream add up to.
QString streamedText(const QStringList &payloads) {
    QString text;
    for (const QString &payload : payloads) {
        const QJsonObject chunk = QJsonDocument::fromJson(payload.toUtf8()).object();
        // Missing keys, an empty choices list and payloads that are not JSON all end as empty text
        // here. The closing [DONE] therefore adds nothing and need not be removed first.
        text +=
            chunk["choices"].toArray().at(0).toObject()["delta"].toObject()["content"].toString();
    }
    return text;
}

// The content is either plain text or an array of parts, which is how pictures are attached.
QJsonObject userMessage(const QJsonValue &content) {
    return {{"role", "user"}, {"content", content}};
}

} // namespace

// Chat completions of yunque-service's gateway, over HTTP: the event stream, the whole
// answer, and what the answer says about the messages.
class GatewayChatTest : public QObject {
    Q_OBJECT

private:
    // Must stay above m_calls, which is initialised with a reference to it and is destroyed first.
    ServiceProcess m_service;
    GatewayCalls m_calls{m_service};
    QByteArray m_token;

    GatewayCalls::Answer ask(const QJsonArray &messages, bool stream) {
        return m_calls.post("/gw/v1/chat/completions", m_token,
                            {{"model", "gpt-5.5"}, {"messages", messages}, {"stream", stream}});
    }

private slots:
    // Runs once, before all tests; if a check fails here, Qt Test skips the rest. A failed
    // registration shows up as an empty token, because the missing JSON fields read as empty text.
    void initTestCase() {
        QVERIFY2(m_service.start({"--chat-delay-ms", "0", "--gateway-rate", "1000"}),
                 qPrintable(m_service.failure()));
        m_token = m_calls.signUp("writer_1");
        QVERIFY(!m_token.isEmpty());
    }

    void answerStreamsPieceByPiece() {
        const QJsonArray messages{QJsonObject{{"role", "system"}, {"content", "请简洁"}},
                                  userMessage("写一句关于 spring rain 的广告语")};
        const GatewayCalls::Answer streamed = ask(messages, true);
        QCOMPARE(streamed.status, 200);
        QVERIFY(streamed.contentType.startsWith("text/event-stream"));
        // Not const, because the end marker is taken off once it has been checked.
        QStringList payloads = eventPayloads(streamed.body);
        QVERIFY2(payloads.size() > 20, "one event per word or character");
        QCOMPARE(payloads.last(), QStringLiteral("[DONE]"));
        // The marker is not JSON. With it removed, the last payload is the final chunk, the one
        // carrying the finish reason.
        payloads.removeLast();
        const QJsonObject first = QJsonDocument::fromJson(payloads.first().toUtf8()).object();
        QCOMPARE(first["object"].toString(), QStringLiteral("chat.completion.chunk"));
        QCOMPARE(first["model"].toString(), QStringLiteral("gpt-5.5"));
        const QJsonObject last = QJsonDocument::fromJson(payloads.last().toUtf8()).object();
        QCOMPARE(last["choices"].toArray().at(0).toObject()["finish_reason"].toString(),
                 QStringLiteral("stop"));

        const QString text = streamedText(payloads);
        // The answer quotes the user's text and the system text in corner brackets, which proves
        // that both messages reached the service.
        QVERIFY2(text.contains(QStringLiteral("「写一句关于 spring rain 的广告语」")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("「请简洁」")), qPrintable(text));

        // The same messages give the same answer, streamed or whole.
        const GatewayCalls::Answer whole = ask(messages, false);
        QCOMPARE(whole.status, 200);
        QCOMPARE(whole.json["object"].toString(), QStringLiteral("chat.completion"));
        // A whole answer keeps its text under "message", where stream chunks use "delta", so
        // streamedText cannot read it.
        QCOMPARE(whole.json["choices"]
                     .toArray()
                     .at(0)
                     .toObject()["message"]
                     .toObject()["content"]
                     .toString(),
                 text);
        // A second stream is asked for to show that the answer depends on the messages alone, not
        // on how often they were sent.
        QCOMPARE(streamedText(eventPayloads(ask(messages, true).body)), text);
    }

    // Sends one text part and two pictures in a single message, the second of which cannot be read
    // as a picture.
    void attachedPicturesAreDescribed() {
        // Width and height differ so that swapped sides would be noticed: the answer must say
        // 64×32. The fill is clearly red, matching the colour it has to name.
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(QColor(220, 30, 30));
        const QString inline_ =
            "data:image/png;base64," + QString::fromLatin1(GatewayCalls::png(picture).toBase64());
        const QJsonArray content{
            QJsonObject{{"type", "text"}, {"text", "这张图是什么颜色？"}},
            QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{{"url", inline_}}}},
            QJsonObject{{"type", "image_url"},
                        {"image_url", QJsonObject{{"url", "data:image/png;base64,bm90IGEgcG5n"}}}}};
        const QString text = streamedText(eventPayloads(ask({userMessage(content)}, true).body));
        // Pictures are numbered from 1 among themselves; the text part before them does not count.
        QVERIFY2(text.contains(QStringLiteral("图片 1：64×32 像素，主要颜色为红色。")),
                 qPrintable(text));
        // An unreadable picture does not make the request fail. It is mentioned in the answer next
        // to the description of the good one.
        QVERIFY2(text.contains(QStringLiteral("图片 2 无法读取")), qPrintable(text));
    }

    // Each row breaks one thing: the JSON itself, a missing or empty message list, content of the
    // wrong type, or a missing model.
    void brokenRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << QByteArray("{");
        QTest::newRow("no messages") << QByteArray(R"({"model":"gpt-5.5","stream":true})");
        QTest::newRow("empty messages") << QByteArray(R"({"model":"gpt-5.5","messages":[]})");
        QTest::newRow("content as number")
            << QByteArray(R"({"model":"gpt-5.5","messages":[{"role":"user","content":5}]})");
        QTest::newRow("no model") << QByteArray(R"({"messages":[{"role":"user","content":"hi"}]})");
    }

    void brokenRequestsAreRefused() {
        QFETCH(QByteArray, body);
        // The body is sent as raw bytes, since ask always builds a complete request and could not
        // produce these.
        const GatewayCalls::Answer answer =
            m_calls.send("POST", "/gw/v1/chat/completions", m_token, body);
        QCOMPARE(answer.status, 400);
        // A refusal must also explain itself. If the error object were missing, the text would
        // read as empty and fail here.
        QVERIFY(!answer.json["error"].toObject()["message"].toString().isEmpty());
    }
};

QTEST_MAIN(GatewayChatTest)
#include "tst_gateway_chat.moc"
