#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
class CanvasStore;

Q_MOC_INCLUDE("CanvasEditor.h")
// The board commands of the editor's title bar: renaming the open board, making a new one and
// deleting the open one. Navigation is left to the page.
class BoardActions : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// The documentation address set at build time (NEXT_PUBLIC_DOC_URL); empty hides "文档".
    Q_PROPERTY(QString docUrl READ docUrl CONSTANT)

public:
    /// Works on the program's canvas store.
    explicit BoardActions(QObject *parent = nullptr);
    BoardActions(CanvasEditor *editor, CanvasStore *store, QObject *parent = nullptr);
    ~BoardActions() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    static QString docUrl();

    /// The trimmed title renames the open board; an empty one keeps the name.
    Q_INVOKABLE void rename(const QString &title);
    /// A new board "云雀工坊 <n>"; returns its id.
    Q_INVOKABLE QString createBoard();
    /// Deletes the open board at once and runs the cleanup pass.
    Q_INVOKABLE void deleteBoard();

signals:
    void editorChanged();

private:
    QPointer<CanvasEditor> m_editor;
    QPointer<CanvasStore> m_store;
};
