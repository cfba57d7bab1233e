/*
 * Shows short messages that dismiss themselves, keeping a model row and a timer entry under the
 * same id for each one. A new message first looks for a recent identical toast to extend, then
 * makes room by dropping the oldest, and only then adds its own row. Timeouts, evictions and
 * clearing all end in dismiss(), which keeps the two stores in step.
 */
#include "ToastService.h"

#include <QJSEngine>
#include <QTimer>

namespace {

QString normalisedKind(const QString &kind) {
    static const QStringList known{QStringLiteral("success"), QStringLiteral("error"),
                                   QStringLiteral("warning"), QStringLiteral("info")};
    return known.contains(kind) ? kind : QStringLiteral("info");
}

} // namespace

ToastService::ToastService(QObject *parent)
    : QObject(parent) {}

ToastService *ToastService::instance() {
    static ToastService *service = new ToastService(nullptr);
    return service;
}

ToastService *ToastService::create(QQmlEngine *, QJSEngine *) {
    ToastService *service = instance();
    QJSEngine::setObjectOwnership(service, QJSEngine::CppOwnership);
    return service;
}

int ToastService::success(const QString &text, int durationMs) {
    return show(QStringLiteral("success"), text, durationMs);
}

int ToastService::error(const QString &text, int durationMs) {
    return show(QStringLiteral("error"), text, durationMs);
}

int ToastService::warning(const QString &text, int durationMs) {
    return show(QStringLiteral("warning"), text, durationMs);
}

int ToastService::info(const QString &text, int durationMs) {
    return show(QStringLiteral("info"), text, durationMs);
}

int ToastService::defaultDuration(const QString &kind) {
    return kind == QLatin1String("error") ? kErrorDurationMs : kDefaultDurationMs;
}

int ToastService::show(const QString &kind, const QString &text, int durationMs) {
    const QString k = normalisedKind(kind);
    // Zero or a negative duration selects the default for the kind, with errors having their own.
    const int duration = durationMs > 0 ? durationMs : defaultDuration(k);

    const int same = findIdentical(k, text);
    if (same != 0) {
        Live &live = m_live[same];
        // Restarting both clocks means each repeat extends the toast and also the window in which
        // the next repeat is merged.
        live.raised.start();
        live.timer->start(duration);
        return same;
    }

    // The loop ends only because dismiss() removes a row each time, so every row in the model must
    // have an entry in m_live.
    while (m_model.rowCount() >= kMaxVisible)
        dismiss(m_model.entries().constFirst().id);

    const int id = m_nextId++;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, id] { dismiss(id); });
    Live live{timer, {}};
    live.raised.start();
    m_live.insert(id, live);
    m_model.append({id, k, text});
    timer->start(duration);
    return id;
}

void ToastService::dismiss(int id) {
    const auto it = m_live.find(id);
    if (it == m_live.end())
        return;
    // dismiss() may be running inside this timer's own timeout signal, so the timer must outlive
    // the call. Should it still fire before deletion, the id is no longer found and nothing
    // happens.
    it->timer->deleteLater();
    m_live.erase(it);
    m_model.remove(id);
}

void ToastService::clear() {
    while (m_model.rowCount() > 0)
        dismiss(m_model.entries().constFirst().id);
}

// Returns 0 for no match, so 0 must not be used as a toast id. An identical toast raised longer
// ago than the window is skipped, and a second one then appears beside it.
int ToastService::findIdentical(const QString &kind, const QString &text) const {
    for (const ToastModel::Entry &e : m_model.entries()) {
        if (e.kind != kind || e.text != text)
            continue;
        const auto live = m_live.constFind(e.id);
        if (live != m_live.constEnd() && live->raised.elapsed() < m_dedupeWindowMs)
            return e.id;
    }
    return 0;
}
