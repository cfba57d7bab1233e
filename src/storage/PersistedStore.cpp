/*
 * Saves a chosen subset of a JSON state as enveloped text under one key and lays it back over the
 * live state. Writing filters the state before wrapping it. Restoring unwraps the text, filters it
 * again and hands one whole object to the apply callback.
 */
#include "PersistedStore.h"

#include "StateStorage.h"
#include "StoreEnvelope.h"

#include <QObject>

PersistedStore::PersistedStore(PersistedStoreOptions options,
                               std::function<QJsonObject()> readState,
                               std::function<void(const QJsonObject &)> applyState)
    : m_options(std::move(options))
    , m_readState(std::move(readState))
    , m_applyState(std::move(applyState))
    , m_guard(std::make_unique<QObject>()) {}

PersistedStore::~PersistedStore() = default;

void PersistedStore::restore() {
    m_options.storage->getItem(m_options.key, m_guard.get(),
                               [this](const std::optional<QString> &text) { finishRestore(text); });
}

void PersistedStore::write() {
    m_options.storage->setItem(m_options.key, StoreEnvelope::wrap(persistedFields(m_readState())));
}

// A listed field that the state lacks is left out, not stored as null, so the default merge keeps
// its current value.
QJsonObject PersistedStore::persistedFields(const QJsonObject &state) const {
    QJsonObject fields;
    for (const QString &field : m_options.fields) {
        const auto found = state.constFind(field);
        if (found != state.constEnd()) {
            fields.insert(field, *found);
        }
    }
    return fields;
}

void PersistedStore::finishRestore(const std::optional<QString> &text) {
    const std::optional<QJsonObject> state =
        text ? StoreEnvelope::readState(*text) : std::optional<QJsonObject>();
    if (state) {
        // Filtered again because the stored text may hold fields that are no longer listed.
        const QJsonObject persisted = persistedFields(*state);
        const QJsonObject current = m_readState();
        if (m_options.merge) {
            m_applyState(m_options.merge(current, persisted));
        } else {
            // Starting from the current state keeps unlisted fields: current {a:1, b:2} with
            // persisted {b:5} applies {a:1, b:5}. Nested objects are replaced whole.
            QJsonObject merged = current;
            for (auto it = persisted.constBegin(); it != persisted.constEnd(); ++it) {
                merged.insert(it.key(), it.value());
            }
            m_applyState(merged);
        }
    }
    if (m_options.afterRestore) {
        m_options.afterRestore();
    }
}
