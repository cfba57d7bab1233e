/*
 * Drives the file dialogs through real QFileDialog widgets and checks what the caller gets back. A
 * test calls open() or save() with a callback, finds the visible dialog among the top-level
 * widgets, accepts or rejects it, and waits until the callback has filled an optional. Start
 * folders are checked through the dialogs and also directly on DialogFolders, with a key-value
 * store carrying them from one instance to the next. A dialog has to be closed before the next one
 * is looked up, because the lookup takes the first visible one.
 */
#include "DialogService.h"
#include "KeyValueStore.h"
#include "Palette.h"
#include "Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <optional>

namespace {
// The service hands out no pointer to its dialog, so it is searched for here. The answer is null
// until a dialog is shown, so callers wait for it with QTRY_VERIFY first. Hidden dialogs are
// skipped, since a closed one can stay in the widget list until it is deleted.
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
    void ownDialogIsChineseInTheThemeAndModalToTheWindow_data();
    void ownDialogIsChineseInTheThemeAndModalToTheWindow();
    void startsInTheFolderLastUsedForTheSamePurpose();
    void rememberedFoldersSurviveARestartAndFallBackWhenGone();
};

void DialogServiceTest::buildsNameFilters_data() {
    QTest::addColumn<QList<FileFilter>>("filters");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << QList<FileFilter>{} << "";
    QTest::newRow("one") << QList<FileFilter>{{"PNG 图片", {"png"}}} << "PNG 图片 (*.png)";
    // Extensions get "*." in front and are joined by spaces; filters are joined by ";;", the
    // separator QFileDialog splits on. The extension "*" becomes "(*)" and not "(*.*)", so names
    // without a dot match as well.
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
    // No event loop has run since save(), so an answer here would mean that the call had waited
    // for the user or answered before returning.
    QVERIFY(!chosen);
    QTRY_VERIFY(openFileDialog());
    QFileDialog *dialog = openFileDialog();
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(dialog->nameFilters(), QStringList{"PNG 图片 (*.png)"});
    // selectedFiles() gives absolute paths, and the start folder is not fixed in this test, so
    // just the end is compared.
    QVERIFY(dialog->selectedFiles().value(0).endsWith("作品.png"));

    const QString path = dir.filePath("新作品.png");
    dialog->setDirectory(dir.path());
    dialog->selectFile(path);
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so QFileDialog's own version still runs.
    static_cast<QDialog *>(dialog)->accept();
    QTRY_VERIFY(chosen);
    QVERIFY(chosen->ok());
    QCOMPARE(chosen->value(), QStringList{path});
}

void DialogServiceTest::openDialogModesFollowTheOptions_data() {
    QTest::addColumn<bool>("directory");
    QTest::addColumn<bool>("multiple");
    QTest::addColumn<int>("mode");
    // The mode travels as an int, so the test table needs no metatype for the enum.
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
    // Only the folder row can be accepted with a folder selected. In the two file modes
    // QFileDialog would enter the folder and stay open, so those rows are rejected and just have
    // to answer.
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
    // Cancelling is not a failure: the result is ok with an empty list. A caller tells an error by
    // ok() and a cancel by isEmpty().
    QVERIFY(chosen->ok());
    QVERIFY(chosen->value().isEmpty());
}

void DialogServiceTest::ownDialogIsChineseInTheThemeAndModalToTheWindow_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("save");
    QTest::newRow("dark open") << "dark" << false;
    QTest::newRow("dark save") << "dark" << true;
    QTest::newRow("light open") << "light" << false;
}

void DialogServiceTest::ownDialogIsChineseInTheThemeAndModalToTheWindow() {
    QFETCH(QString, mode);
    QFETCH(bool, save);
    // Static, so the translations are installed once for the process although this function runs
    // for three rows; later rows reuse the first answer.
    static const bool translated = FileDialogs::installChineseTranslations();
    QVERIFY2(translated, "Qt's zh_CN translations are missing (qt6-translations-l10n)");
    // The default locale has to change too, not just the texts.
    QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
    Theme::instance()->setMode(mode);
    const Palette &colours = mode == "dark" ? Palette::dark() : Palette::light();

    // A real, exposed window is needed, because the dialog is tied to a window handle and its
    // transient parent is compared below.
    QWindow window;
    window.resize(900, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    DialogService service;
    service.setWindow(&window);
    std::optional<Result<QStringList>> chosen;
    if (save)
        service.save({"作品.png", {{"PNG 图片", {"png"}}}}, this,
                     [&](Result<QStringList> r) { chosen.emplace(r); });
    else
        service.open({false, false, {{"图片", {"png"}}}}, this,
                     [&](Result<QStringList> r) { chosen.emplace(r); });
    QTRY_VERIFY(openFileDialog());
    QFileDialog *dialog = openFileDialog();

    // windowHandle() is null until the native window exists, and the next check dereferences it.
    QVERIFY(dialog->windowHandle());
    QCOMPARE(dialog->windowHandle()->transientParent(), &window);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    // The names do not line up: the dialog's Window role takes surface, while Base, the background
    // of lists and input fields, takes windowBackground. Swapping them would still give a valid
    // palette, so both are compared.
    QCOMPARE(dialog->palette().color(QPalette::Window), colours.surface);
    QCOMPARE(dialog->palette().color(QPalette::Base), colours.windowBackground);
    QCOMPARE(dialog->palette().color(QPalette::Text), colours.text);

    // Qt's own texts, in Chinese: the accept button, "Look in" and the file type label.
    QAbstractButton *accept = dialog->findChild<QDialogButtonBox *>()->buttons().value(0);
    // value(0) gives null when the box has no buttons, so this stops the test before the text is
    // read.
    QVERIFY(accept);
    QVERIFY2(accept->text().contains(save ? "保存" : "打开"), qPrintable(accept->text()));
    // The label texts are gathered into one string, so the search does not depend on which label
    // holds which text, and a failure prints them all.
    QStringList labels;
    for (const QLabel *label : dialog->findChildren<QLabel *>())
        labels += label->text();
    QVERIFY2(labels.join('|').contains("查找范围"), qPrintable(labels.join('|')));
    QVERIFY2(labels.join('|').contains("文件类型"), qPrintable(labels.join('|')));

    // With this variable set, the dialog is also saved as a picture, such as
    // file-dialog-dark-save.png, after 100 ms for painting. Without it the step is skipped.
    const QString folder = qEnvironmentVariable("YUNQUE_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QTest::qWait(100);
        dialog->grab().save(QDir(folder).filePath(
            QStringLiteral("file-dialog-%1-%2.png").arg(mode, save ? "save" : "open")));
    }
    // Closed and answered before the row ends, so the next row does not find this dialog, and the
    // callback cannot write to a local that is gone.
    dialog->reject();
    QTRY_VERIFY(chosen);
    // The theme is one instance for the whole process, so the mode set by this row must not leak
    // into later tests.
    Theme::instance()->setMode("dark");
}

void DialogServiceTest::startsInTheFolderLastUsedForTheSamePurpose() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("pictures");
    QDir(dir.path()).mkpath("boards");
    const QString pictures = dir.filePath("pictures");
    const QString boards = dir.filePath("boards");
    DialogService service;
    // The first fallback does not exist on purpose: it has to be passed over in favour of the
    // second.
    service.folders().setFallbacks({dir.filePath("missing"), pictures});

    std::optional<Result<QStringList>> chosen;
    // Shared by the five dialogs below. chosen must be reset before each further one, or the wait
    // for it would succeed at once on the previous answer.
    const auto keep = [&](Result<QStringList> r) { chosen.emplace(r); };
    // Nothing used yet: the first fallback that exists.
    service.open({false, false, {{"画布文件", {"zip"}}}}, this, keep);
    QTRY_VERIFY(openFileDialog());
    QCOMPARE(openFileDialog()->directory().absolutePath(), pictures);
    // An open dialog accepts just files that exist, so an empty one is created before it is
    // selected.
    QFile board(dir.filePath("boards/一.zip"));
    QVERIFY(board.open(QIODevice::WriteOnly));
    board.close();
    openFileDialog()->setDirectory(boards);
    openFileDialog()->selectFile(board.fileName());
    static_cast<QDialog *>(openFileDialog())->accept();
    QTRY_VERIFY(chosen);
    QCOMPARE(chosen->value(), QStringList{board.fileName()});

    // The same purpose starts where the board was picked; saving a board with a bare name
    // lands there too only when it is the same purpose.
    chosen.reset();
    service.open({false, false, {{"画布文件", {"zip"}}}}, this, keep);
    QTRY_VERIFY(openFileDialog());
    QCOMPARE(openFileDialog()->directory().absolutePath(), boards);
    openFileDialog()->reject();
    QTRY_VERIFY(chosen);

    chosen.reset();
    // Another filter name counts as another purpose. Nothing has been picked for it, so the dialog
    // starts in the fallback and not in boards.
    service.open({false, false, {{"图片", {"png"}}}}, this, keep);
    QTRY_VERIFY(openFileDialog());
    QCOMPARE(openFileDialog()->directory().absolutePath(), pictures);
    openFileDialog()->reject();
    QTRY_VERIFY(chosen);

    chosen.reset();
    // The third option names the purpose outright, here that of the open dialog above, so the bare
    // name is placed in boards.
    service.save({"导出.zip", {{"画布文件", {"zip"}}}, "open:画布文件"}, this, keep);
    QTRY_VERIFY(openFileDialog());
    QCOMPARE(openFileDialog()->selectedFiles().value(0), QDir(boards).filePath("导出.zip"));
    openFileDialog()->reject();
    QTRY_VERIFY(chosen);

    // A suggested path with a folder keeps its folder.
    chosen.reset();
    service.save({dir.filePath("pictures/作品.png"), {}}, this, keep);
    QTRY_VERIFY(openFileDialog());
    QCOMPARE(openFileDialog()->selectedFiles().value(0), dir.filePath("pictures/作品.png"));
    openFileDialog()->reject();
    QTRY_VERIFY(chosen);
}

void DialogServiceTest::rememberedFoldersSurviveARestartAndFallBackWhenGone() {
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("home");
    QDir(dir.path()).mkpath("saved/deeper");
    auto store = KeyValueStore::open(dir.filePath("settings.sqlite"));
    QVERIFY(store.ok());
    {
        // The inner scope destroys this instance before the next one is made, so the second can
        // know the folders just through the store.
        DialogFolders folders;
        folders.setStore(store.value().get());
        // For a file its folder is kept: saved/deeper/a.mp4 gives saved/deeper, and the file
        // itself need not exist.
        folders.remember("save:视频", dir.filePath("saved/deeper/a.mp4"));
        // For this purpose the path is a folder already, and it is kept as it is, not replaced by
        // its parent.
        folders.remember("open-folder", dir.filePath("saved"));
    }
    DialogFolders folders;
    folders.setFallbacks({dir.filePath("home")});
    folders.setStore(store.value().get());
    QCOMPARE(folders.startFolder("save:视频"), dir.filePath("saved/deeper"));
    QCOMPARE(folders.startFolder("open-folder"), dir.filePath("saved"));
    // This purpose was never remembered, so it gets the fallback.
    QCOMPARE(folders.startFolder("open:图片"), dir.filePath("home"));

    QVERIFY(QDir(dir.filePath("saved/deeper")).removeRecursively());
    // Existence is checked when the folder is asked for, not just when it is stored. The answer is
    // the fallback, not the nearest parent, although saved is still there.
    QCOMPARE(folders.startFolder("save:视频"), dir.filePath("home"));

    // A stored value that is not ours is ignored, not trusted.
    QVERIFY(store.value()->setValue("yunque:dialog-folders", "{oops").ok());
    // A new instance meets the broken text without having remembered anything itself. The text is
    // not valid JSON, so even "open-folder", known a moment ago, falls back to home.
    DialogFolders fresh;
    fresh.setFallbacks({dir.filePath("home")});
    fresh.setStore(store.value().get());
    QCOMPARE(fresh.startFolder("open-folder"), dir.filePath("home"));
}

// The dialogs are widgets, so a full QApplication is needed here.
QTEST_MAIN(DialogServiceTest)
#include "tst_dialog_service.moc"
