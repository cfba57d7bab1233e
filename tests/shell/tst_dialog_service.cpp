#include "DialogService.h"

#include <QApplication>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {
QFileDialog *openFileDialog() {
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QFileDialog *>(widget);
        if (dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}
} // namespace

class DialogServiceTest : public QObject {
    Q_OBJECT
private slots:
    void buildsNameFilters_data();
    void buildsNameFilters();
    void saveDialogAnswersThePickedPathWithoutBlocking();
    void openDialogModesFollowTheOptions_data();
    void openDialogModesFollowTheOptions();
    void cancelAnswersNothing();
};

void DialogServiceTest::buildsNameFilters_data() {
    QTest::addColumn<QList<FileFilter>>("filters");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<FileFilter>{} << "";
    QTest::newRow("one") << QList<FileFilter>{{"PNG 图片", {"png"}}} << "PNG 图片 (*.png)";
    QTest::newRow("two with several extensions")
        << QList<FileFilter>{{"图片", {"png", "jpg", "jpeg"}}, {"全部文件", {"*"}}}
        << "图片 (*.png *.jpg *.jpeg);;全部文件 (*)";
}

void DialogServiceTest::buildsNameFilters() {
    QFETCH(QList<FileFilter>, filters);
    QFETCH(QString, text);
    QCOMPARE(DialogService::nameFilters(filters), text);
}

void DialogServiceTest::saveDialogAnswersThePickedPathWithoutBlocking() {
    QTemporaryDir dir;
    DialogService service;
    std::optional<Result<QStringList>> chosen;
    service.save({"作品.png", {{"PNG 图片", {"png"}}}}, this,
                 [&](Result<QStringList> r) { chosen.emplace(r); });
    QVERIFY(!chosen);
    QTRY_VERIFY(openFileDialog());
    QFileDialog *dialog = openFileDialog();
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{"PNG 图片 (*.png)"});
    QVERIFY(dialog->selectedFiles().value(0).endsWith("作品.png"));

    const QString path = dir.filePath("新作品.png");
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY(chosen);
    QVERIFY(chosen->ok());
    QCOMPARE(chosen->value(), QStringList{path});
}

void DialogServiceTest::openDialogModesFollowTheOptions_data() {
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("mode");
    QTest::newRow("one file") << false << false << int(QFileDialog::ExistingFile);
    QTest::newRow("several files") << false << true << int(QFileDialog::ExistingFiles);
    QTest::newRow("folder") << true << false << int(QFileDialog::Directory);
}

void DialogServiceTest::openDialogModesFollowTheOptions() {
    QFETCH(bool, directory);
    QFETCH(bool, multiple);
    QFETCH(int, mode);
    QTemporaryDir dir;
    DialogService service;
    std::optional<Result<QStringList>> chosen;
    service.open({directory, multiple, {}}, this,
                 [&](Result<QStringList> r) { chosen.emplace(r); });
    QTRY_VERIFY(openFileDialog());
    QFileDialog *dialog = openFileDialog();
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(int(dialog->fileMode()), mode);

    dialog->setDirectory(dir.path());
    dialog->selectFile(dir.path());
    if (directory) {
        static_cast<QDialog *>(dialog)->accept();
        QTRY_VERIFY(chosen);
        QCOMPARE(chosen->value(), QStringList{dir.path()});
    } else {
        dialog->reject();
        QTRY_VERIFY(chosen);
    }
}

void DialogServiceTest::cancelAnswersNothing() {
    DialogService service;
    std::optional<Result<QStringList>> chosen;
    service.open({false, false, {{"图片", {"png"}}}}, this,
                 [&](Result<QStringList> r) { chosen.emplace(r); });
    QTRY_VERIFY(openFileDialog());
    openFileDialog()->reject();
    QTRY_VERIFY(chosen);
    QVERIFY(chosen->ok());
    QVERIFY(chosen->value().isEmpty());
}

QTEST_MAIN(DialogServiceTest)
#include "tst_dialog_service.moc"
