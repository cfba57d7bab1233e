#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
struct CanvasNode;

Q_MOC_INCLUDE("CanvasEditor.h")
// The generation settings a node carries (mode, model, picture and video parameters), read
// for the parameter panels and written back as undoable edits of that one node.
class NodeParameters : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// Bumped on every change of the board, so bindings that read a node through the
    /// invokables below follow it.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    explicit NodeParameters(QObject *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    int revision() const { return m_revision; }

    /// The node field a panel field is stored in ("videoSeconds" → "seconds").
    static QString nodeField(const QString &panelField);
    /// `node` with the panel field set: `count` as a whole number of at least 1, a `size` on
    /// an empty picture or video node also reshaping it. Unknown or empty values change nothing.
    static CanvasNode withParameter(CanvasNode node, const QString &panelField,
                                    const QString &value);
    /// The panel's configuration: `config` with the node's own values laid over it, under the
    /// panel's field names.
    static QVariantMap overlay(const QVariantMap &config, const CanvasNode &node);

    /// Writes one panel field into the node (one undo step).
    Q_INVOKABLE void setParameter(const QString &nodeId, const QString &panelField,
                                  const QString &value);
    /// "image", "text" or "video"; a change of mode drops the node's model.
    Q_INVOKABLE void setMode(const QString &nodeId, const QString &mode);
    Q_INVOKABLE void setModel(const QString &nodeId, const QString &reference);
    /// overlay() for the node of `nodeId` (`config` alone when there is none).
    Q_INVOKABLE QVariantMap panelConfig(const QString &nodeId, const QVariantMap &config) const;
    /// The text a run sends: the composer text, else the prompt.
    Q_INVOKABLE QString promptText(const QString &nodeId) const;

signals:
    void editorChanged();
    void revisionChanged();

private:
    const CanvasNode *node(const QString &id) const;

    QPointer<CanvasEditor> m_editor;
    QMetaObject::Connection m_changes;
    int m_revision = 0;
};
