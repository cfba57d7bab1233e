/*
 * Works out a chosen file's type from its name, decides whether an asset kind takes the file, and
 * picks the texts for the kind's file field. The type set by fromPath is what accepts compares
 * with the kind, so the file's contents play no part in the decision. A kind other than video or
 * audio gets the picture texts, while accepts refuses any kind outside the three it knows.
 */
#include "AssetFileRules.h"

#include "LibraryTexts.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

ChosenFile ChosenFile::fromPath(const QString &path) {
    const QFileInfo info(path);
    ChosenFile file;
    file.path = path;
    file.name = info.fileName();
    // Typed by name only, as a file chooser types files; an unknown ending gives no type.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    // The catch-all type becomes an empty string, which no kind's prefix matches.
    file.mimeType = type.isDefault() ? QString() : type.name();
    file.size = info.size();
    return file;
}

namespace AssetFileRules {

namespace {
QString typePrefix(const QString &kind) {
    return kind + QLatin1Char('/');
}
} // namespace

bool accepts(const QString &kind, const QString &name, const QString &mimeType, Choice choice) {
    if (kind != QLatin1String("image") && kind != QLatin1String("video") &&
        kind != QLatin1String("audio"))
        return false;
    if (mimeType.startsWith(typePrefix(kind)))
        return true;
    // The ending counts only for a single audio file: "a.FLAC" with an empty type passes as Single
    // but is refused in a Batch.
    static const QRegularExpression audioEnding(QStringLiteral("\\.(mp3|wav|m4a|aac|ogg|flac)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    return choice == Choice::Single && kind == QLatin1String("audio") &&
           audioEnding.match(name).hasMatch();
}

QString wrongTypeText(const QString &kind) {
    if (kind == QLatin1String("video"))
        return LibraryTexts::chooseVideoFile();
    if (kind == QLatin1String("audio"))
        return LibraryTexts::chooseAudioFile();
    return LibraryTexts::choosePictureFile();
}

QString fieldLabel(const QString &kind) {
    if (kind == QLatin1String("video"))
        return LibraryTexts::videoFiles();
    if (kind == QLatin1String("audio"))
        return LibraryTexts::audioFiles();
    return LibraryTexts::pictureFiles();
}

QString chooseButtonText(const QString &kind) {
    return LibraryTexts::choose() + fieldLabel(kind);
}

QString titleFromFileName(const QString &name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Without a dot the whole name stays; ".png" gives an empty title.
    return dot < 0 ? name : name.left(dot);
}

} // namespace AssetFileRules
