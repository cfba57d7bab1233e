#pragma once

#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class StateStorage;

struct PersistedStoreOptions {
    QString key;
    StateStorage *storage = nullptr;
    // The fields of the store's state that are written and restored.
    QStringList fields;
    // The store's own merge rule; without one each persisted field replaces the current one.
    std::function<QJsonObject(const QJsonObject &current, const QJsonObject &persisted)> merge;
    // Runs once when restoring has finished, also when nothing could be read.
    std::function<void()> afterRestore;
};

// Writes a store's persisted fields in an envelope under its key and restores them at start.
class PersistedStore {
public:
    PersistedStore(PersistedStoreOptions options, std::function<QJsonObject()> readState,
                   std::function<void(const QJsonObject &)> applyState);
    ~PersistedStore();

    // Run once when the owning store is created. Completes before returning when the storage is
    // synchronous; otherwise later, and never after this object is destroyed.
    void restore();
    // Run after every change of the store's state.
    void write();

private:
    QJsonObject persistedFields(const QJsonObject &state) const;
    void finishRestore(const std::optional<QString> &text);

    PersistedStoreOptions m_options;
    std::function<QJsonObject()> m_readState;
    std::function<void(const QJsonObject &)> m_applyState;
    // Context of asynchronous reads, so that a late answer does not reach a destroyed store.
    std::unique_ptr<QObject> m_guard;
};
