#pragma once

#include "GenerationLogs.h"
#include "ImageRunController.h"

#include <QJsonArray>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class ConfigStore;
class ImageProtocol;
class MediaStore;
class QJSEngine;
class QQmlEngine;
class ServiceClient;

// The image workbench ("图片生成") behind its page: the records of "今日记录" with paging, the
// draft (prompt and reference pictures), submitting, retrying, reusing, deleting and saving
// results. It lives as long as the program, so the runs it starts go on when the page is left.
// Created by the shell before QML loads.
class ImageWorkbench : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QVariantList records READ records NOTIFY recordsChanged)
    Q_PROPERTY(int recordCount READ recordCount NOTIFY recordsChanged)
    Q_PROPERTY(QVariantList pageRecords READ pageRecords NOTIFY recordsChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY recordsChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY recordsChanged)
    Q_PROPERTY(QString prompt READ prompt WRITE setPrompt NOTIFY promptChanged)
    Q_PROPERTY(QVariantList references READ references NOTIFY referencesChanged)
    Q_PROPERTY(int referenceLimit READ referenceLimit NOTIFY referencesChanged)
    Q_PROPERTY(int runningCount READ runningCount NOTIFY runningChanged)
    Q_PROPERTY(QString activeRecordId READ activeRecordId NOTIFY recordsChanged)

public:
    static constexpr int kPageSize = WorkbenchRecords::kPageSize;
    static constexpr int kPromptLimit = 5000;
    static constexpr int kDefaultReferenceLimit = 9;

    ImageWorkbench(Database *database, MediaStore *media, ServiceClient &client,
                   ConfigStore *config, Clock &clock = Clock::system(), QObject *parent = nullptr);
    ~ImageWorkbench() override;

    static ImageWorkbench *instance();
    static ImageWorkbench *create(QQmlEngine *, QJSEngine *);

    QVariantList records() const;
    int recordCount() const { return int(m_records.size()); }
    QVariantList pageRecords() const;
    int page() const { return m_page; }
    void setPage(int page);
    int pageCount() const;
    QString prompt() const { return m_prompt; }
    void setPrompt(const QString &prompt);
    QVariantList references() const { return m_references.toVariantList(); }
    int referenceLimit() const;
    int runningCount() const { return m_runs->runningCount(); }
    QString activeRecordId() const { return m_activeRecordId; }
    GenerationLogStore &logs() { return *m_logs; }
    ImageRunController &runs() { return *m_runs; }

    /// Loads the records and the draft, and resumes records left "生成中".
    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void submit();
    /// True when the record can be retried now; the page then asks for confirmation.
    Q_INVOKABLE bool canRetry(const QString &id);
    Q_INVOKABLE void retry(const QString &id);
    Q_INVOKABLE void reuse(const QString &id);
    Q_INVOKABLE void removeRecord(const QString &id);
    Q_INVOKABLE QVariantMap record(const QString &id) const;
    /// The name a model reference is shown under, or `fallback`.
    Q_INVOKABLE QString modelDisplayName(const QString &reference, const QString &fallback) const;

    Q_INVOKABLE void addReferenceFiles(const QList<QUrl> &files);
    Q_INVOKABLE void readClipboard();
    Q_INVOKABLE void importAsset(const QVariantMap &item);
    Q_INVOKABLE void moveReference(int index, int delta);
    Q_INVOKABLE void removeReference(int index);
    Q_INVOKABLE void addReferenceToAssets(int index);

    /// "<safe id>-<position from 1>.png".
    Q_INVOKABLE QString downloadFileName(const QString &id, int index) const;
    /// Saves a result picture into the configured save folder, or to `path` when given (the
    /// page asks for one with the save dialog when no folder is configured). `done(ok)`
    /// follows as saved().
    Q_INVOKABLE void savePicture(const QString &id, int index, const QString &path = {});

    /// The file `fileName` in `folder` (trailing separators removed), joined by "\" when the
    /// folder path holds one.
    static QString savePathIn(const QString &folder, const QString &fileName);

signals:
    void recordsChanged();
    void promptChanged();
    void referencesChanged();
    void runningChanged();
    /// Too few credits: the page opens the credit dialog.
    void creditNeeded();
    /// The result of savePicture.
    void saved(const QString &id, int index, bool ok);

private:
    void startSubmission(const QString &prompt, const QJsonArray &references, const QString &count,
                         const QString &successText);
    void scheduleDraft();
    void appendPictures(QList<std::pair<QByteArray, QString>> pictures, int added,
                        const std::function<void(int)> &done);
    QJsonObject findRecord(const QString &id) const;
    int freePlaces() const;

    Database *m_database;
    MediaStore *m_media;
    ConfigStore *m_config;
    Clock &m_clock;
    std::unique_ptr<ImageProtocol> m_protocol;
    std::unique_ptr<GenerationLogStore> m_logs;
    std::unique_ptr<ImageRunController> m_runs;
    ServiceClient &m_client;
    QList<QJsonObject> m_records;
    QJsonArray m_references;
    QString m_prompt;
    QString m_activeRecordId;
    int m_page = 0;
    bool m_draftLoaded = false;
};
