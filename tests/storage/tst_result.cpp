#include "Result.h"

#include <QTest>

// Failures carry a kind and a cause besides the text the user sees.
class ResultTest : public QObject {
    Q_OBJECT

private slots:
    void cancellationIsAKindNotAText() {
        const auto stopped = Result<int>::cancelled();
        QVERIFY(stopped.isCancelled());
        QCOMPARE(stopped.error(), kRequestCancelledText);
        // A failure that merely says the same words is still a failure.
        QVERIFY(!Result<int>::failure(kRequestCancelledText).isCancelled());
        QVERIFY(!Result<int>::success(1).isCancelled());
    }

    void theKindAndCauseTravelAlong() {
        const auto stopped = Result<QString>::failureOf(Result<int>::cancelled());
        QVERIFY(stopped.isCancelled());
        QVERIFY(Result<void>::failureOf(stopped).isCancelled());

        const auto failed =
            Result<QString>::failureOf(Result<int>::failure("导入失败", "no manifest"));
        QVERIFY(!failed.isCancelled());
        QCOMPARE(failed.error(), QStringLiteral("导入失败"));
        QCOMPARE(failed.cause(), QStringLiteral("no manifest"));
        // Without a cause the log records the text.
        QCOMPARE(Result<int>::failure("磁盘已满").cause(), QStringLiteral("磁盘已满"));
    }
};

QTEST_APPLESS_MAIN(ResultTest)
#include "tst_result.moc"
