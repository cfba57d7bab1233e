// Child of the crash-storm test: opens the real stores in a data folder and edits them without
// pause until it is killed. Each edit is printed once it is made in memory, as
// "<ms since epoch> <kind> <arguments>", so the test knows what may and what must have reached
// the disk when the kill came.
#include "AppStateStorage.h"
#include "AssetStore.h"
#include "BlobCleanup.h"
#include "CanvasStore.h"
#include "Database.h"
#include "GenerationLogs.h"
#include "KeyValueStore.h"
#include "MediaStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRandomGenerator>
#include <QTimer>
#include <cstdio>

namespace {

// Makes random edits to boards, assets and generation records, driven by one single-shot timer.
// The constructor opens the stores, startWhenRead waits until boards and assets have been read,
// and step then makes one edit and restarts the timer. Edits that need a picture finish later, in
// the callback of storePicture; until then m_busy limits the steps to moving nodes. One growing
// step number goes into positions, titles and ids, so a reader of the output can tell an older
// state from a newer one.
constexpr int kMaxBoards = 3;
constexpr int kMaxNodesPerBoard = 40;
constexpr int kMaxAssets = 30;

// The test splits the line at spaces, so an argument must not contain one. The time is taken here,
// after the edit, and the test measures the edit's age from it.
void report(const QString &line) {
    std::printf("%lld %s\n", QDateTime::currentMSecsSinceEpoch(), qPrintable(line));
    // Stdout is a pipe under the test and would be buffered in blocks; without the flush a kill
    // would also take the lines of finished edits.
    std::fflush(stdout);
}

QByteArray picture(QRandomGenerator &random) {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate() & 0xffffff));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Storm : public QObject {
public:
    // The test uses one folder for all its rounds, so firstStep must lie above the steps of
    // earlier runs, or positions and titles would no longer only grow.
    Storm(const QString &folder, quint32 seed, qint64 firstStep)
        : m_random(seed)
        , m_step(firstStep) {
        auto settings =
            KeyValueStore::open(QDir(folder).filePath(QStringLiteral("settings.sqlite")));
        if (!settings.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(settings.error()));
            std::exit(1);
        }
        m_settings = settings.takeValue();
        m_database =
            std::make_unique<Database>(QDir(folder).filePath(QStringLiteral("skyboard.sqlite")));
        m_state = std::make_unique<AppStateStorage>(m_database.get(), m_settings.get());
        m_media = std::make_unique<MediaStore>(m_database.get(),
                                               QDir(folder).filePath(QStringLiteral("blobs")));
        m_cleanup = std::make_unique<BlobCleanup>(m_media.get(), m_database.get());
        m_boards = std::make_unique<CanvasStore>(m_state.get(), m_media.get(), m_cleanup.get());
        m_assets = std::make_unique<AssetStore>(m_state.get(), m_media.get(), m_cleanup.get());
        m_generations = std::make_unique<GenerationLogStore>(WorkbenchRecords::Kind::Image,
                                                             m_database.get(), m_media.get());
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Storm::step);
        connect(m_boards.get(), &CanvasStore::hydratedChanged, this, &Storm::startWhenRead);
        connect(m_assets.get(), &AssetStore::hydratedChanged, this, &Storm::startWhenRead);
    }

private:
    // Both stores' signals lead here, and the call that finds both read starts the storm.
    // m_started keeps a later signal from starting it twice. The ready line must precede the first
    // edit, because the test drops the text up to it.
    void startWhenRead() {
        if (!m_boards->hydrated() || !m_assets->hydrated() || m_started)
            return;
        m_started = true;
        report(QStringLiteral("ready"));
        step();
    }

    // The roll is 0 to 99: 40 in 100 move a node, 20 add text, 10 import a picture, 12 rename an
    // asset, 5 add one and 8 add a generation. 95 and 96 create a board while there are fewer than
    // three; otherwise they move a node, as 97 to 99 do.
    void step() {
        const int roll = int(m_random.bounded(100));
        // This branch also keeps a step from deleting a board and starting a cleanup while a new
        // picture waits for the record that will name it.
        if (m_busy) {
            // A picture is being stored; keep moving nodes meanwhile.
            moveNode();
        } else if (m_boards->count() == 0) {
            createBoard();
        } else if (roll < 40) {
            moveNode();
        } else if (roll < 60) {
            addTextNode();
        } else if (roll < 70) {
            importPicture();
        } else if (roll < 82) {
            renameAsset();
        } else if (roll < 87) {
            addAsset();
        } else if (roll < 95) {
            addGeneration();
        } else if (roll < 97 && m_boards->count() < kMaxBoards) {
            createBoard();
        } else {
            moveNode();
        }
        m_timer.start(int(m_random.bounded(15, 60)));
    }

    qint64 nextStep() { return ++m_step; }

    // Returns a copy, or nothing when there is no board. Callers make their edit in the same call,
    // since writing back an older copy would undo edits made in between.
    std::optional<CanvasProject> someBoard() {
        const auto projects = m_boards->projects();
        if (projects->isEmpty())
            return std::nullopt;
        return projects->at(int(m_random.bounded(int(projects->size()))));
    }

    void createBoard() {
        const QString id = m_boards->createProject(QStringLiteral("风暴 %1").arg(nextStep()));
        report(QStringLiteral("board %1").arg(id));
    }

    // A full board is deleted and its pictures cleaned up, as the list page does.
    bool retireIfFull(const CanvasProject &board) {
        if (board.nodes.size() < kMaxNodesPerBoard)
            return false;
        // The cleanup has to follow the delete, as the board names its pictures until then. The
        // caller gets true and must not add its node any more.
        m_boards->deleteProjects({board.id});
        report(QStringLiteral("delete %1").arg(board.id));
        m_cleanup->cleanupImages();
        return true;
    }

    // The patch carries the whole node list and not just the new node, so board must be the
    // current state.
    void addNode(const CanvasProject &board, CanvasNode node) {
        QList<CanvasNode> nodes = board.nodes;
        nodes.append(node);
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        m_boards->updateProject(board.id, patch);
    }

    void addTextNode() {
        auto board = someBoard();
        if (!board || retireIfFull(*board))
            return;
        const qint64 step = nextStep();
        const QString nodeId = QStringLiteral("text-%1").arg(step);
        auto node =
            CanvasNode::create(QStringLiteral("text"), QPointF(step, 0), nodeId,
                               {{QStringLiteral("content"), QStringLiteral("第 %1 步").arg(step)}});
        // The test compares the x it reads back with the reported step, so x is set to exactly
        // that, whatever create made of the point.
        node->position = QPointF(step, 0);
        addNode(*board, *node);
        report(QStringLiteral("node %1 %2 %3").arg(board->id, nodeId).arg(step));
    }

    void moveNode() {
        auto board = someBoard();
        if (!board || board->nodes.isEmpty())
            return;
        const qint64 step = nextStep();
        QList<CanvasNode> nodes = board->nodes;
        CanvasNode &node = nodes[int(m_random.bounded(int(nodes.size())))];
        node.position = QPointF(step, node.position.y() + 1);
        CanvasProjectPatch patch;
        patch.nodes = nodes;
        m_boards->updateProject(board->id, patch);
        report(QStringLiteral("move %1 %2 %3").arg(board->id, node.id).arg(step));
    }

    // Calls then once the picture is stored. One upload runs at a time, because step picks none of
    // the callers while m_busy is set.
    void storePicture(std::function<void(const MediaStore::PictureResult &)> then) {
        m_busy = true;
        m_media->uploadImage(picture(m_random), QStringLiteral("image/png"), false, this,
                             [this, then](Result<MediaStore::PictureResult> stored) {
                                 m_busy = false;
                                 // A failed upload ends the process with code 1; the test reports
                                 // such a normal exit as a failure.
                                 if (!stored.ok()) {
                                     std::fprintf(stderr, "%s\n", qPrintable(stored.error()));
                                     std::exit(1);
                                 }
                                 then(stored.value());
                             });
    }

    void importPicture() {
        storePicture([this](const MediaStore::PictureResult &stored) {
            // Picked only now, because nodes may have moved while the picture was being stored. If
            // this board is full it is deleted instead, and the new picture stays without a node.
            auto board = someBoard();
            if (!board || retireIfFull(*board))
                return;
            const qint64 step = nextStep();
            const QString nodeId = QStringLiteral("image-%1").arg(step);
            auto node = CanvasNode::create(QStringLiteral("image"), QPointF(step, 0), nodeId,
                                           {{QStringLiteral("storageKey"), stored.storageKey},
                                            {QStringLiteral("status"), QStringLiteral("success")}});
            node->position = QPointF(step, 0);
            addNode(*board, *node);
            report(QStringLiteral("node %1 %2 %3").arg(board->id, nodeId).arg(step));
        });
    }

    void addAsset() {
        if (m_assets->assets()->size() >= kMaxAssets)
            return renameAsset();
        storePicture([this](const MediaStore::PictureResult &stored) {
            const qint64 step = nextStep();
            QJsonObject data = stored.toJson();
            data.insert(QStringLiteral("dataUrl"), QString());
            AssetRecord record;
            record.kind = QStringLiteral("image");
            // The title is the step number. renameAsset replaces it with a higher one and reports
            // the same kind, so the test handles both alike.
            record.title = QString::number(step);
            record.data = data;
            const QString id = m_assets->addAsset(record);
            report(QStringLiteral("asset %1 %2").arg(id).arg(step));
        });
    }

    void renameAsset() {
        const auto assets = m_assets->assets();
        if (assets->isEmpty())
            return;
        const AssetRecord &asset = assets->at(int(m_random.bounded(int(assets->size()))));
        const qint64 step = nextStep();
        AssetPatch patch;
        patch.title = QString::number(step);
        m_assets->updateAsset(asset.id, patch);
        report(QStringLiteral("asset %1 %2").arg(asset.id).arg(step));
    }

    void addGeneration() {
        storePicture([this](const MediaStore::PictureResult &stored) {
            const qint64 step = nextStep();
            const QString id = QStringLiteral("gen-%1").arg(step);
            m_generations->write(
                {{QStringLiteral("id"), id},
                 {QStringLiteral("createdAt"), double(QDateTime::currentMSecsSinceEpoch())},
                 {QStringLiteral("prompt"), QStringLiteral("风暴")},
                 {QStringLiteral("images"),
                  QJsonArray{QJsonObject{{QStringLiteral("storageKey"), stored.storageKey},
                                         {QStringLiteral("dataUrl"), QString()}}}}});
            report(QStringLiteral("generation %1").arg(id));
        });
    }

    QRandomGenerator m_random;
    qint64 m_step;
    bool m_started = false;
    bool m_busy = false;
    QTimer m_timer;
    // Declared in order of dependence: members are destroyed in reverse, so the stores go before
    // the database and settings whose raw pointers they were given.
    std::unique_ptr<KeyValueStore> m_settings;
    std::unique_ptr<Database> m_database;
    std::unique_ptr<AppStateStorage> m_state;
    std::unique_ptr<MediaStore> m_media;
    std::unique_ptr<BlobCleanup> m_cleanup;
    std::unique_ptr<CanvasStore> m_boards;
    std::unique_ptr<AssetStore> m_assets;
    std::unique_ptr<GenerationLogStore> m_generations;
};

} // namespace

// Nothing here quits the event loop, so the process runs until it is killed or a store fails. A
// seed or step that is not a number becomes 0.
int main(int argc, char *argv[]) {
    QGuiApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: storm_driver <folder> <seed> <first step>\n");
        return 2;
    }
    Storm storm(QString::fromLocal8Bit(argv[1]), quint32(QByteArray(argv[2]).toUInt()),
                QByteArray(argv[3]).toLongLong());
    return app.exec();
}
