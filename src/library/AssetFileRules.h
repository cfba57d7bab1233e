#pragma once

#include <QString>

// A file the user chose for the asset library, as the file chooser describes it: its path, name,
// type (from the name's extension; empty when the extension names no known type) and size.
struct ChosenFile {
    QString path;
    QString name;
    QString mimeType;
    qint64 size = 0;

    static ChosenFile fromPath(const QString &path);
};

// Which files an asset kind accepts, and the texts that go with a kind's file field.
namespace AssetFileRules {

enum class Choice {
    /// One file chosen: an audio file may also be recognised by its name's ending.
    Single,
    /// Several files at once: only the type decides.
    Batch,
};

/// True when a file of this name and type may become an asset of `kind`.
bool accepts(const QString &kind, const QString &name, const QString &mimeType, Choice choice);
/// "请选择图片文件", "请选择视频文件" or "请选择音频文件".
QString wrongTypeText(const QString &kind);
/// "图片文件", "视频文件" or "音频文件".
QString fieldLabel(const QString &kind);
/// "选择图片文件", "选择视频文件" or "选择音频文件".
QString chooseButtonText(const QString &kind);
/// The file name without its last extension ("a.b.png" gives "a.b").
QString titleFromFileName(const QString &name);

} // namespace AssetFileRules
