#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;

// Hands every key pressed in the editor's window to the editor first, wherever the focus is
// (after a popup closes it rests on the window itself). The editor leaves the keys of fields,
// editable areas, no-zoom elements and popups alone; shortcuts it takes go no further.
class EditorKeyFilter : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit EditorKeyFilter(QQuickItem *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);

signals:
    void editorChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    QPointer<CanvasEditor> m_editor;
    QPointer<QQuickWindow> m_window;
};
