/*
 * Splits key text into a prefix and an id, checks both before building an object, and mints new
 * keys from the same prefix table.
 */
#include "StorageKey.h"

#include "Ids.h"

std::optional<StorageKey> StorageKey::parse(const QString &text) {
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // Refuses text with no colon (-1) as well as an empty prefix (0).
    if (colon <= 0)
        return std::nullopt;
    const QString prefix = text.left(colon);
    const QString id = text.mid(colon + 1);
    if (!prefixes().contains(prefix) || !Ids::isRandomId(id))
        return std::nullopt;
    return StorageKey(prefix, id);
}

StorageKey StorageKey::generate(const QString &prefix) {
    // Q_ASSERT compiles away in release builds, so there the caller alone answers for the prefix.
    Q_ASSERT(prefixes().contains(prefix));
    return StorageKey(prefix, Ids::randomId());
}

const QStringList &StorageKey::prefixes() {
    static const QStringList list = {
        QStringLiteral("image"),           QStringLiteral("video"),
        QStringLiteral("audio"),           QStringLiteral("video-reference"),
        QStringLiteral("audio-reference"), QStringLiteral("file"),
    };
    return list;
}

StorageKey::Store StorageKey::storeOf(const QString &text) {
    return text.startsWith(QLatin1String("image:")) ? Store::Pictures : Store::Media;
}
