#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
class MediaStore;

Q_MOC_INCLUDE("CanvasEditor.h")
// Which image tool dialog is open, and for which picture node. One tool is open at a time;
// opening another tool or node replaces it. The host closes the tool when its node leaves the
// board or loses its picture, when the board is cleared or another board opens, on Escape, and
// when the editor goes away. While a tool is open it reads the picture's natural size for the
// dialog's size lines.
class ImageToolHost : public QObject {
    Q_OBJECT
    QML_ELEMENT

    /// The editor whose picture nodes the tools work on.
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)
    /// "crop", "split", "upscale", "superResolve", "maskEdit", "angle", or "" when closed.
    Q_PROPERTY(QString tool READ tool NOTIFY openedChanged)
    /// The node the open tool works on ("" when closed).
    Q_PROPERTY(QString nodeId READ nodeId NOTIFY openedChanged)
    /// The node picture's display address.
    Q_PROPERTY(QString pictureUrl READ pictureUrl NOTIFY openedChanged)
    /// The picture's natural size once read (0 x 0 before, and when it cannot be read).
    Q_PROPERTY(QSize naturalSize READ naturalSize NOTIFY naturalSizeChanged)
    /// The natural size is still being read.
    Q_PROPERTY(bool sizeReading READ sizeReading NOTIFY naturalSizeChanged)

public:
    static const QStringList &tools();

    /// Works on the program's media store.
    explicit ImageToolHost(QObject *parent = nullptr);
    ImageToolHost(CanvasEditor *editor, MediaStore *media, QObject *parent = nullptr);
    ~ImageToolHost() override;

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);
    MediaStore *media() const { return m_media; }
    QString tool() const { return m_tool; }
    QString nodeId() const { return m_nodeId; }
    QString pictureUrl() const { return m_pictureUrl; }
    QSize naturalSize() const { return m_naturalSize; }
    bool sizeReading() const { return m_sizeReading; }

    /// Opens `tool` for an image node that holds a picture; false (and nothing changes) for any
    /// other node or an unknown tool.
    Q_INVOKABLE bool open(const QString &tool, const QString &nodeId);
    Q_INVOKABLE void close();

signals:
    void editorChanged();
    void openedChanged();
    void naturalSizeChanged();

private:
    void followNode();
    void readNaturalSize();

    QPointer<CanvasEditor> m_editor;
    MediaStore *m_media;
    QList<QMetaObject::Connection> m_editorConnections;
    QString m_tool;
    QString m_nodeId;
    QString m_pictureUrl;
    QSize m_naturalSize;
    bool m_sizeReading = false;
    /// Tells an answer of an earlier opening from the current one.
    quint64 m_opening = 0;
};
