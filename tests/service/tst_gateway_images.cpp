/*
 * Checks the picture gateway over HTTP with two long-lived service processes: one answers with the
 * pictures inline, the other hands out a task id to be polled. Requests go through a GatewayCalls
 * object bound to each process, and the returned pictures are decoded and compared by size, pixels
 * or grey levels. Most tests share one account on the inline service, created in initTestCase. The
 * task test signs up its own accounts, since the second process knows nothing of the first one's
 * tokens. Refusals are covered by data tables that pair a broken input with its expected message.
 */
#include "GatewayCalls.h"

#include <QDir>
#include <QPainter>

namespace {

// Mean and spread of one channel-summed grey level over a rectangle.
struct Tone {
    // Average grey level, from 0 for black to 255 for white.
    double mean = 0;
    // Standard deviation of the grey level; 0 for an evenly coloured area.
    double spread = 0;
};

// Gathers the sum and the sum of squares in one pass, then takes the spread as the root of (mean
// of squares - square of mean). Levels 100 and 140 give a mean of 120 and 14800 - 14400 = 400, so
// a spread of 20. The area must be non-empty and lie inside the picture.
Tone tone(const QImage &image, const QRect &area) {
    double sum = 0;
    double squares = 0;
    int count = 0;
    // QRect's bottom() and right() are the last row and column inside the area, hence `<=`.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const double level = (qRed(pixel) + qGreen(pixel) + qBlue(pixel)) / 3.0;
            sum += level;
            squares += level * level;
            ++count;
        }
    }
    const double mean = sum / count;
    // Rounding can push the difference slightly below zero for an even area; without the clamp the
    // root would be NaN.
    return {mean, std::sqrt(std::max(0.0, squares / count - mean * mean))};
}

// The format carries an alpha channel, which quarterMask() needs for its transparent part.
QImage flat(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Opaque everywhere but a transparent top-left quarter: the region to change.
QImage quarterMask(QSize size) {
    QImage mask = flat(size, Qt::black);
    QPainter painter(&mask);
    // Source mode overwrites the pixels, alpha included. With the default mode, painting a
    // transparent colour would leave the black as it was.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // For a 512x512 mask this clears x and y from 0 to 255.
    painter.fillRect(QRect(QPoint(0, 0), size / 2), Qt::transparent);
    return mask;
}

// Writes a picture for viewing by eye when the folder variable is set and does nothing otherwise;
// no check depends on it.
void saveScreen(const QImage &image, const QString &name) {
    const QString folder = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
    if (!folder.isEmpty() && QDir().mkpath(folder))
        image.save(QDir(folder).filePath(name));
}

} // namespace

// The picture gateway of yunque-service, over HTTP: generated and edited pictures, the task
// and client-id look-ups, and uploads of finished works.
class GatewayImagesTest : public QObject {
    Q_OBJECT

private:
    // The processes are declared before the GatewayCalls members, which keep references to them.
    ServiceProcess m_service;
    ServiceProcess m_taskService;
    GatewayCalls m_calls{m_service};
    GatewayCalls m_taskCalls{m_taskService};
    // The token of painter_1, valid for `m_service` only.
    QByteArray m_token;

    // Missing fields fall through as empty values and end in a null picture, so a refused request
    // shows up as a wrong size or a null picture in the caller's checks.
    QImage firstPicture(const GatewayCalls::Answer &answer) {
        return GatewayCalls::decodePng(QByteArray::fromBase64(
            answer.json["data"].toArray().at(0).toObject()["b64_json"].toString().toLatin1()));
    }

    // Sends an edit as a multipart form. A null mask leaves the mask part out altogether, while an
    // empty size is still sent as an empty field.
    GatewayCalls::Answer edit(const QImage &reference, const QImage &mask, const QByteArray &size) {
        QList<std::tuple<QByteArray, QByteArray, QByteArray, QByteArray>> files{
            {"image", "参考.png", "image/png", GatewayCalls::png(reference)}};
        if (!mask.isNull())
            files.append({"mask", "mask.png", "image/png", GatewayCalls::png(mask)});
        return m_calls.postForm("/gw/v1/images/edits", m_token,
                                {{"model", "rada-gpt-i2i"},
                                 {"prompt", "把左上角换成星空"},
                                 {"n", "1"},
                                 {"response_format", "b64_json"},
                                 {"size", size}},
                                files);
    }

    // Polls a task until it is no longer running; gives its last answer.
    GatewayCalls::Answer settle(GatewayCalls &calls, const QByteArray &token, const QString &id) {
        // Declared outside the lambda so that the last poll's answer survives the wait.
        GatewayCalls::Answer answer;
        const bool settled = QTest::qWaitFor(
            [&] {
                answer = calls.get("/gw/v1/images/task/" + id, token);
                // Any status other than "running" ends the polling, including "not_found" or a
                // missing one, so the caller still has to check for "completed".
                return answer.json["status"].toString() != QLatin1String("running");
            },
            20000);
        // A timeout gives an empty answer instead of the last "running" one; its empty status then
        // fails the caller's comparison.
        return settled ? answer : GatewayCalls::Answer();
    }

private slots:
    void initTestCase() {
        // The two processes differ in the pixel option: with the large value the tests get their
        // pictures in the answer, with 0 even a 1024x768 request becomes a task.
        QVERIFY2(m_service.start({"--initial-points", "100000", "--gateway-rate", "1000",
                                  "--image-task-pixels", "100000000"}),
                 qPrintable(m_service.failure()));
        // The 400 ms keep a task running long enough for the test to see it in that state before
        // it completes.
        QVERIFY2(m_taskService.start({"--initial-points", "100000", "--image-task-pixels", "0",
                                      "--image-task-ms", "400"}),
                 qPrintable(m_taskService.failure()));
        m_token = m_calls.signUp("painter_1");
        // signUp() gives an empty token when registration is refused, and without a token the
        // tests after this would fail for the wrong reason.
        QVERIFY(!m_token.isEmpty());
    }

    void generatedPicturesHaveTheAskedSize_data() {
        QTest::addColumn<QJsonObject>("fields");
        QTest::addColumn<QSize>("size");
        QTest::newRow("explicit") << QJsonObject{{"size", "1280x720"}} << QSize(1280, 720);
        // Each row holds the fields added to a common request and the size that must come back.
        QTest::newRow("portrait") << QJsonObject{{"size", "768x1360"}} << QSize(768, 1360);
        // With "auto" the size follows from the other two fields: 2K at 16:9 is 2048 wide and 2048
        // * 9 / 16 = 1152 high.
        QTest::newRow("auto from the 2K table")
            << QJsonObject{{"size", "auto"}, {"image_size", "2K"}, {"aspect_ratio", "16:9"}}
            << QSize(2048, 1152);
        // Leaving the size out is allowed and gives a 1024x1024 square.
        QTest::newRow("no size at all") << QJsonObject{} << QSize(1024, 1024);
    }

    void generatedPicturesHaveTheAskedSize() {
        QFETCH(QJsonObject, fields);
        QFETCH(QSize, size);
        QJsonObject body{{"model", "rada-gpt-i2i"}, {"prompt", "月光下奔跑的狐狸"}, {"n", 2}};
        // Lays the row's fields over the common ones; a field of the same name would replace the
        // common value.
        for (auto field = fields.begin(); field != fields.end(); ++field)
            body.insert(field.key(), field.value());
        const GatewayCalls::Answer answer =
            m_calls.post("/gw/v1/images/generations", m_token, body);
        QCOMPARE(answer.status, 200);
        const QJsonArray data = answer.json["data"].toArray();
        // Must hold before the second picture is read at index 1.
        QCOMPARE(data.size(), 2);
        const QImage first = firstPicture(answer);
        const QImage second = GatewayCalls::decodePng(
            QByteArray::fromBase64(data.at(1).toObject()["b64_json"].toString().toLatin1()));
        QCOMPARE(first.size(), size);
        QCOMPARE(second.size(), size);
        // Guards against the same picture being returned twice for `n` = 2.
        QVERIFY2(first != second, "the pictures of one request differ");
        saveScreen(first, QStringLiteral("generated-%1.png").arg(QTest::currentDataTag()));
    }

    void picturesLargerThanTheUploadLimitAreKept() {
        // Needs a process of its own, because the upload limit is set at start and the shared
        // service should keep its setting.
        ServiceProcess small;
        QVERIFY2(small.start({"--upload-limit-mb", "1", "--image-task-pixels", "100000000"}),
                 qPrintable(small.failure()));
        GatewayCalls calls(small);
        // The account is signed up on this process too: the shared token belongs to another one.
        const GatewayCalls::Answer answer = calls.post(
            "/gw/v1/images/generations", calls.signUp("big_painter"),
            {{"model", "rada-gpt-i2i"}, {"prompt", "星空下的城市"}, {"size", "2048x2048"}});
        QCOMPARE(answer.status, 200);
        const QByteArray png = QByteArray::fromBase64(
            answer.json["data"].toArray().at(0).toObject()["b64_json"].toString().toLatin1());
        // The test proves something only if the picture really exceeds the 1 MB limit, 1,048,576
        // bytes, so this is checked before the size.
        QVERIFY(png.size() > 1024 * 1024);
        QCOMPARE(GatewayCalls::decodePng(png).size(), QSize(2048, 2048));
    }

    void samePromptPaintsTheSamePicture() {
        const QJsonObject body{
            {"model", "rada-gpt-i2i"}, {"prompt", "海边的灯塔"}, {"size", "512x512"}};
        const QImage first = firstPicture(m_calls.post("/gw/v1/images/generations", m_token, body));
        const QImage again = firstPicture(m_calls.post("/gw/v1/images/generations", m_token, body));
        // Without this, two failed requests would compare as equal null pictures.
        QVERIFY(!first.isNull());
        // Compares pixels. Two requests with the same prompt and size must agree, although the
        // pictures within one request must differ.
        QCOMPARE(first, again);
    }

    // An empty expected message means that the wording is left open: the request must be refused
    // with some message.
    void brokenGenerationRequestsAreRefused_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("not JSON") << QByteArray("{oops") << "请求内容不是有效的 JSON 对象";
        QTest::newRow("no model") << QByteArray(R"({"prompt":"猫"})") << "参数错误：model";
        // The prompt is two spaces, so a blank prompt has to be treated like an empty one.
        QTest::newRow("empty prompt")
            << QByteArray(R"({"model":"m","prompt":"  "})") << "提示词不能为空";
        QTest::newRow("too many") << QByteArray(R"({"model":"m","prompt":"猫","n":16})")
                                  << "参数错误：n";
        // A count of the wrong type gets the same message as one out of range.
        QTest::newRow("count as word")
            << QByteArray(R"({"model":"m","prompt":"猫","n":"two"})") << "参数错误：n";
        // These two rows test separate limits: 4096x1024 has a longer edge but just 4,194,304
        // pixels, while 3840x3840 has 14,745,600.
        QTest::newRow("edge too long")
            << QByteArray(R"({"model":"m","prompt":"猫","size":"4096x1024"})") << "";
        QTest::newRow("too many pixels")
            << QByteArray(R"({"model":"m","prompt":"猫","size":"3840x3840"})") << "";
        QTest::newRow("size as words")
            << QByteArray(R"({"model":"m","prompt":"猫","size":"huge"})") << "";
    }

    void brokenGenerationRequestsAreRefused() {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // Uses send() with raw bytes, since post() takes a JSON object and could not produce a
        // body such as "{oops".
        const GatewayCalls::Answer answer =
            m_calls.send("POST", "/gw/v1/images/generations", m_token, body);
        QCOMPARE(answer.status, 400);
        const QString text = answer.json["error"].toObject()["message"].toString();
        // On failure the raw body is printed, which shows what the service answered instead.
        QVERIFY2(!text.isEmpty(), answer.body.constData());
        if (!message.isEmpty())
            QCOMPARE(text, message);
    }

    void editChangesOnlyTheMaskedRegion_data() {
        QTest::addColumn<bool>("masked");
        QTest::newRow("with mask") << true;
        QTest::newRow("without mask") << false;
    }

    void editChangesOnlyTheMaskedRegion() {
        QFETCH(bool, masked);
        const QSize size(512, 512);
        // An even grey reference has no spread of its own, so texture found in the result was
        // painted by the service.
        const QImage reference = flat(size, QColor(120, 120, 120));
        const GatewayCalls::Answer answer =
            edit(reference, masked ? quarterMask(size) : QImage(), "512x512");
        QCOMPARE(answer.status, 200);
        const QImage result = firstPicture(answer);
        QCOMPARE(result.size(), size);
        saveScreen(result, QStringLiteral("edit-%1.png").arg(masked ? "masked" : "unmasked"));

        // Inside the freed quarter, and a stretch of the kept part above the caption.
        const Tone inside = tone(result, QRect(40, 80, 160, 150));
        const Tone kept = tone(result, QRect(290, 270, 180, 70));
        // Only evenness is asked for, not the reference's level of 120, because the kept part may
        // be tinted.
        QVERIFY2(kept.spread < 4, "the kept part is the tinted reference");
        if (masked)
            QVERIFY2(inside.spread > 8 || std::abs(inside.mean - kept.mean) > 25,
                     "the masked quarter is painted anew");
        else
            QVERIFY2(std::abs(inside.mean - kept.mean) < 3 && inside.spread < 4,
                     "without a mask the picture changes alike everywhere");
    }

    void editTakesItsSizeFromTheReference() {
        // The size field is sent empty and no mask is given, so the reference is the only source
        // for the size.
        const GatewayCalls::Answer answer = edit(flat(QSize(1000, 600), Qt::darkCyan), {}, {});
        QCOMPARE(answer.status, 200);
        // Each edge is cut down to a multiple of 16: 1000 becomes 62 * 16 = 992 and 600 becomes 37
        // * 16 = 592.
        QCOMPARE(firstPicture(answer).size(), QSize(992, 592));
    }

    void brokenEditsAreRefused_data() {
        QTest::addColumn<QByteArray>("imageBytes");
        QTest::addColumn<QByteArray>("maskBytes");
        QTest::addColumn<QString>("message");
        // Valid on its own, so in the last row the refusal has to come from the mask.
        const QByteArray picture = GatewayCalls::png(flat(QSize(64, 64), Qt::red));
        QTest::newRow("no picture")
            << QByteArray() << QByteArray() << "请至少上传一张参考图（字段 image）";
        QTest::newRow("text as picture") << QByteArray("hello, I am not a picture") << QByteArray()
                                         << "参考图 1：图片格式不支持，请使用 PNG、JPEG 或 WebP";
        // The first 60 bytes hold the PNG signature and header but not the whole picture, so
        // looking at the start of the data is not enough to refuse it.
        QTest::newRow("cut-off PNG") << picture.left(60) << QByteArray() << "";
        QTest::newRow("broken mask") << picture << QByteArray("\x89PNG\r\n\x1a\nxx") << "";
    }

    void brokenEditsAreRefused() {
        QFETCH(QByteArray, imageBytes);
        QFETCH(QByteArray, maskBytes);
        QFETCH(QString, message);
        QList<std::tuple<QByteArray, QByteArray, QByteArray, QByteArray>> files;
        // Empty bytes mean that the part is left out, which is how the first row sends a form
        // without a picture.
        if (!imageBytes.isEmpty())
            files.append({"image", "../../etc/passwd", "image/png", imageBytes});
        if (!maskBytes.isEmpty())
            files.append({"mask", "mask.png", "image/png", maskBytes});
        // The parts are declared as image/png in every row, so the refusals must rest on the bytes
        // and not on the declared type.
        const GatewayCalls::Answer answer = m_calls.postForm(
            "/gw/v1/images/edits", m_token, {{"model", "rada-gpt-i2i"}, {"prompt", "x"}}, files);
        QCOMPARE(answer.status, 400);
        const QString text = answer.json["error"].toObject()["message"].toString();
        QVERIFY2(!text.isEmpty(), answer.body.constData());
        if (!message.isEmpty())
            QCOMPARE(text, message);
    }

    void editsMustBeForms() {
        // post() sends JSON, whereas this address expects a multipart form.
        const GatewayCalls::Answer answer =
            m_calls.post("/gw/v1/images/edits", m_token, {{"model", "m"}, {"prompt", "x"}});
        QCOMPARE(answer.status, 400);
    }

    void slowRequestsBecomeTasks() {
        const QByteArray token = m_taskCalls.signUp("tasker_1");
        const GatewayCalls::Answer started = m_taskCalls.post("/gw/v1/images/generations", token,
                                                              {{"model", "rada-gpt-i2i"},
                                                               {"prompt", "雪山"},
                                                               {"size", "1024x768"},
                                                               {"clientId", "node-a"}});
        QCOMPARE(started.status, 200);
        const QString id = started.json["taskId"].toString();
        QCOMPARE(id.size(), 21);
        // The answer carries a task id in place of the pictures.
        QVERIFY(!started.json.contains("data"));
        // Has to follow the start closely, while the task is still running.
        QCOMPARE(m_taskCalls.get("/gw/v1/images/task/" + id, token).json["status"].toString(),
                 QStringLiteral("running"));
        QCOMPARE(m_taskCalls.get("/gw/v1/images/result?clientId=node-a", token)
                     .json["status"]
                     .toString(),
                 QStringLiteral("running"));

        const GatewayCalls::Answer done = settle(m_taskCalls, token, id);
        QCOMPARE(done.json["status"].toString(), QStringLiteral("completed"));
        const QString url = done.json["url"].toString();
        // Fetched with an empty token, so no Authorization header is sent: a stored picture can be
        // read by its address alone. pathOf() drops the host, as get() takes a path on its own
        // service.
        const GatewayCalls::Answer picture = m_taskCalls.get(GatewayCalls::pathOf(url), {});
        QCOMPARE(picture.status, 200);
        QCOMPARE(GatewayCalls::decodePng(picture.body).size(), QSize(1024, 768));

        const GatewayCalls::Answer result =
            m_taskCalls.get("/gw/v1/images/result?clientId=node-a", token);
        QCOMPARE(result.json["status"].toString(), QStringLiteral("completed"));
        // Both look-ups must lead to the same single address.
        QCOMPARE(result.json["urls"].toArray(), QJsonArray{url});

        // Someone else sees neither the task nor the client id.
        const QByteArray stranger = m_taskCalls.signUp("tasker_2");
        // A stranger gets the same status as for an id that does not exist, so the answer does not
        // reveal that the task is there.
        QCOMPARE(m_taskCalls.get("/gw/v1/images/task/" + id, stranger).json["status"].toString(),
                 QStringLiteral("not_found"));
        QCOMPARE(m_taskCalls.get("/gw/v1/images/result?clientId=node-a", stranger)
                     .json["status"]
                     .toString(),
                 QStringLiteral("not_found"));
        QCOMPARE(m_taskCalls.get("/gw/v1/images/task/nope", token).json["status"].toString(),
                 QStringLiteral("not_found"));
    }

    void resultsAreFoundByClientId() {
        // An id that was never sent is answered with a status, not mistaken for a running request.
        QCOMPARE(m_calls.get("/gw/v1/images/result?clientId=never-sent", m_token)
                     .json["status"]
                     .toString(),
                 QStringLiteral("not_found"));
        const GatewayCalls::Answer made = m_calls.post("/gw/v1/images/generations", m_token,
                                                       {{"model", "rada-gpt-i2i"},
                                                        {"prompt", "竹林"},
                                                        {"size", "512x512"},
                                                        {"n", 3},
                                                        {"clientId", "record-7"}});
        QCOMPARE(made.status, 200);
        // No polling is needed, because this service had finished the pictures before it answered
        // the request.
        const GatewayCalls::Answer found =
            m_calls.get("/gw/v1/images/result?clientId=record-7", m_token);
        QCOMPARE(found.json["status"].toString(), QStringLiteral("completed"));
        const QJsonArray urls = found.json["urls"].toArray();
        // One address for each of the three pictures asked for.
        QCOMPARE(urls.size(), 3);
        // The stored pictures are the ones answered inline.
        const QByteArray stored = m_calls.get(GatewayCalls::pathOf(urls.at(0).toString()), {}).body;
        // The pixels are compared, not the bytes, and the first address must belong to the first
        // inline picture.
        QCOMPARE(GatewayCalls::decodePng(stored), firstPicture(made));
    }

    void finishedWorksAreUploaded() {
        const QByteArray bytes = GatewayCalls::png(flat(QSize(80, 60), Qt::green));
        const GatewayCalls::Answer answer = m_calls.post(
            "/gw/v1/works/upload", m_token,
            {{"dataUrl", "data:image/png;base64," + QString::fromLatin1(bytes.toBase64())}});
        QCOMPARE(answer.status, 200);
        const QString url = answer.json["url"].toString();
        QVERIFY(url.startsWith(m_service.baseUrl().toString()));
        // Here the bytes themselves must match: an uploaded work is stored as it was sent, not
        // encoded again.
        QCOMPARE(m_calls.get(GatewayCalls::pathOf(url), {}).body, bytes);
    }

    void brokenWorksAreRefused_data() {
        QTest::addColumn<QString>("dataUrl");
        // An ordinary web address is refused too: the picture has to be inside the data URL.
        QTest::newRow("not inline") << "https://example.com/a.png";
        QTest::newRow("not base64") << "data:image/png;base64,@@@@";
        QTest::newRow("not a picture") << "data:image/png;base64,aGVsbG8gd29ybGQ=";
        QTest::newRow("empty") << "";
    }

    void brokenWorksAreRefused() {
        QFETCH(QString, dataUrl);
        const GatewayCalls::Answer answer =
            m_calls.post("/gw/v1/works/upload", m_token, {{"dataUrl", dataUrl}});
        QCOMPARE(answer.status, 400);
        // The wording is left open for these rows; the refusal just has to explain itself.
        QVERIFY(!answer.json["error"].toObject()["message"].toString().isEmpty());
    }
};

// The application object it creates supplies the event loop that GatewayCalls needs while it waits
// for replies.
QTEST_MAIN(GatewayImagesTest)
#include "tst_gateway_images.moc"
