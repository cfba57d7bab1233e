#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rules of the mention prompt field: reference labels ("image_<n>", "video_<n>",
// "audio_<n>", numbered within each kind in list order), the "@" menu's life and the text an
// insertion gives.
class MentionPrompt : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList images MEMBER m_images NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList videos MEMBER m_videos NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList audios MEMBER m_audios NOTIFY referencesChanged)
    /// Every reference as {kind, label, name, url}, pictures first.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY referencesChanged)

public:
    using QObject::QObject;

    QVariantList entries() const;
    /// The references whose "@" + label occurs in `text`, each once.
    Q_INVOKABLE QVariantList mentioned(const QString &text) const;
    /// True while the text typed since the "@" at `at` (up to `caret`) keeps the menu open.
    Q_INVOKABLE static bool menuStaysOpen(const QString &text, int at, int caret);
    /// {text, caret}: `text` with [from, to) replaced by "@" + label, caret after it.
    Q_INVOKABLE static QVariantMap insert(const QString &text, int from, int to,
                                          const QString &label);

signals:
    void referencesChanged();

private:
    QVariantList m_images;
    QVariantList m_videos;
    QVariantList m_audios;
};
