#pragma once

#include "AssetRecords.h"
#include "BlobCleanup.h"

#include <QDateTime>
#include <QJsonArray>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class MediaStore;
class QJSEngine;
class QQmlEngine;
class RecordListStore;
class StateStorage;

// The user's asset library (useAssetStore): every asset, newest first, persisted under
// "skyboard:asset_store" in an envelope whose state holds `assets`, written after every change.
// Restoring re-resolves display addresses from storage keys and moves inline data-address
// pictures into the picture store before `hydrated` turns true. Stored text that cannot be read
// whole is copied to "skyboard:asset_store:unreadable" before anything overwrites it, and its
// storage keys stay roots of the cleanup pass. Created by the shell before QML loads.
class AssetStore : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    /// False until the stored list has been restored; then true for the rest of the run.
    Q_PROPERTY(bool hydrated READ hydrated NOTIFY hydratedChanged)
    /// Why the stored list could not be read yet (it is being tried again); empty otherwise.
    Q_PROPERTY(QString restoreError READ restoreError NOTIFY restoreErrorChanged)
    /// Number of assets of every kind.
    Q_PROPERTY(int count READ count NOTIFY assetsChanged)

public:
    using AssetList = std::shared_ptr<const QList<AssetRecord>>;
    using Clock = std::function<QDateTime()>;

    static inline const QString storageKey = QStringLiteral("skyboard:asset_store");
    static inline const QString unreadableKey = QStringLiteral("skyboard:asset_store:unreadable");

    /// Starts restoring at once. The store adds itself to `cleanup` as a holder of roots.
    AssetStore(StateStorage *storage, MediaStore *media, BlobCleanup *cleanup,
               QObject *parent = nullptr);
    ~AssetStore() override;

    static AssetStore *instance();
    static AssetStore *create(QQmlEngine *, QJSEngine *);

    bool hydrated() const;
    QString restoreError() const;
    int count() const { return int(m_assets->size()); }
    /// The current list; it is never changed in place.
    AssetList assets() const { return m_assets; }
    std::optional<AssetRecord> asset(const QString &id) const;
    MediaStore *mediaStore() const { return m_media; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

    /// A new asset first in the list from `input` (its id and times are ignored), `data` cut to
    /// the kind's members. Returns the new id, or empty text for an input of an unknown kind.
    QString addAsset(const AssetRecord &input);
    /// As above, from an object with the record's members.
    Q_INVOKABLE QString addAsset(const QJsonObject &input);
    /// Overlays the patch on the asset with that id and sets `updatedAt`; false when no asset
    /// has the id.
    bool updateAsset(const QString &id, const AssetPatch &patch);
    Q_INVOKABLE bool updateAsset(const QString &id, const QJsonObject &patch);
    /// Removes the asset, then runs the cleanup pass with the remaining list as extra roots.
    Q_INVOKABLE void removeAsset(const QString &id);
    /// The cleanup pass; `done` is for callers that wait for its outcome.
    Q_INVOKABLE void cleanupImages(const QJsonArray &extra = {});
    void cleanupImages(const QJsonArray &extra,
                       std::function<void(Result<BlobCleanup::Report>)> done);

signals:
    void hydratedChanged();
    void restoreErrorChanged();
    void assetsChanged();

private:
    void restore();
    void adjustRestored(QList<AssetRecord> restored);
    void migrateInlinePictures(const std::shared_ptr<QList<AssetRecord>> &restored, qsizetype from);
    void finishRestore(const QList<AssetRecord> &restored);
    void setAssets(QList<AssetRecord> assets);
    void write();
    QString now() const;

    MediaStore *m_media;
    BlobCleanup *m_cleanup;
    AssetList m_assets;
    quint64 m_revision = 0;
    Clock m_clock;
    std::unique_ptr<QObject> m_guard;
    std::unique_ptr<RecordListStore> m_list;
};
