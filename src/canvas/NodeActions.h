#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class AssetStore;
class CanvasEditor;
class MediaStore;
struct CanvasNode;

Q_MOC_INCLUDE("CanvasEditor.h")
// The node toolbar's own actions on one node of the editor's board: saving to the asset
// library, downloading, copying the prompt, the font size, the free-aspect switch and what the
// information dialog shows. Results are toasts; a download hands its bytes to the page, which
// writes them through the host.
class NodeActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    static constexpr int MinFontSize = 10;
    static constexpr int MaxFontSize = 32;
    static constexpr int DefaultFontSize = 14;

    /// Works on the program's asset and media stores.
    explicit NodeActions(QObject *parent = nullptr);
    NodeActions(CanvasEditor *editor, AssetStore *assets, MediaStore *media,
                QObject *parent = nullptr);
    ~NodeActions() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);

    /// "加入我的素材": one asset record, then "已加入我的素材".
    Q_INVOKABLE void saveToAssets(const QString &id);
    /// The address the node shows its media from.
    Q_INVOKABLE QString mediaAddress(const QString &id) const;
    /// "canvas-<type>-<id>.<extension>".
    Q_INVOKABLE QString downloadFileName(const QString &id) const;
    /// Saves the node's media as the file `path` and says how it went; emits downloadFinished
    /// once the file is written.
    Q_INVOKABLE void download(const QString &id, const QString &path);
    /// The trimmed prompt onto the system clipboard.
    Q_INVOKABLE void copyPrompt(const QString &id);
    /// fontSize ± 2, kept within 10–32 (from 14 when unset).
    Q_INVOKABLE void stepFontSize(const QString &id, int direction);
    /// Free aspect on, or off again with the height following the picture's ratio.
    Q_INVOKABLE void toggleFreeResize(const QString &id);
    /// The information dialog's rows and JSON text; empty for a node that is gone.
    Q_INVOKABLE QVariantList infoRows(const QString &id) const;
    Q_INVOKABLE QString infoJson(const QString &id) const;
    Q_INVOKABLE QString infoError(const QString &id) const;

    /// The font size a step leads to.
    static int steppedFontSize(double current, int direction);
    /// The node with the free-aspect switch flipped.
    static CanvasNode withFreeResizeToggled(CanvasNode node);

signals:
    void editorChanged();
    void downloadFinished(const QString &path);

private:
    const CanvasNode *node(const QString &id) const;
    void replaceNode(const CanvasNode &node);

    QPointer<CanvasEditor> m_editor;
    AssetStore *m_assets;
    MediaStore *m_media;
};
