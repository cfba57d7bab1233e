#include "AssetPickerController.h"

#include "AssetSearch.h"
#include "AssetStore.h"
#include "LibraryTexts.h"

namespace {
QVariantMap option(const QString &value, const QString &label) {
    return {{QStringLiteral("value"), value}, {QStringLiteral("label"), label}};
}
} // namespace

AssetPickerController::AssetPickerController(QObject *parent)
    : AssetPickerController(AssetStore::instance(), parent) {}

AssetPickerController::AssetPickerController(AssetStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_query(store, AssetSearch::Scope::Picker,
              {QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("video")},
              PageSize) {
    connect(&m_query, &AssetQuery::searchChanged, this, &AssetPickerController::searchChanged);
    connect(&m_query, &AssetQuery::typeChanged, this, &AssetPickerController::typeChanged);
    connect(&m_query, &AssetQuery::pagingChanged, this, &AssetPickerController::pagingChanged);
}

AssetPickerController::~AssetPickerController() = default;

QVariantList AssetPickerController::typeOptions() {
    return {option(AssetSearch::AllKinds, LibraryTexts::all()),
            option(QStringLiteral("text"), LibraryTexts::texts()),
            option(QStringLiteral("image"), LibraryTexts::pictures()),
            option(QStringLiteral("video"), LibraryTexts::videos())};
}

QVariantMap AssetPickerController::insertionItem(const QString &id) const {
    const std::optional<AssetRecord> found = m_store ? m_store->asset(id) : std::nullopt;
    if (!found)
        return {};
    const AssetRecord &asset = *found;
    const QString title = asset.title;
    if (asset.kind == QLatin1String("text"))
        return {{"kind", asset.kind}, {"content", asset.content()}, {"title", title}};
    if (asset.kind == QLatin1String("image"))
        return {{"kind", asset.kind},
                {"dataUrl", asset.mediaAddress()},
                {"storageKey", asset.storageKey()},
                {"title", title}};
    if (asset.kind == QLatin1String("video"))
        return {{"kind", asset.kind},
                {"url", asset.mediaAddress()},
                {"storageKey", asset.storageKey()},
                {"title", title},
                {"width", asset.data.value(QLatin1String("width")).toInt()},
                {"height", asset.data.value(QLatin1String("height")).toInt()}};
    return {};
}

void AssetPickerController::choose(const QString &id) {
    const QVariantMap item = insertionItem(id);
    if (!item.isEmpty())
        emit inserted(item);
}
