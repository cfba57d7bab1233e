/*
 * Exercises the image client against a scripted transport and a hand-moved clock, and compares the
 * requests it sends and the texts it reports with fixed expectations. The rule tests call static
 * helpers directly. The protocol tests prepare answers on a local fixture, build the client on it,
 * start a call whose callback stores its outcome in an optional, then run the event loop or move
 * the clock before reading that optional and the recorded requests. Answers have to be in place
 * before that waiting starts. Each test that needs a fixture creates a new one, so no requests or
 * timers carry over between table rows.
 */
#include "GatewayErrors.h"
#include "ImageParameters.h"
#include "ImageProtocol.h"
#include "ProtocolFixture.h"

#include <QJsonArray>
#include <QTest>

namespace {

// A PNG held as a data URL, shared by the edit and upload tests. The edit test depends on it
// decoding to bytes that begin with the PNG signature, while the upload test expects this text to
// be sent unchanged.
const QString kPixel =
    QStringLiteral("data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4"
                   "nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==");

// Keeps the parts that have no file name, in their original order. Emptiness of fileName is what
// separates a plain field from a picture, so a picture part sent without a name would be counted
// as a field here.
QList<FormPart> fieldsOnly(const QList<FormPart> &form) {
    QList<FormPart> fields;
    for (const FormPart &part : form)
        if (part.fileName.isEmpty())
            fields.append(part);
    return fields;
}

} // namespace

// Lets a TransportAnswer be stored in a test table, which resultLookup needs for its answer
// column. The macro specialises a Qt template, so it has to stay at global scope, outside the
// anonymous namespace.
Q_DECLARE_METATYPE(TransportAnswer)

// The image gateway client: the parameter rules, the request bodies, the answers, the task
// poll on a hand-driven clock, the look-up and the upload.
class ImageProtocolTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and then calls sizeDerivation once per row; the pairing rests
    // on the _data suffix alone. The expected column holds a size, an error text, or nothing when
    // no size should be sent.
    void sizeDerivation_data() {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("expected");
        QTest::newRow("auto") << "auto"
                              << "auto"
                              << "";
        QTest::newRow("empty") << ""
                               << "  "
                               << "";
        QTest::newRow("AUTO in capitals") << ""
                                          << "AUTO"
                                          << "";
        // With no quality chosen the short side is 1024. An exact 16:9 width would be about
        // 1820.4, which is not a multiple of 16, so the expected width is 1824, or 114 times 16.
        QTest::newRow("16:9 without quality") << "auto"
                                              << "16:9"
                                              << "1824x1024";
        // Quality sets the scale of a ratio: the same 16:9 gives a short side of 768 for low, 1536
        // for medium and 2160 for high. The widths 1360, 2720 and 3840 are again multiples of 16.
        QTest::newRow("16:9 low") << "low"
                                  << "16:9"
                                  << "1360x768";
        QTest::newRow("16:9 medium") << "medium"
                                     << "16:9"
                                     << "2720x1536";
        // 3840 by 2160 sits on two limits at once: the longest permitted edge, and 8294400 pixels,
        // the top of the permitted range. Both limits are therefore inclusive.
        QTest::newRow("16:9 high") << "high"
                                   << "16:9"
                                   << "3840x2160";
        QTest::newRow("16:9 as 4K alias") << "4K"
                                          << "16:9"
                                          << "3840x2160";
        QTest::newRow("9:16 portrait") << ""
                                       << "9:16"
                                       << "1024x1824";
        QTest::newRow("1:1 square") << ""
                                    << "1:1"
                                    << "1024x1024";
        // An explicit size is taken as given, so the high quality does not scale it. The capital X
        // is accepted as a separator and comes back in lower case.
        QTest::newRow("explicit") << "high"
                                  << "1024X1536"
                                  << "1024x1536";
        QTest::newRow("21:9 high too long") << "high"
                                            << "21:9"
                                            << "图像尺寸最长边不能超过 3840px，请调整尺寸";
        // A ratio of exactly 3:1 is within the ratio limit, so the complaint here is about the
        // edge length that high quality leads to. The 4:1 row further down shows the ratio message
        // instead.
        QTest::newRow("3:1 high too long") << "high"
                                           << "3:1"
                                           << "图像尺寸最长边不能超过 3840px，请调整尺寸";
        QTest::newRow("not multiple of 16") << ""
                                            << "1000x1000"
                                            << "图像尺寸的宽高必须是 16 的倍数，请调整尺寸";
        // 640 times 1008 is 645120, just under the minimum of 655360. Both sides are multiples of
        // 16 and the ratio is about 1.6, so the pixel count is the one rule this row breaks.
        QTest::newRow("too few pixels") << ""
                                        << "640x1008"
                                        << "图像总像素需在 655360 到 8294400 之间，请调整尺寸";
        // 3200 divided by 1024 is 3.125. The edges are multiples of 16, the longest is below 3840
        // and the 3276800 pixels are in range, which isolates the ratio rule.
        QTest::newRow("ratio above 3") << ""
                                       << "3200x1024"
                                       << "图像宽高比不能超过 3:1，请调整尺寸";
        QTest::newRow("three parts") << ""
                                     << "9:16:1"
                                     << "图像尺寸格式不支持，请使用 auto、9:16 或 1024x1024";
        // A zero and a non-numeric part give the same message, because both fail to be positive
        // numbers. Once the text has two parts around a colon, it is judged as a ratio and not as
        // an unknown format.
        QTest::newRow("zero ratio") << ""
                                    << "0:16"
                                    << "图像比例必须是正数，例如 9:16";
        QTest::newRow("ratio text") << ""
                                    << "a:b"
                                    << "图像比例必须是正数，例如 9:16";
        QTest::newRow("ratio 4:1") << ""
                                   << "4:1"
                                   << "图像宽高比不能超过 3:1，请调整尺寸";
        QTest::newRow("zero size") << ""
                                   << "0x1024"
                                   << "图像尺寸必须是正整数，例如 1024x1024";
        QTest::newRow("word") << ""
                              << "large"
                              << "图像尺寸格式不支持，请使用 auto、9:16 或 1024x1024";
        // The number has 23 digits and fits no 64-bit integer. It must still be reported as too
        // long, not as zero or as a malformed size, so a failed integer conversion may not be
        // treated as an ordinary zero.
        QTest::newRow("huge digits") << ""
                                     << "99999999999999999999999x1024"
                                     << "图像尺寸最长边不能超过 3840px，请调整尺寸";
    }
    void sizeDerivation() {
        QFETCH(QString, quality);
        QFETCH(QString, size);
        QFETCH(QString, expected);
        const auto derived =
            ImageParameters::deriveSize(ImageParameters::qualityKey(quality), size);
        // One column serves both outcomes. An unexpected error differs from the expected size, and
        // an unexpected success differs from the expected error text, so either mix-up fails. A
        // success without a size compares as an empty string.
        if (!derived.ok())
            QCOMPARE(derived.error(), expected);
        else
            QCOMPARE(derived.value() ? ImageParameters::sizeText(*derived.value()) : QString(),
                     expected);
    }

    // Covers the count alone; quality keys have their own table below. The result stays between 1
    // and 15: 40 is cut to 15, while zero, empty and non-numeric text become 1.
    void countAndQuality_data() {
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("n");
        QTest::newRow("40") << "40" << 15;
        // The sign is dropped and the fraction cut off, so -2.7 becomes 2 and not 1 or 3. By the
        // same cut 0.5 would be 0, and the lower bound then raises it to 1.
        QTest::newRow("-2.7") << "-2.7" << 2;
        QTest::newRow("zero") << "0" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("text") << "many" << 1;
        QTest::newRow("3") << " 3 " << 3;
        QTest::newRow("0.5") << "0.5" << 1;
    }
    void countAndQuality() {
        QFETCH(QString, count);
        QFETCH(int, n);
        QCOMPARE(ImageParameters::normalizeCount(count), n);
    }

    // The resolution aliases 4K, 2K and 1K map to high, medium and low, regardless of case and
    // surrounding spaces, while hd and standard stay keys of their own.
    void qualityKeys_data() {
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("key");
        QTest::newRow("4K") << "4K"
                            << "high";
        QTest::newRow("2k") << " 2k "
                            << "medium";
        QTest::newRow("1K") << "1K"
                            << "low";
        QTest::newRow("HD") << "HD"
                            << "hd";
        QTest::newRow("standard") << "standard"
                                  << "standard";
        QTest::newRow("auto") << "auto"
                              << "";
        QTest::newRow("ultra") << "ultra"
                               << "";
    }
    void qualityKeys() {
        QFETCH(QString, quality);
        QFETCH(QString, key);
        // Auto and unknown names have an empty expected key. Because of value_or, this comparison
        // accepts both a missing key and an empty one.
        QCOMPARE(ImageParameters::qualityKey(quality).value_or(QString()), key);
    }

    // The resolution gives a size independently of the quality. 4K with 4:3 yields a 2880 square,
    // whose 8294400 pixels exactly meet the upper pixel limit, and the unknown 8K yields a 1024
    // square even though 16:9 was asked for.
    void resolutionTable() {
        QCOMPARE(ImageParameters::resolutionSize("2K", "16:9"), QSize(2048, 1152));
        QCOMPARE(ImageParameters::resolutionSize("4K", "9:16"), QSize(2160, 3840));
        QCOMPARE(ImageParameters::resolutionSize("4K", "4:3"), QSize(2880, 2880));
        QCOMPARE(ImageParameters::resolutionSize("8K", "16:9"), QSize(1024, 1024));
    }

    // Messages naming internals are replaced as a whole, not masked word by word. The rows come in
    // near pairs that mark where matching stops, so loosening a pattern tends to break one of the
    // rows marked false.
    void sanitizer_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Gateway") << "Bad Gateway from somewhere" << true;
        // The term is matched as a complete word: MODELNAME alone is caught in the row below, but
        // the same letters inside ModelNameError are left as they are.
        QTest::newRow("ModelNameError") << "ModelNameError: bad input" << false;
        QTest::newRow("model name") << "unknown model name" << true;
        QTest::newRow("model_name") << "invalid model_name" << true;
        QTest::newRow("model-name") << "invalid model-name" << true;
        QTest::newRow("modelname") << "invalid MODELNAME" << true;
        QTest::newRow("api key") << "check your API key" << true;
        QTest::newRow("apikey") << "missing apikey" << true;
        QTest::newRow("internal server") << "Internal_Server error" << true;
        QTest::newRow("fal brand") << "fal returned nothing" << true;
        QTest::newRow("falsy is a word of its own") << "value was falsy" << false;
        // Chinese characters next to a Latin word must not hide it. A word boundary that counted
        // them as letters would miss this row.
        QTest::newRow("Chinese around a word") << "上游upstream错误" << true;
        QTest::newRow("openai") << "OpenAI quota" << true;
        // An underscore does count as part of the word here, so upstream_error passes although
        // upstream alone is replaced. Compare Internal_Server above, where the underscore is
        // accepted as the separator between two words.
        QTest::newRow("upstream_error one word") << "upstream_error" << false;
        // The key has fourteen characters after its prefix and is caught; the next row has three
        // and is left alone. The length condition keeps short harmless text readable.
        QTest::newRow("secret key") << "key sk-abcdefghij1234 leaked" << true;
        QTest::newRow("short sk") << "sk-abc is fine" << false;
        QTest::newRow("plain Chinese") << "积分不足" << false;
        QTest::newRow("empty") << "" << false;
    }
    void sanitizer() {
        QFETCH(QString, message);
        QFETCH(bool, replaced);
        QCOMPARE(GatewayErrors::sanitize(message),
                 replaced ? GatewayErrors::kSanitizedText : message);
    }

    void httpErrors_data() {
        QTest::addColumn<int>("status");
        // Values in this column are wrapped in QByteArray because Qt Test stores a bare string
        // literal as QString, which would not match the column type.
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("401 empty") << 401 << QByteArray() << "鉴权失败，请重新登录或检查套餐权限";
        QTest::newRow("403 empty") << 403 << QByteArray() << "鉴权失败，请重新登录或检查套餐权限";
        // Valid JSON without a message falls back to the text for the status, as an empty body
        // does. A message found in msg or error.message takes precedence over that text.
        QTest::newRow("402 json without message")
            << 402 << QByteArray("{}") << "积分不足，请充值或开通会员";
        QTest::newRow("429") << 429 << QByteArray() << "请求被限流或额度不足，请稍后重试";
        QTest::newRow("500 empty") << 500 << QByteArray() << "请求失败：500";
        QTest::newRow("msg") << 400 << QByteArray(R"({"msg":"提示词过长"})") << "提示词过长";
        QTest::newRow("error.message")
            << 400 << QByteArray(R"({"error":{"message":"坏请求"}})") << "坏请求";
        QTest::newRow("upstream in message")
            << 502 << QByteArray(R"({"error":{"message":"upstream timeout"}})")
            << "生成失败，请稍后重试";
        QTest::newRow("text body") << 500 << QByteArray("服务暂时不可用") << "服务暂时不可用";
        // A body that is not JSON becomes the message itself, cut to 300 characters, so 400
        // letters come back as 300.
        QTest::newRow("long text body") << 500 << QByteArray(400, 'a') << QString(300, 'a');
        // Body text goes through the same replacement as JSON messages. Without that step, the raw
        // page would be shown to the user.
        QTest::newRow("html gateway page")
            << 502 << QByteArray("<html>502 Bad Gateway</html>") << "生成失败，请稍后重试";
    }
    void httpErrors() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QCOMPARE(GatewayErrors::httpErrorMessage(status, body), message);
    }

    void referenceText() {
        // With no references the prompt is only trimmed. With three, a line listing their labels
        // goes in front, counted from 1, which is why index 0 has the label image_1.
        QCOMPARE(ImageParameters::buildImageReferencePromptText("  画一只猫 ", 0), "画一只猫");
        QCOMPARE(ImageParameters::buildImageReferencePromptText("画一只猫", 3),
                 "参考图片编号：image_1、image_2、image_3。请按这些编号理解提示词中的图片引用。"
                 "\n\n画一只猫");
        QCOMPARE(ImageParameters::imageReferenceLabel(0), "image_1");
        QCOMPARE(ImageParameters::imageSettingsSummary("high", "16:9", "3"), "高 · 16:9 · 3 张");
    }

    void generationBody() {
        AiConfig config = ProtocolFixture::imageConfig();
        // Size and quality are both auto, so the size comes from the resolution: 2K with the
        // default 1:1 gives 2048x2048. Auto quality is left out of the body altogether, and the
        // count of 40 is sent as the number 15.
        config.size = "auto";
        config.imageResolution = "2K";
        config.quality = "auto";
        config.count = "40";
        config.systemPrompt = "  风格统一  ";
        const QJsonObject body = ImageProtocol::generationBody(config, "一只猫", "node-1").value();
        QCOMPARE(body.value("model").toString(), "rada-gpt-i2i");
        QCOMPARE(body.value("prompt").toString(), "风格统一\n\n一只猫");
        QCOMPARE(body.value("n").toInt(), 15);
        QCOMPARE(body.value("size").toString(), "2048x2048");
        QCOMPARE(body.value("aspect_ratio").toString(), "1:1");
        QCOMPARE(body.value("image_size").toString(), "2K");
        QCOMPARE(body.value("resolution").toString(), "2K");
        QCOMPARE(body.value("output_format").toString(), "png");
        QCOMPARE(body.value("clientId").toString(), "node-1");
        QVERIFY(!body.contains("quality"));

        // The resolution is still 2K from above, yet an explicit ratio with high quality wins:
        // 3840x2160 is sent, not the 2048x1152 that 2K would give. A blank system prompt adds no
        // separator, and an empty client id removes its key.
        config.quality = "4K";
        config.size = "16:9";
        config.systemPrompt = "   ";
        const QJsonObject high = ImageProtocol::generationBody(config, "猫", {}).value();
        QCOMPARE(high.value("quality").toString(), "high");
        QCOMPARE(high.value("size").toString(), "3840x2160");
        QCOMPARE(high.value("aspect_ratio").toString(), "16:9");
        QCOMPARE(high.value("prompt").toString(), "猫");
        QVERIFY(!high.contains("clientId"));
    }

    void invalidSizeIsRejectedBeforeSending() {
        // The fixture is declared before the protocol, so it is destroyed after it. The protocol
        // is built on the fixture's client and clock, and the other tests keep the same order.
        ProtocolFixture fixture;
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        AiConfig config = ProtocolFixture::imageConfig();
        config.size = "1000x1000";
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestGeneration(config, "猫", {}, &fixture.context,
                                   [&](Result<QList<GeneratedImage>> r) { result = r; });
        // Runs the event loop until the callback has fired, so the test holds whether the error is
        // reported at once or later.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->error(), "图像尺寸的宽高必须是 16 的倍数，请调整尺寸");
        // The rejection has to come from the local size check. A request recorded here would mean
        // the invalid size had already gone out.
        QVERIFY(fixture.transport.requests.isEmpty());
    }

    void editSendsFieldsInOrderWithPictures() {
        ProtocolFixture fixture;
        // The third entry has neither picture data nor an address and must be skipped without
        // failing the rest, so two pictures are expected. Inline data gets a PNG data URL prefix,
        // and an address is kept as it is.
        fixture.transport.answer("POST /gw/v1/images/edits",
                                 "{\"data\":[{\"b64_json\":\"AAAA\"},{\"url\":\"https://cdn.test/"
                                 "b.png\"},{\"revised\":\"x\"}]}");
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        AiConfig config = ProtocolFixture::imageConfig();
        config.quality = "medium";
        config.size = "auto";
        config.count = "2";
        config.systemPrompt = "系统";
        QList<ReferenceImage> references;
        for (int i = 0; i < 3; ++i) {
            ReferenceImage reference;
            reference.id = QString::number(i);
            reference.name = QStringLiteral("节点%1.png").arg(i);
            reference.dataUrl = kPixel;
            references.append(reference);
        }
        // The mask has no name of its own, and the form is expected to give it mask.png.
        ReferenceImage mask;
        mask.dataUrl = kPixel;
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestEdit(config, "把猫换成狗", references, mask, {CancelToken(), "rec-9"},
                             &fixture.context,
                             [&](Result<QList<GeneratedImage>> r) { result = r; });
        QTRY_VERIFY(result.has_value());
        QVERIFY2(result->ok(), qPrintable(result->error()));
        QCOMPARE(result->value().size(), 2);
        QCOMPARE(result->value().at(0).dataUrl, "data:image/png;base64,AAAA");
        QCOMPARE(result->value().at(1).dataUrl, "https://cdn.test/b.png");
        QCOMPARE(result->value().at(0).id.size(), 21);

        const QList<FormPart> form = fixture.transport.requests.at(0).form;
        QStringList names;
        for (const FormPart &part : form)
            names.append(QString::fromLatin1(part.name));
        // The order is part of the contract: plain fields first, then the pictures in reference
        // order, then the mask. Size is missing because it is auto. The checks below use fixed
        // positions, so adding a field shifts them.
        QCOMPARE(names,
                 QStringList({"clientId", "model", "prompt", "n", "response_format",
                              "output_format", "quality", "image", "image", "image", "mask"}));
        const QList<FormPart> fields = fieldsOnly(form);
        // Fields come before files, so index 2 is the prompt in both lists. The system prompt
        // leads, the reference labels follow, and the user's text comes last, with blank lines
        // between them.
        QCOMPARE(fields.at(2).value,
                 QStringLiteral("系统\n\n参考图片编号：image_1、image_2、image_3。"
                                "请按这些编号理解提示词中的图片引用。\n\n把猫换成狗")
                     .toUtf8());
        QCOMPARE(fields.at(3).value, "2");
        QCOMPARE(fields.at(6).value, "medium");
        QCOMPARE(form.at(7).fileName, "节点0.png");
        QCOMPARE(form.at(9).fileName, "节点2.png");
        QCOMPARE(form.at(7).contentType, "image/png");
        // The part must carry decoded bytes, not base64 text. The hex escape ends before P because
        // P is not a hex digit.
        QCOMPARE(form.at(7).value.left(4), QByteArray("\x89PNG"));
        QCOMPARE(form.at(10).fileName, "mask.png");
    }

    void editSendsExplicitSize() {
        const AiConfig config = [] {
            AiConfig c = ProtocolFixture::imageConfig();
            c.size = "16:9";
            c.quality = "auto";
            return c;
        }();
        // The field list can be built without a client. With an empty last argument there is no
        // clientId, so model comes first, and the derived size goes at the end.
        const QList<FormPart> fields = ImageProtocol::editFields(config, "p", 0, {}).value();
        QCOMPARE(fields.last().name, "size");
        QCOMPARE(fields.last().value, "1824x1024");
        QCOMPARE(fields.first().name, "model");
    }

    // These bodies arrive through a request that itself went through, so the failure has to be
    // read from the content. A non-zero code is an error even without a text, while code 0 lets
    // the data be read as usual.
    void answers_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("code with msg")
            << QByteArray(R"({"code":1001,"msg":"积分不足"})") << "积分不足";
        QTest::newRow("code without text") << QByteArray(R"({"code":5})") << "请求失败";
        QTest::newRow("code 0 passes to data")
            << QByteArray(R"({"code":0,"data":[{"url":"u"}]})") << "";
        QTest::newRow("error naming provider")
            << QByteArray(R"({"error":{"message":"Replicate is down"}})") << "生成失败，请稍后重试";
        QTest::newRow("no pictures") << QByteArray(R"({"data":[{}]})") << "接口没有返回图片";
        // A body that cannot be parsed is treated like an answer without pictures, not as a
        // separate kind of error.
        QTest::newRow("not json") << QByteArray("<html>") << "接口没有返回图片";
    }
    void answers() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        ProtocolFixture fixture;
        fixture.transport.answer("POST /gw/v1/images/generations", body);
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestGeneration(ProtocolFixture::imageConfig(), "猫", {}, &fixture.context,
                                   [&](Result<QList<GeneratedImage>> r) { result = r; });
        QTRY_VERIFY(result.has_value());
        // The error is read on success too, where it is expected to be empty. That lets one column
        // cover both outcomes.
        QCOMPARE(result->error(), error);
    }

    void taskPolling_data() {
        QTest::addColumn<QList<int>>("script"); // 0 network failure, 1 running, 2 bad JSON
        QTest::addColumn<QByteArray>("last");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("polls");
        // Running, a network failure and broken JSON all lead to another poll instead of ending
        // the task. Four such steps and the final answer make five polls.
        QTest::newRow("completed after retries")
            << QList<int>{1, 0, 2, 1}
            << QByteArray("{\"status\":\"completed\",\"url\":\"https://p/1.png\"}") << "" << 5;
        QTest::newRow("failed without error")
            << QList<int>{1} << QByteArray(R"({"status":"failed","error":""})") << "生成失败" << 2;
        QTest::newRow("failed naming gateway")
            << QList<int>{} << QByteArray(R"({"status":"failed","error":"gateway said no"})")
            << "生成失败，请稍后重试" << 1;
        QTest::newRow("failed with text")
            << QList<int>{} << QByteArray(R"({"status":"failed","error":"内容违规"})") << "内容违规"
            << 1;
        QTest::newRow("not found") << QList<int>{0} << QByteArray(R"({"status":"not_found"})")
                                   << "任务不存在或已过期" << 2;
    }
    void taskPolling() {
        QFETCH(QList<int>, script);
        QFETCH(QByteArray, last);
        QFETCH(QString, error);
        QFETCH(int, polls);
        ProtocolFixture fixture;
        fixture.transport.answer("POST /gw/v1/images/generations", R"({"taskId":"t/1"})");
        int asked = 0;
        fixture.transport.respond =
            [&](const TransportRequest &request) -> std::optional<TransportAnswer> {
            // The slash in the task id must be percent-encoded, or it would split the path.
            // Returning nothing for other paths leaves the generation request to the answer
            // prepared above.
            if (ProtocolFixture::requestPath(request) != "/gw/v1/images/task/t%2F1")
                return std::nullopt;
            // Once the script is used up, the step is -1, which matches no branch below and falls
            // through to the final answer. An empty script therefore gives that answer on the
            // first poll.
            const int step = asked < script.size() ? script.at(asked) : -1;
            ++asked;
            if (step == 0)
                return ProtocolFixture::networkFailure();
            if (step == 1)
                return ProtocolFixture::json(R"({"status":"running"})");
            if (step == 2)
                return ProtocolFixture::json("{not json");
            return ProtocolFixture::json(last);
        };
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestGeneration(ProtocolFixture::imageConfig(), "猫", {}, &fixture.context,
                                   [&](Result<QList<GeneratedImage>> r) { result = r; });
        // Lets the generation request finish without moving the clock. The first poll must wait a
        // full 5000 ms, so nothing is asked now or at 4999.
        fixture.settle();
        QCOMPARE(asked, 0);
        fixture.advance(4999);
        QCOMPARE(asked, 0);
        // The clock stands 1 ms before the first poll, so each further 5000 ms allows one poll.
        // The loop ends early on a result: finishing too soon fails the count below, and needing
        // more polls leaves the result unset.
        for (int i = 0; i < polls && !result; ++i)
            fixture.advance(5000);
        QVERIFY(result.has_value());
        QCOMPARE(asked, polls);
        QCOMPARE(result->error(), error);
        if (error.isEmpty())
            QCOMPARE(result->value().at(0).dataUrl, "https://p/1.png");
    }

    void taskPollingGivesUpAfterTwentyMinutes() {
        ProtocolFixture fixture;
        fixture.transport.answer("POST /gw/v1/images/generations", R"({"taskId":"slow"})");
        fixture.transport.answer("GET /gw/v1/images/task/slow", R"({"status":"running"})");
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestGeneration(ProtocolFixture::imageConfig(), "猫", {}, &fixture.context,
                                   [&](Result<QList<GeneratedImage>> r) { result = r; });
        // 1195000 ms is 19 minutes 55 seconds, still inside the limit of 1200000 ms. The next
        // 15000 ms carry the clock to 20 minutes 10 seconds, so the timeout has to fall in
        // between.
        fixture.advance(1195000, 5000);
        QVERIFY(!result);
        fixture.advance(15000, 5000);
        QVERIFY(result.has_value());
        QCOMPARE(result->error(), "生成超时，请稍后在记录里查看");
    }

    void cancellation_data() {
        QTest::addColumn<int>("stage"); // 0 before sending, 1 during the request, 2 while polling
        QTest::newRow("before sending") << 0;
        QTest::newRow("during the request") << 1;
        QTest::newRow("while polling") << 2;
    }
    void cancellation() {
        QFETCH(int, stage);
        ProtocolFixture fixture;
        fixture.transport.answer("POST /gw/v1/images/generations", R"({"taskId":"t"})");
        fixture.transport.answer("GET /gw/v1/images/task/t", R"({"status":"running"})");
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        GenerationOptions options;
        // The token is cancelled before the call here, and through the same local options after it
        // in the later stages. Cancelling must reach a request that is already under way.
        if (stage == 0)
            options.cancel.cancel();
        std::optional<Result<QList<GeneratedImage>>> result;
        protocol.requestGeneration(ProtocolFixture::imageConfig(), "猫", options, &fixture.context,
                                   [&](Result<QList<GeneratedImage>> r) { result = r; });
        if (stage == 1)
            options.cancel.cancel();
        if (stage == 2) {
            // 12000 ms leave room for polls at 5000 and 10000, both answered as running, so the
            // cancellation falls into the wait for the next one.
            fixture.advance(12000);
            QVERIFY(!result);
            options.cancel.cancel();
        }
        fixture.advance(10000);
        // Cancelling does not silence the callback. The caller still gets a result, with the
        // cancellation text as its error, whichever stage was interrupted.
        QVERIFY(result.has_value());
        QCOMPARE(result->error(), kRequestCancelledText);
    }

    void resultLookup_data() {
        QTest::addColumn<TransportAnswer>("answer");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("urls");
        // The number 3 in the list is dropped and the two strings are kept. A urls value that is
        // not a list gives an empty list but leaves the status intact.
        QTest::newRow("completed")
            << ProtocolFixture::json(R"({"status":"completed","urls":["a","b",3]})") << "completed"
            << QStringList{"a", "b"};
        QTest::newRow("urls not a list")
            << ProtocolFixture::json(R"({"status":"running","urls":"a"})") << "running"
            << QStringList{};
        QTest::newRow("no status") << ProtocolFixture::json(R"({})") << "error" << QStringList{};
        // The HTTP status outranks the body: a 500 is an error even though its JSON says
        // completed. Lookup failures are reported through the status field, since the callback
        // receives a plain lookup and no Result.
        QTest::newRow("500") << ProtocolFixture::json(R"({"status":"completed"})", 500) << "error"
                             << QStringList{};
        QTest::newRow("broken") << ProtocolFixture::json("{") << "error" << QStringList{};
        QTest::newRow("network") << ProtocolFixture::networkFailure() << "error" << QStringList{};
    }
    void resultLookup() {
        QFETCH(TransportAnswer, answer);
        QFETCH(QString, status);
        QFETCH(QStringList, urls);
        ProtocolFixture fixture;
        // The expected address shows the client id encoded as a query value. A raw ampersand would
        // end the parameter after the first letter, and the request would then not match.
        fixture.transport.respond = [&](const TransportRequest &request) {
            return ProtocolFixture::requestPath(request) ==
                           "/gw/v1/images/result?clientId=a%26b%20c"
                       ? std::optional(answer)
                       : std::nullopt;
        };
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        std::optional<ImageResultLookup> lookup;
        protocol.queryImageResultsByClientId("a&b c", &fixture.context,
                                             [&](ImageResultLookup l) { lookup = l; });
        QTRY_VERIFY(lookup.has_value());
        QCOMPARE(lookup->status, status);
        QCOMPARE(lookup->urls, urls);
    }

    void uploadWork() {
        ProtocolFixture fixture;
        fixture.transport.answer("POST /gw/v1/works/upload", "{\"url\":\"https://cdn/w.png\"}");
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        // The outer optional tells whether the callback ran, the inner one whether it delivered an
        // address. A single optional could not tell a failed upload from one still pending.
        std::optional<std::optional<QString>> url;
        protocol.uploadWorkToCloud(kPixel, &fixture.context,
                                   [&](std::optional<QString> u) { url = u; });
        QTRY_VERIFY(url.has_value());
        QCOMPARE(url->value_or(QString()), "https://cdn/w.png");
        QCOMPARE(ProtocolFixture::bodyOf(fixture.transport.requests.at(0)),
                 QJsonObject({{"dataUrl", kPixel}}));

        fixture.transport.answer("POST /gw/v1/works/upload", R"({"url":5})");
        // Clears the first outcome. Otherwise the wait below would succeed at once and the check
        // would read the old address.
        url.reset();
        protocol.uploadWorkToCloud(kPixel, &fixture.context,
                                   [&](std::optional<QString> u) { url = u; });
        QTRY_VERIFY(url.has_value());
        QVERIFY(!url->has_value());
    }

    void uploadWorkGivesUpAfterThirtySeconds() {
        ProtocolFixture fixture;
        // The answer is delivered from the event loop, after the limit has already passed.
        fixture.transport.respond = [](const TransportRequest &) {
            return std::optional(ProtocolFixture::json(R"({"url":"late"})"));
        };
        ImageProtocol protocol(fixture.client, nullptr, fixture.clock);
        std::optional<std::optional<QString>> url;
        protocol.uploadWorkToCloud(kPixel, &fixture.context,
                                   [&](std::optional<QString> u) { url = u; });
        // Moves the clock alone, without running the event loop, so the limit expires while the
        // answer is still pending. Settling afterwards delivers the late answer, which must not
        // replace the empty outcome.
        fixture.clock.advance(30000);
        fixture.settle();
        QVERIFY(url.has_value());
        QVERIFY(!url->has_value());
    }
};

// Starts the tests with a core application, which supplies the event loop without needing a
// display. The moc include after it is required because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(ImageProtocolTest)
#include "tst_image_protocol.moc"
