/*
 * Starts a service process, registers an account with it, runs one local edit over the network and
 * judges the pixels that come back. initTestCase builds the chain in the order its parts depend on
 * each other: service, client, token, database, media store, config. The test then uploads a plain
 * picture, paints a mask of the same size and lets CanvasGeneration turn the two into a new
 * connected node. The result is measured by the share of changed pixels inside the stroke and
 * above it, not by comparison with a fixed picture.
 */
#include "../storage/RecordingStateStorage.h"
#include "AccountApi.h"
#include "AiConfig.h"
#include "CanvasGeneration.h"
#include "CanvasGenerationTasks.h"
#include "ConfigStore.h"
#include "Database.h"
#include "EditorBoard.h"
#include "MaskCanvas.h"
#include "MediaStore.h"
#include "MemorySecretStore.h"
#include "NetworkTransport.h"
#include "ServiceClient.h"
#include "ServiceProcess.h"
#include "ShownToasts.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A local edit against a real yunque-service: the stroke painted on the mask is what the
// service repaints, and the rest of the picture keeps its (tinted) plain colour.
class ImageAiToolsEndToEndTest : public QObject {
    Q_OBJECT

    ServiceProcess m_service;
    QNetworkAccessManager m_network;
    // The transport holds the address of m_network, and later members likewise point at earlier
    // ones. Members are destroyed in reverse order, so each must stay declared after whatever it
    // uses.
    NetworkTransport m_transport{&m_network};
    std::unique_ptr<ServiceClient> m_client;
    QTemporaryDir m_dir;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<MediaStore> m_media;
    RecordingStateStorage m_configStorage;
    MemorySecretStore m_secrets;
    std::unique_ptr<ConfigStore> m_config;
    CanvasGenerationTaskStore m_tasks{nullptr};

private slots:
    void initTestCase() {
        QVERIFY2(m_service.start({"--initial-points", "100000", "--gateway-rate", "1000"}),
                 qPrintable(m_service.failure()));
        m_client =
            std::make_unique<ServiceClient>(m_transport, [this] { return m_service.baseUrl(); });
        AccountApi accounts(*m_client);
        std::optional<Result<SignInAnswer>> answer;
        accounts.registerAccount("masker", "secret1", "secret1", this,
                                 [&](Result<SignInAnswer> a) { answer.emplace(std::move(a)); });
        // The callback writes into the local answer, so the function has to wait here before
        // reading it. A failed check in initTestCase makes Qt Test skip the test function.
        QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 10000));
        QVERIFY(answer->ok());
        m_client->setToken(answer->value().token);
        m_database = std::make_unique<Database>(m_dir.filePath("skyboard.sqlite"));
        m_media = std::make_unique<MediaStore>(m_database.get(), m_dir.filePath("blobs"));
        m_config = std::make_unique<ConfigStore>(&m_configStorage, &m_secrets);
        AiConfig config = AiDefaults::config();
        config.model.clear();
        m_config->setConfig(config);
    }

    void paintedRegionIsRepainted() {
        // A plain grey picture in the store, shown by an image node.
        QImage grey(512, 512, QImage::Format_RGB32);
        grey.fill(QColor(128, 128, 128));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        grey.save(&buffer, "PNG");
        std::optional<MediaStore::PictureResult> stored;
        // A failed upload leaves stored empty, so it shows up as the wait below running out after
        // 10 seconds.
        m_media->uploadImage(bytes, "image/png", false, m_media.get(),
                             [&](Result<MediaStore::PictureResult> result) {
                                 if (result.ok())
                                     stored = result.value();
                             });
        QVERIFY(QTest::qWaitFor([&] { return stored.has_value(); }, 10000));
        Board board({make("image", "pic", {0, 0, 400, 400},
                          {{"content", stored->url},
                           {"storageKey", stored->storageKey},
                           {"status", "success"}})},
                    {}, CanvasViewport{}, m_media.get());
        CanvasGeneration generation(CanvasGeneration::Services{
            m_client.get(), m_media.get(), m_config.get(), nullptr, &m_tasks, nullptr});
        generation.setEditor(board.editor.get());
        QVERIFY(QTest::qWaitFor([&] { return board.editor->loaded(); }, 10000));

        // A thick horizontal stroke across the middle of the picture.
        MaskCanvas mask;
        // The mask takes the size of the uploaded picture, so the stroke points and the areas
        // sampled further down share one coordinate system.
        mask.setPictureSize({512, 512});
        mask.setBrushSize(120);
        mask.press({96, 256});
        mask.move({416, 256});
        mask.release();
        QByteArray maskPng;
        QBuffer maskBuffer(&maskPng);
        maskBuffer.open(QIODevice::WriteOnly);
        QVERIFY(mask.maskImage().save(&maskBuffer, "PNG"));

        QVERIFY(generation.runLocalEdit("pic", "把中间换成一片花海", maskPng));
        // The board began without connections, so the one found next leads to the result node. It
        // has to exist when runLocalEdit returns, since nothing waits in between.
        QString id;
        for (const CanvasConnection &c : board.editor->document()->connections())
            id = c.toNodeId;
        // This wait tells that the run has ended, not how; the two status checks below tell that.
        QVERIFY(QTest::qWaitFor([&] { return !generation.isRunning(id); }, 60000));
        const CanvasNode *result = board.editor->document()->node(id);
        QVERIFY(result);
        QCOMPARE(result->status(), QStringLiteral("success"));
        QCOMPARE(m_tasks.task(id)->status, QStringLiteral("success"));
        QVERIFY(result->storageKey().startsWith("image:"));
        // Scaling to 512 x 512 keeps the sample coordinates valid whatever size the service
        // returned. Fast transformation picks existing pixels, so no blended colours appear along
        // the stroke's edge. A picture that failed to load stays null and is caught next.
        const QImage picture = QImage(QUrl(result->content()).toLocalFile())
                                   .scaled(512, 512, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        QVERIFY(!picture.isNull());
        if (const QString dir = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR"); !dir.isEmpty())
            picture.save(dir + QStringLiteral("/local-edit-result.png"));

        // Outside the stroke the picture is one colour: the grey under the service's tint.
        const QRgb plain = picture.pixel(20, 100);
        // The three channel differences are added up: 8 in each channel gives 24 and still counts
        // as unchanged, while 9, 8 and 8 give 25 and count as changed.
        const auto differs = [&](int x, int y) {
            const QRgb p = picture.pixel(x, y);
            return qAbs(qRed(p) - qRed(plain)) + qAbs(qGreen(p) - qGreen(plain)) +
                       qAbs(qBlue(p) - qBlue(plain)) >
                   24;
        };
        // Looks at every second pixel in both directions. The areas passed in have even sides, so
        // the divisor is the exact number of samples: 272 x 60 gives 136 x 30 = 4080.
        const auto shareChanged = [&](QRect area) {
            int changed = 0;
            for (int y = area.top(); y <= area.bottom(); y += 2)
                for (int x = area.left(); x <= area.right(); x += 2)
                    changed += differs(x, y) ? 1 : 0;
            return changed / double((area.width() / 2) * (area.height() / 2));
        };
        // The stroke runs along y = 256 with brush size 120, so this area (y 226 to 285) lies well
        // within 60 pixels of its centre line. The other area ends at y = 169, clear of the
        // stroke.
        const double inside = shareChanged(QRect(120, 226, 272, 60));
        // Above the stroke (the service writes its caption at the foot and the top right).
        const double above = shareChanged(QRect(20, 60, 472, 110));
        QVERIFY2(inside > 0.3, qPrintable(QString::number(inside)));
        QVERIFY2(above < 0.02, qPrintable(QString::number(above)));
        QVERIFY(shownToasts().isEmpty());
    }
};

QTEST_MAIN(ImageAiToolsEndToEndTest)
#include "tst_image_ai_tools_e2e.moc"
