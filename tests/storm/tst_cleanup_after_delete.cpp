// Deleting a board and cleaning up at once, then dying before the board list's delayed write:
// the next start must not find the board again with its pictures gone.
#include "../storage/MediaFixture.h"
#include "AppStateStorage.h"
#include "CanvasStore.h"

class CleanupAfterDeleteTest : public QObject {
    Q_OBJECT

private slots:
    void boardDeletedJustBeforeACrashKeepsItsPicturesOrStaysDeleted();
};

void CleanupAfterDeleteTest::boardDeletedJustBeforeACrashKeepsItsPicturesOrStaysDeleted() {
    MediaFixture f;
    AppStateStorage state(f.database.get(), f.keyValues.get());
    const QString picture = f.storeImage();
    QString boardId;
    {
        CanvasStore store(&state, f.media.get(), f.cleanup.get());
        QTRY_VERIFY(store.hydrated());
        CanvasProject board;
        board.title = QStringLiteral("有图的画布");
        board.nodes.append(*CanvasNode::create(QStringLiteral("image"), {0, 0},
                                               QStringLiteral("image-1"),
                                               {{QStringLiteral("storageKey"), picture}}));
        boardId = store.importProject(board);
        store.flushPendingWrites();
        f.database->waitForIdle();

        store.deleteProjects({boardId});
        const auto report = f.runCleanup();
        QVERIFY2(report.ok(), qPrintable(report.error()));
        QCOMPARE(report.value().removedPictures, QStringList{picture});
        // The program dies here: nothing more is written.
        f.database->waitForIdle();
    }

    CanvasStore reopened(&state, f.media.get(), f.cleanup.get());
    QTRY_VERIFY(reopened.hydrated());
    QVERIFY(!reopened.openProject(boardId));
}

QTEST_GUILESS_MAIN(CleanupAfterDeleteTest)
#include "tst_cleanup_after_delete.moc"
