#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// A validated key of a stored blob: a prefix from the fixed table, ":" and a 21-character
// random id. Only a parsed key ever becomes part of a file name; any other text is refused.
class StorageKey {
public:
    enum class Store { Pictures, Media };

    /// The JSON member that holds a storage key in every record that names a blob.
    static inline const QString field = QStringLiteral("storageKey");

    /// The key, or nothing when `text` is not exactly one of the accepted forms.
    static std::optional<StorageKey> parse(const QString &text);
    /// A new key with a fresh random id; `prefix` must be one of the accepted prefixes.
    static StorageKey generate(const QString &prefix);
    /// "image" for pictures; "video", "audio", "video-reference", "audio-reference", "file".
    static const QStringList &prefixes();
    /// Which store a key's text belongs to: "image:" means pictures, anything else media.
    static Store storeOf(const QString &text);

    QString prefix() const { return m_prefix; }
    QString id() const { return m_id; }
    QString text() const { return m_prefix + QLatin1Char(':') + m_id; }
    Store store() const { return storeOf(text()); }

private:
    StorageKey(QString prefix, QString id)
        : m_prefix(std::move(prefix))
        , m_id(std::move(id)) {}

    QString m_prefix;
    QString m_id;
};
