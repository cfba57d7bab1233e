#pragma once

#include "Result.h"
#include "RunRegistry.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

struct AiConfig;
class CanvasEditor;
class CanvasGenerationTaskStore;
class Clock;
class ConfigStore;
class ImageProtocol;
class MediaStore;
class ServiceClient;
class TextProtocol;
class VideoCooldownStore;
class VideoProtocol;
struct VideoTask;
struct CanvasNode;
Q_MOC_INCLUDE("CanvasEditor.h")

// Runs generations from the board of one editor: pictures, videos and texts from a node and
// the material wired into it, retry of a failed node, stop, text-to-image, and the recovery of
// results that a closed program left with the service. Results are written into the working
// copy by node id through the document's edit calls, so they are undo steps like the user's own
// and edits made during a run are kept. Every write first checks that the editor still shows
// the board the run started on; opening another board or losing the editor cancels its runs.
class CanvasGeneration : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    Q_PROPERTY(QStringList runningNodeIds READ runningNodeIds NOTIFY runningChanged)

public:
    /// What runs talk to; null members turn off what needs them.
    struct Services {
        ServiceClient *client = nullptr;
        MediaStore *media = nullptr;
        ConfigStore *config = nullptr;
        VideoCooldownStore *cooldown = nullptr;
        CanvasGenerationTaskStore *tasks = nullptr;
        Clock *clock = nullptr;
    };

    /// Uses the program's services.
    explicit CanvasGeneration(QObject *parent = nullptr);
    CanvasGeneration(const Services &services, QObject *parent = nullptr);
    ~CanvasGeneration() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);

    /// Runs node `nodeId` in `mode` ("image", "video" or "text") with the typed `prompt`.
    Q_INVOKABLE void runNodeGeneration(const QString &nodeId, const QString &mode,
                                       const QString &prompt);
    /// Runs a failed or finished node again from its recorded parameters or its upstream
    /// configuration node.
    Q_INVOKABLE void retryNodeGeneration(const QString &nodeId);
    /// Asks for confirmation (stopConfirmationRequested) before stopping.
    Q_INVOKABLE void requestStop(const QString &nodeId);
    /// Stops every request of the run shown on `nodeId`; what arrived stays.
    Q_INVOKABLE void stopNodeGeneration(const QString &nodeId);
    /// "生图" on a text node: a configuration node fed by it.
    Q_INVOKABLE void textToImage(const QString &nodeId);
    /// "AI 修改" of the local-edit tool: repaints the transparent area of `maskPng` (a PNG of
    /// the picture's size) as `text` asks, into a new node. False when nothing started (no
    /// picture, or no model: the AI configuration dialog opens).
    Q_INVOKABLE bool runLocalEdit(const QString &nodeId, const QString &text,
                                  const QByteArray &maskPng);
    /// "AI 生成" of the multi-angle tool: a new view of the picture into a new node.
    Q_INVOKABLE bool runMultiAngle(const QString &nodeId, int horizontal, int pitch,
                                   double distance, bool wide);
    Q_INVOKABLE bool isRunning(const QString &nodeId) const;
    Q_INVOKABLE int videoCooldownRemainingMs() const;
    QStringList runningNodeIds() const;

    const RunRegistry &registry() const { return m_registry; }
    /// Milliseconds between writes of a streamed text (about one frame).
    static constexpr int kStreamWriteMs = 16;

signals:
    void editorChanged();
    void runningChanged();
    /// Ticks every second while the video cooldown runs.
    void cooldownChanged();
    /// The page shows the "停止生成？" confirmation and calls stopNodeGeneration on "停止".
    void stopConfirmationRequested(const QString &nodeId);

private:
    struct Run;
    using RunPtr = std::shared_ptr<Run>;

    /// A copy of the node `nodeId` of the shown board, or nothing.
    std::optional<CanvasNode> shownNode(const QString &nodeId) const;
    RunPtr beginRun(const QString &nodeId, const QString &origin, const QString &kind,
                    const QString &title, int total);
    void runImage(const RunPtr &run);
    void requestPicture(const RunPtr &run, const QString &target);
    void pictureEnded(const RunPtr &run, const QString &target, const QString &failure);
    void runVideo(const RunPtr &run);
    void runText(const RunPtr &run);
    void askText(const RunPtr &run, const QString &target, bool stream);
    void textEnded(const RunPtr &run);
    void retryImage(const RunPtr &run);
    struct PictureEdit;
    bool startPictureEdit(const PictureEdit &edit);
    void pictureEditFailed(const RunPtr &run, const PictureEdit &edit, const QString &message);
    void retryVideo(const RunPtr &run);
    void storePicture(const RunPtr &run, const QString &address,
                      const std::function<void(Result<QJsonObject>)> &done);
    void failRun(const RunPtr &run, const QString &message);
    void endRun(const RunPtr &run);
    bool owns(const RunPtr &run) const;
    void cancelAll();
    void boardChanged();
    void recoverInterrupted();
    void recoverVideo(const QString &projectId, quint64 epoch, const QString &id,
                      const VideoTask &task, qint64 until);
    void giveUpRecovery(const QString &projectId, const QString &id);
    /// A configuration node whose run was recovered shows it as finished.
    void settleRecoveredSource(const QString &projectId, const QString &id);

    bool sameBoard(const QString &projectId) const;
    bool updateNode(const QString &projectId, const QString &id,
                    const std::function<void(CanvasNode &)> &edit);
    void scheduleStreamWrite(const QString &projectId, const QString &nodeId, const QString &text);
    void writeStreamed();
    int referenceLimit(const AiConfig &config) const;

    Services m_services;
    QPointer<CanvasEditor> m_editor;
    QString m_projectId;
    std::unique_ptr<ImageProtocol> m_images;
    std::unique_ptr<VideoProtocol> m_videos;
    std::unique_ptr<TextProtocol> m_texts;
    RunRegistry m_registry;
    // Running node → the run that shows its busy look and owns its task.
    QHash<QString, quint64> m_owners;
    QHash<quint64, std::shared_ptr<Run>> m_runs;
    quint64 m_nextRun = 1;
    // Counts the boards shown, so that a recovery of an earlier showing stops.
    quint64 m_boardEpoch = 0;
    QTimer m_cooldownTicker;
    // Streamed texts waiting for the next write, by node id.
    struct StreamedText {
        QString projectId;
        QString text;
    };
    QHash<QString, StreamedText> m_streamed;
    QTimer m_streamTimer;
    QList<QMetaObject::Connection> m_editorConnections;
};
