#pragma once

#include "AssetFileRules.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

class AssetIntake;
class AssetStore;
class ServiceClient;

// The backend of the add and edit dialog: the form, the chosen file and its preview, storing
// one file, adding several files at once, and saving. Toasts tell the outcome; closeRequested
// asks the dialog to close.
class AssetEditorController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// "新增素材" or "编辑素材".
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY editingChanged)
    /// Id of the asset being edited, or "" when adding.
    Q_PROPERTY(QString editingId READ editingId NOTIFY editingChanged)
    /// "image", "video" or "audio"; changing it forgets the chosen file.
    Q_PROPERTY(QString kind READ kind WRITE setKind NOTIFY kindChanged)
    /// [{value, label}]: 图片, 视频, 音频.
    Q_PROPERTY(QVariantList kindOptions READ kindOptions CONSTANT)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY formChanged)
    Q_PROPERTY(QStringList tags READ tags NOTIFY formChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY formChanged)
    Q_PROPERTY(QString note READ note WRITE setNote NOTIFY formChanged)
    /// "图片文件", "视频文件" or "音频文件".
    Q_PROPERTY(QString fileLabel READ fileLabel NOTIFY kindChanged)
    /// "选择图片文件", "选择视频文件" or "选择音频文件".
    Q_PROPERTY(QString chooseButtonText READ chooseButtonText NOTIFY kindChanged)
    /// [{name, extensions}] for the file chooser: the kind's usual files, then every file.
    Q_PROPERTY(QVariantList fileFilters READ fileFilters NOTIFY kindChanged)
    /// True once a file of the current kind is at hand.
    Q_PROPERTY(bool hasFile READ hasFile NOTIFY fileChanged)
    /// The address of the chosen file to preview (picture, video or audio); may be empty.
    Q_PROPERTY(QString previewUrl READ previewUrl NOTIFY fileChanged)
    /// Picture: size in pixels and bytes; video and audio: bytes, else the type; nothing
    /// chosen: "未选择文件".
    Q_PROPERTY(QString statusText READ statusText NOTIFY fileChanged)
    /// The title, or "未命名素材".
    Q_PROPERTY(QString previewTitle READ previewTitle NOTIFY formChanged)
    /// True while a file is stored or uploaded; saving waits for it.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    /// What the running work does ("正在上传…", "正在批量保存 2/5…").
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
    /// Share done of the running upload (0 to 1).
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    /// The hint under the file field about choosing several files.
    Q_PROPERTY(QString batchHint READ batchHint CONSTANT)

public:
    /// Works on the program's asset store and service client.
    explicit AssetEditorController(QObject *parent = nullptr);
    AssetEditorController(AssetStore *store, ServiceClient &client, QObject *parent = nullptr);
    ~AssetEditorController() override;

    QString dialogTitle() const;
    QString editingId() const { return m_editingId; }
    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    static QVariantList kindOptions();
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QStringList tags() const { return m_tags; }
    QString source() const { return m_source; }
    void setSource(const QString &source);
    QString note() const { return m_note; }
    void setNote(const QString &note);
    QString fileLabel() const { return AssetFileRules::fieldLabel(m_kind); }
    QString chooseButtonText() const { return AssetFileRules::chooseButtonText(m_kind); }
    QVariantList fileFilters() const;
    bool hasFile() const { return !m_file.isEmpty(); }
    QString previewUrl() const;
    QString statusText() const;
    QString previewTitle() const;
    bool busy() const { return m_busy; }
    QString busyText() const { return m_busyText; }
    double progress() const { return m_progress; }
    /// The `data` of the chosen file.
    QJsonObject fileData() const { return m_file; }

    /// An empty form: type image, source "手动添加".
    Q_INVOKABLE void startNew();
    /// The form filled from the asset, with its file; text assets cannot be edited here.
    Q_INVOKABLE bool startEdit(const QString &id);
    /// Adds the tags in `text`, split on "," and "，".
    Q_INVOKABLE void addTags(const QString &text);
    Q_INVOKABLE void removeTag(const QString &tag);
    /// One path stores that file for the form; several add one asset per file right away.
    Q_INVOKABLE void chooseFiles(const QStringList &paths);
    /// Adds or updates the asset from the form; closes on success.
    Q_INVOKABLE void save();
    /// Stops running work and forgets the form (the dialog was closed).
    Q_INVOKABLE void cancel();

    static QString batchHint();
    static QString defaultTitle();

signals:
    void editingChanged();
    void kindChanged();
    void formChanged();
    void fileChanged();
    void busyChanged();
    void progressChanged();
    /// The dialog should close: saved, or several files were added.
    void closeRequested();
    /// A batch ended: added and failed counts (also told by a toast).
    void batchFinished(int added, int failed);

private:
    struct Batch;
    void chooseOne(const ChosenFile &file);
    void runBatch(const std::shared_ptr<Batch> &batch);
    void setFile(const QJsonObject &file);
    void setBusy(bool busy, const QString &text = {});
    void setProgress(double progress);
    QJsonObject metadata() const;

    QPointer<AssetStore> m_store;
    std::unique_ptr<AssetIntake> m_intake;
    QString m_editingId;
    QString m_kind;
    QString m_title;
    QStringList m_tags;
    QString m_source;
    QString m_note;
    QJsonObject m_file;
    // A picture this dialog stored but no asset holds yet; pinned so a cleanup pass keeps it.
    QString m_pinnedKey;
    bool m_busy = false;
    QString m_busyText;
    double m_progress = 0;
    // Bumped by cancel() and every new start, so answers of abandoned work are dropped.
    quint64 m_generation = 0;
};
