/*
 * Exposes the state of video generation to QML and takes the page's commands. Most properties read
 * members kept here (m_records, m_lists, m_prompt), while submitting asks the run controller
 * m_runs. Commands arrive through the invokable methods, and changes go back through four notify
 * signals shared by groups of properties, so emitting one of them refreshes its whole group. The
 * three reference lists sit in one array, and the same 0, 1, 2 numbering selects a list in the
 * methods that take `kind`.
 */
#pragma once

#include "GenerationLogs.h"
#include "VideoRunController.h"

#include <QJsonArray>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ConfigStore;
class ImageProtocol;
class MediaStore;
class QJSEngine;
class QQmlEngine;
class ServiceClient;
class VideoCooldownStore;
class VideoProtocol;

// The video workbench ("视频生成") behind its page: the records with paging and selection, the
// draft (prompt and the picture, video and audio references), submitting with the cooldown,
// retrying, reusing, deleting, previews and saving. It lives as long as the program, so poll
// loops go on when the page is left. Created by the shell before QML loads.
class VideoWorkbench : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordsChanged)
    Q_PROPERTY(QVariantList pageRecords READ pageRecords NOTIFY recordsChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY recordsChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY recordsChanged)
    Q_PROPERTY(QString activeRecordId READ activeRecordId NOTIFY recordsChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY recordsChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QVariantList references READ images NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList videoReferences READ videos NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList audioReferences READ audios NOTIFY referencesChanged)
    Q_PROPERTY(int imageLimit READ imageLimit NOTIFY referencesChanged)
    Q_PROPERTY(int videoLimit READ videoLimit NOTIFY referencesChanged)
    Q_PROPERTY(int audioLimit READ audioLimit NOTIFY referencesChanged)
    /// The page's parameter choices: durations (without -1), the first four ratios
    /// [{value, label}] and the resolutions.
    Q_PROPERTY(QVariantList durations READ durations NOTIFY referencesChanged)
    Q_PROPERTY(QVariantList ratios READ ratios NOTIFY referencesChanged)
    Q_PROPERTY(QStringList resolutions READ resolutions NOTIFY referencesChanged)
    Q_PROPERTY(QString currentRatio READ currentRatio NOTIFY referencesChanged)
    Q_PROPERTY(QString currentResolution READ currentResolution NOTIFY referencesChanged)
    Q_PROPERTY(int currentSeconds READ currentSeconds NOTIFY referencesChanged)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY runningChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY runningChanged)

public:
    // Taken from WorkbenchRecords instead of being a number of its own, so that paging here cannot
    // drift from the record helpers.
    static constexpr int kPageSize = WorkbenchRecords::kPageSize;
    // Both limits are in milliseconds, so this is 2 s and the next one 15 s.
    static constexpr qint64 kMinClipMs = 2000;
    static constexpr qint64 kMaxClipMs = 15000;
    // Has the same value as kMaxClipMs but is a separate constant: changing one does not move the
    // other.
    static constexpr qint64 kAudioTotalMs = 15000;

    // `client` and `clock` are held by reference and the stores by plain pointer, so they must
    // outlive this object. `database` has no member here.
    VideoWorkbench(Database *database, MediaStore *media, ServiceClient &client,
                   ConfigStore *config, VideoCooldownStore *cooldown,
                   Clock &clock = Clock::system(), QObject *parent = nullptr);
    // Must be defined where ImageProtocol and VideoProtocol are complete types: they are only
    // forward declared above, and unique_ptr cannot delete an incomplete type.
    ~VideoWorkbench() override;

    static VideoWorkbench *instance();
    // The constructor needs arguments QML cannot supply, so the engine obtains the singleton
    // through this factory function.
    static VideoWorkbench *create(QQmlEngine *, QJSEngine *);

    int recordCount() const { return int(m_records.size()); }
    QVariantList pageRecords() const;
    int page() const { return m_page; }
    void setPage(int page);
    int pageCount() const;
    QString activeRecordId() const { return m_activeRecordId; }
    QStringList selection() const { return m_selection; }
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);
    // The index is the `kind` of the reference methods. The conversion builds a new list, so
    // changes QML makes to the value it got do not reach m_lists.
    QVariantList images() const { return m_lists[0].toVariantList(); }
    QVariantList videos() const { return m_lists[1].toVariantList(); }
    QVariantList audios() const { return m_lists[2].toVariantList(); }
    int imageLimit() const;
    int videoLimit() const;
    int audioLimit() const;
    QVariantList durations() const;
    QVariantList ratios() const;
    QStringList resolutions() const;
    QString currentRatio() const;
    QString currentResolution() const;
    int currentSeconds() const;
    int runningCount() const;
    bool submitting() const { return m_runs->isSubmitting(); }
    // Returns a reference to an object owned here; callers must not keep it beyond the workbench's
    // life. The same goes for runs().
    GenerationLogStore &logs() { return *m_logs; }
    VideoRunController &runs() { return *m_runs; }

    /// The request configuration for model `model` from `config`.
    static AiConfig requestConfig(AiConfig config, const QString &model);

    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void submit();
    /// 0: not now (a message was shown); 1: ask to confirm; 2: reused only (model withdrawn).
    Q_INVOKABLE int prepareRetry(const QString &id);
    // Meant for after prepareRetry has answered 1 and the user has confirmed; 0 and 2 leave
    // nothing to start.
    Q_INVOKABLE void retry(const QString &id);
    Q_INVOKABLE void reuse(const QString &id);
    Q_INVOKABLE void select(const QString &id);
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void deleteSelection();
    Q_INVOKABLE QVariantMap record(const QString &id) const;
    Q_INVOKABLE QString modelDisplayName(const QString &reference, const QString &fallback) const;

    Q_INVOKABLE void addReferenceFiles(const QList<QUrl> &files);
    Q_INVOKABLE void readClipboard();
    Q_INVOKABLE void importAsset(const QVariantMap &item);
    /// `kind` 0 pictures, 1 videos, 2 audio.
    Q_INVOKABLE void moveReference(int kind, int index, int delta);
    Q_INVOKABLE void removeReference(int kind, int index);
    Q_INVOKABLE void addReferenceToAssets(int kind, int index);
    Q_INVOKABLE void addVideoToAssets(const QString &id);
    Q_INVOKABLE void copyTaskId(const QString &id);

    /// The task id (else the record id), sanitised, with ".mp4".
    Q_INVOKABLE QString downloadFileName(const QString &id) const;
    /// Saves the record's video into the save folder, or to `path` when given.
    Q_INVOKABLE void saveVideo(const QString &id, const QString &path = {});

signals:
    // Covers the records, the page, the active record and the selection together, so a change to
    // just one of them needs this signal too.
    void recordsChanged();
    void promptChanged();
    // Also the notify signal of the limits, the parameter choices and the current ratio,
    // resolution and seconds. A change to any of these has to emit it, even when no reference was
    // touched.
    void referencesChanged();
    void runningChanged();
    // Belongs to no property: this and saved() report events, so a listener that is not connected
    // at that moment misses them.
    void creditNeeded();
    void saved(const QString &id, bool ok);

private:
    void startSubmission(const QString &prompt, const QJsonObject &references,
                         const AiConfig &config, const QString &model);
    void scheduleDraft();
    void changed();
    QJsonObject findRecord(const QString &id) const;
    // `dropped` and `overTotal` are shared pointers because the outcome is reported through
    // `done`: the list and flag can then outlive the caller's stack frame.
    void appendMedia(QList<std::pair<QByteArray, QString>> files, int kind,
                     const std::shared_ptr<QStringList> &dropped,
                     const std::shared_ptr<bool> &overTotal, const std::function<void()> &done);
    QString pageModel() const;

    // Plain pointers and references are borrowed, the unique_ptr members below are owned.
    MediaStore *m_media;
    ConfigStore *m_config;
    VideoCooldownStore *m_cooldown;
    Clock &m_clock;
    ServiceClient &m_client;
    std::unique_ptr<ImageProtocol> m_images;
    std::unique_ptr<VideoProtocol> m_video;
    std::unique_ptr<GenerationLogStore> m_logs;
    // Keep this after the protocols and the logs: members are destroyed from the bottom up, so the
    // controller goes first while those still exist.
    std::unique_ptr<VideoRunController> m_runs;
    QList<QJsonObject> m_records;
    // Slot 0 holds pictures, 1 videos and 2 audio.
    QJsonArray m_lists[3];
    QString m_prompt;
    QString m_activeRecordId;
    QStringList m_selection;
    // Counted from zero, so the first page is 0.
    int m_page = 0;
    bool m_draftLoaded = false;
};
