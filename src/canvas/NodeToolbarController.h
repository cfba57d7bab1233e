#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
class QuickToolSettings;

Q_MOC_INCLUDE("CanvasEditor.h")
Q_MOC_INCLUDE("QuickToolSettings.h")
// Which node the floating toolbar belongs to and what it shows. Entering a node makes it the
// toolbar node at once; leaving the node or the toolbar hides it 120 ms later unless the pointer
// reaches the toolbar or another node first (or the customisation dialog is open). Without a
// hovered node it rests on the one selected node, so keyboard users reach it too. Hidden while
// a pointer gesture runs. The bar's bottom centre sits 14 pixels above the middle of the node's
// top edge, in canvas-area pixels.
class NodeToolbarController : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// The quick-tool setting (the program's one unless set).
    Q_PROPERTY(QuickToolSettings *settings READ settings WRITE setSettings NOTIFY changed)
    /// The toolbar node ("" for none).
    Q_PROPERTY(QString nodeId READ nodeId NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    /// Items {id, title, label, icon, danger, pressed} in order.
    Q_PROPERTY(QVariantList items READ items NOTIFY changed)
    /// A picture node: the items come from the setting and "更多" follows them.
    Q_PROPERTY(bool customisable READ customisable NOTIFY changed)
    Q_PROPERTY(bool showLabels READ showLabels NOTIFY changed)
    /// The customisation dialog's list: every item a picture node can be given.
    Q_PROPERTY(QVariantList choices READ choices NOTIFY changed)
    Q_PROPERTY(QPointF anchor READ anchor NOTIFY anchorChanged)
    /// The customisation dialog is open: the toolbar stays.
    Q_PROPERTY(bool customising READ customising WRITE setCustomising NOTIFY changed)

public:
    static constexpr int HideDelayMs = 120;
    static constexpr double Gap = 14;

    explicit NodeToolbarController(QObject *parent = nullptr);
    ~NodeToolbarController() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    QuickToolSettings *settings() const { return m_settings; }
    void setSettings(QuickToolSettings *settings);
    QString nodeId() const { return m_nodeId; }
    bool shown() const;
    QVariantList items() const { return m_items; }
    bool customisable() const { return m_customisable; }
    bool showLabels() const;
    QVariantList choices() const { return m_choices; }
    QPointF anchor() const { return m_anchor; }
    bool customising() const { return m_customising; }
    void setCustomising(bool customising);

    /// The pointer entered or left the toolbar.
    Q_INVOKABLE void toolbarEntered();
    Q_INVOKABLE void toolbarLeft();
    /// Hides the toolbar now (Escape, an action that ends the node's toolbar).
    Q_INVOKABLE void dismiss();
    /// Keyboard focus enters the toolbar of `id`: it shows that node and stays there.
    Q_INVOKABLE void showNode(const QString &id);

signals:
    void editorChanged();
    void changed();
    void anchorChanged();
    /// The toolbar left its node for another one or none: the customisation dialog closes.
    void nodeLeft();

private:
    void onHoverChanged();
    /// The node the toolbar rests on without hover: the one selected node, else none.
    QString restingNode() const;
    void setNode(const QString &id);
    void refresh();
    void refreshAnchor();

    QPointer<CanvasEditor> m_editor;
    QPointer<QuickToolSettings> m_settings;
    QString m_nodeId;
    QVariantList m_items;
    QVariantList m_choices;
    bool m_customisable = false;
    QPointF m_anchor;
    bool m_onToolbar = false;
    bool m_customising = false;
    QTimer m_hideTimer;
    QList<QMetaObject::Connection> m_connections;
};
