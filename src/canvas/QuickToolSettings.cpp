/*
 * Keeps the toolbar choice in memory and mirrors it to the key-value store as JSON. The
 * constructor loads it through parse(), falling back to defaults(); afterwards save() is the one
 * way to change it. Every list of ids, whether stored, saved or toggled, passes through
 * canonical(), so two equal choices compare equal whatever order they came in. The object
 * registers itself as the single instance, so it has to exist before QML asks create() for it.
 */
#include "QuickToolSettings.h"

#include "CanvasTexts.h"
#include "KeyValueStore.h"
#include "ToastService.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Set by the constructor. The destructor clears it only if it still points to the dying object, so
// a newer instance stays registered.
QuickToolSettings *s_instance = nullptr;

QStringList idsOf(const QJsonArray &array) {
    QStringList ids;
    for (const QJsonValue value : array) {
        if (value.isString())
            ids.append(value.toString());
    }
    return QuickToolSettings::canonical(ids);
}
} // namespace

QuickToolSettings::QuickToolSettings(KeyValueStore *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_setting(defaults()) {
    s_instance = this;
    if (!m_store)
        return;
    const std::optional<QString> stored = m_store->value(storageKey);
    if (!stored)
        return;
    if (const std::optional<Setting> setting = parse(*stored)) {
        m_setting = *setting;
        return;
    }
    // A failed removal only means the defaults are read again next time.
    m_store->remove(storageKey);
}

QuickToolSettings::~QuickToolSettings() {
    if (s_instance == this)
        s_instance = nullptr;
}

QuickToolSettings *QuickToolSettings::instance() {
    return s_instance;
}

QuickToolSettings *QuickToolSettings::create(QQmlEngine *, QJSEngine *) {
    Q_ASSERT_X(s_instance, "QuickToolSettings", "created by the shell before QML loads");
    // Without this the QML engine could take ownership and delete an object that C++ code owns.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

const QStringList &QuickToolSettings::canonicalOrder() {
    static const QStringList order{QStringLiteral("info"),          QStringLiteral("delete"),
                                   QStringLiteral("saveAsset"),     QStringLiteral("download"),
                                   QStringLiteral("edit"),          QStringLiteral("copyPrompt"),
                                   QStringLiteral("reversePrompt"), QStringLiteral("replace"),
                                   QStringLiteral("resize"),        QStringLiteral("maskEdit"),
                                   QStringLiteral("crop"),          QStringLiteral("split"),
                                   QStringLiteral("upscale"),       QStringLiteral("superResolve"),
                                   QStringLiteral("angle"),         QStringLiteral("view")};
    return order;
}

// Built by leaving ids out of canonicalOrder(), so an id added there is shown by default unless it
// is also listed as hidden. Today 13 of the 16 are shown.
QuickToolSettings::Setting QuickToolSettings::defaults() {
    static const QStringList hidden{QStringLiteral("resize"), QStringLiteral("superResolve"),
                                    QStringLiteral("angle")};
    Setting setting;
    for (const QString &id : canonicalOrder()) {
        if (!hidden.contains(id))
            setting.ids.append(id);
    }
    return setting;
}

QStringList QuickToolSettings::canonical(const QStringList &ids) {
    QStringList ordered;
    // Walking the fixed order instead of the input sorts, removes duplicates and drops unknown ids
    // in one pass: {crop, info, crop, other} becomes {info, crop}.
    for (const QString &id : canonicalOrder()) {
        if (ids.contains(id))
            ordered.append(id);
    }
    return ordered;
}

std::optional<QuickToolSettings::Setting> QuickToolSettings::parse(const QString &text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;
    Setting setting;
    if (document.isArray()) {
        setting.ids = idsOf(document.array());
        return setting;
    }
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue ids = object.value(QLatin1String("ids"));
    // A record without a list keeps the default items rather than showing an empty bar.
    setting.ids = ids.isArray() ? idsOf(ids.toArray()) : defaults().ids;
    // Only a literal false hides the labels; a missing key, 0 or the string "false" leaves them
    // shown.
    setting.showLabels = object.value(QLatin1String("showLabels")) != QJsonValue(false);
    return setting;
}

void QuickToolSettings::save(const QStringList &ids, bool showLabels) {
    const Setting setting{canonical(ids), showLabels};
    // Written before the comparison below, so saving an unchanged choice still writes it. A failed
    // write shows a toast, and the choice applies for this run all the same.
    if (m_store) {
        const QJsonObject json{{QStringLiteral("ids"), QJsonArray::fromStringList(setting.ids)},
                               {QStringLiteral("showLabels"), setting.showLabels}};
        const Result<void> written = m_store->setValue(
            storageKey, QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact)));
        if (!written.ok())
            ToastService::instance()->error(
                CanvasTexts::QuickToolsNotSavedFormat.arg(written.error()));
    }
    if (setting == m_setting)
        return;
    m_setting = setting;
    emit changed();
}

QStringList QuickToolSettings::toggled(const QStringList &ids, const QString &id, bool on) {
    QStringList result = ids;
    // Removing first keeps the id from appearing twice when it is switched on again. Where it is
    // appended does not matter, as canonical() sorts the result. Nothing is stored until save() is
    // called.
    result.removeAll(id);
    if (on)
        result.append(id);
    return canonical(result);
}
