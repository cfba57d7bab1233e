#pragma once

#include <QMatrix4x4>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

class CanvasEditor;
class ConfigStore;
Q_MOC_INCLUDE("CanvasEditor.h")

// The texts the local-edit and multi-angle dialogs show and send, and the reverse-prompt
// setup: a text node with the fixed instruction and a text configuration node fed by it and
// by the picture, ready for the user to start.
class ImageToolActions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(CanvasEditor *editor READ editor WRITE setEditor NOTIFY editorChanged)

public:
    explicit ImageToolActions(QObject *parent = nullptr);
    /// Reads the text model from `config` (the program's store when null).
    ImageToolActions(ConfigStore *config, QObject *parent = nullptr);

    CanvasEditor *editor() const { return m_editor; }
    void setEditor(CanvasEditor *editor);

    /// "反推提示词" on an image node; false (with a warning) when it holds no picture.
    Q_INVOKABLE bool reversePrompt(const QString &nodeId);

    /// "AI 多角度：…" for the given angles, distance and lens.
    Q_INVOKABLE static QString angleDescription(int horizontal, int pitch, double distance,
                                                bool wide);
    /// What the service is asked for a multi-angle view described by `description`.
    Q_INVOKABLE static QString anglePrompt(const QString &description);
    /// The preview's scale: 1.08 − 0.035 · distance (− 0.08 wide), within [0.72, 1.08].
    Q_INVOKABLE static double angleScale(double distance, bool wide);
    /// The preview's transform for an item of `width` × `height`, about its centre: a
    /// perspective of 520 px, a turn of −0.45 · horizontal degrees about the vertical axis, a
    /// tilt of 0.35 · pitch degrees about the horizontal axis, then angleScale().
    Q_INVOKABLE static QMatrix4x4 anglePreview(int horizontal, int pitch, double distance,
                                               bool wide, double width, double height);
    /// The distance as the slider shows it: whole numbers bare, else one decimal.
    Q_INVOKABLE static QString distanceLabel(double distance);
    /// The message that holds a local edit back ("" when it can go).
    Q_INVOKABLE static QString localEditMessage(const QString &text, bool painted);
    /// The prompt of a local edit for the user's request.
    Q_INVOKABLE static QString localEditPrompt(const QString &text);

signals:
    void editorChanged();

private:
    QPointer<CanvasEditor> m_editor;
    ConfigStore *m_config = nullptr;
};
