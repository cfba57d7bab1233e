/*
 * Turns the bytes of a pack file into a PromptPack. readFile checks the size and passes the
 * content to parse, which works from the outside in: a fault in the frame (syntax, category, item
 * list) fails the whole pack, while a fault in one item only drops that item and raises `skipped`.
 * A pack whose items were all dropped is therefore still a success with an empty list.
 */
#include "PromptPack.h"

#include "JsonRead.h"
#include "LibraryTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString textField(const QJsonObject &object, QLatin1String key) {
    return JsonRead::text(object.value(key)).trimmed();
}

} // namespace

Result<PromptPack> PromptPack::parse(const QByteArray &json, const QString &idPrefix) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        return Result<PromptPack>::failure(LibraryTexts::packNotJson().arg(error.offset));
    if (!document.isObject())
        return Result<PromptPack>::failure(LibraryTexts::packNotAnObject());
    const QJsonObject root = document.object();
    PromptPack pack;
    pack.category = textField(root, QLatin1String("category"));
    if (pack.category.isEmpty())
        return Result<PromptPack>::failure(LibraryTexts::packWithoutCategory());
    if (pack.category.size() > kMaxTitleLength)
        return Result<PromptPack>::failure(LibraryTexts::packCategoryTooLong());
    pack.githubUrl = textField(root, QLatin1String("githubUrl"));
    const QJsonValue items = root.value(QLatin1String("items"));
    if (!items.isArray())
        return Result<PromptPack>::failure(LibraryTexts::packWithoutItems());
    const QJsonArray list = items.toArray();
    // Counts the raw entries, before any are skipped: 5001 entries are refused even if some of
    // them would have been dropped below.
    if (list.size() > kMaxItems)
        return Result<PromptPack>::failure(
            LibraryTexts::packTooManyPrompts().arg(list.size()).arg(kMaxItems));

    for (qsizetype index = 0; index < list.size(); ++index) {
        // An entry that is not an object becomes an empty object here, so it fails the title check
        // and is counted as skipped.
        const QJsonObject object = list.at(index).toObject();
        PromptItem item;
        item.title = textField(object, QLatin1String("title"));
        item.prompt = JsonRead::text(object.value(QLatin1String("prompt"))).trimmed();
        // Lengths are UTF-16 units after trimming: a title of 200 passes, one of 201 skips the
        // item.
        if (item.title.isEmpty() || item.prompt.isEmpty() || item.title.size() > kMaxTitleLength ||
            item.prompt.size() > kMaxPromptLength) {
            ++pack.skipped;
            continue;
        }
        item.id = textField(object, QLatin1String("id"));
        // The number is the place in the file, counting skipped entries too: with prefix "cats", a
        // third entry without an id becomes "cats-3" even if the second was dropped.
        if (item.id.isEmpty())
            item.id = idPrefix + QLatin1Char('-') + QString::number(index + 1);
        item.coverUrl = textField(object, QLatin1String("coverUrl"));
        item.preview = JsonRead::text(object.value(QLatin1String("preview")));
        item.createdAt = textField(object, QLatin1String("createdAt"));
        item.updatedAt = textField(object, QLatin1String("updatedAt"));
        const QJsonArray tags = object.value(QLatin1String("tags")).toArray();
        for (const QJsonValue tag : tags) {
            const QString text = tag.toString().trimmed();
            // Compared after trimming and with case, so "a" and " a " give one tag but "A" is
            // another. Unfit tags and those past the twentieth are dropped without skipping the
            // item.
            if (!text.isEmpty() && text.size() <= kMaxTitleLength && !item.tags.contains(text) &&
                item.tags.size() < kMaxTags)
                item.tags.append(text);
        }
        item.category = pack.category;
        item.githubUrl = pack.githubUrl;
        pack.items.append(item);
    }
    return Result<PromptPack>::success(std::move(pack));
}

Result<PromptPack> PromptPack::readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<PromptPack>::failure(LibraryTexts::fileOpenFailed());
    if (file.size() > kMaxFileBytes)
        return Result<PromptPack>::failure(
            LibraryTexts::packTooLarge().arg(kMaxFileBytes / 1024 / 1024));
    // The cap bounds the memory used even if the file grows after the size check. The file name up
    // to its last dot becomes the id prefix.
    return parse(file.read(kMaxFileBytes + 1), QFileInfo(path).completeBaseName());
}
