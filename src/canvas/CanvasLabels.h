/*
 * Gives QML read-only access to the canvas texts and turns shortcut strings into something to show
 * on the running platform. The getters copy constants from CanvasTexts and the object keeps no
 * state of its own. Since the properties are CONSTANT, QML bindings receive no change signal, so a
 * text that varied at run time would not update in an open view. The two shortcut functions pass
 * their argument to EditorShortcuts together with the current platform.
 */
#pragma once

#include "CanvasTexts.h"
#include "EditorShortcuts.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The labels of the canvas that several views show (and the record values views compare with),
// handed to QML from the one place the module keeps its texts.
class CanvasLabels : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString info READ info CONSTANT)
    Q_PROPERTY(QString deleteAction READ deleteAction CONSTANT)
    Q_PROPERTY(QString deleteSelected READ deleteSelected CONSTANT)
    Q_PROPERTY(QString kindPicture READ kindPicture CONSTANT)
    Q_PROPERTY(QString pictureGeneration READ pictureGeneration CONSTANT)
    Q_PROPERTY(QString importBoardAction READ importBoardAction CONSTANT)
    Q_PROPERTY(QString size READ size CONSTANT)
    Q_PROPERTY(QString shortcuts READ shortcuts CONSTANT)
    Q_PROPERTY(QString undo READ undo CONSTANT)
    Q_PROPERTY(QString play READ play CONSTANT)
    Q_PROPERTY(QString playbackPosition READ playbackPosition CONSTANT)
    Q_PROPERTY(QString kindText READ kindText CONSTANT)
    Q_PROPERTY(QString textGeneration READ textGeneration CONSTANT)
    Q_PROPERTY(QString newBoard READ newBoard CONSTANT)
    Q_PROPERTY(QString pause READ pause CONSTANT)
    Q_PROPERTY(QString more READ more CONSTANT)
    Q_PROPERTY(QString makePicture READ makePicture CONSTANT)
    Q_PROPERTY(QString kindConfig READ kindConfig CONSTANT)
    Q_PROPERTY(QString makePictureFromText READ makePictureFromText CONSTANT)
    Q_PROPERTY(QString boardName READ boardName CONSTANT)
    Q_PROPERTY(QString emptyPictureNode READ emptyPictureNode CONSTANT)
    Q_PROPERTY(QString kindVideo READ kindVideo CONSTANT)
    Q_PROPERTY(QString videoGeneration READ videoGeneration CONSTANT)
    Q_PROPERTY(QString configureQuickTools READ configureQuickTools CONSTANT)
    Q_PROPERTY(QString redo READ redo CONSTANT)
    Q_PROPERTY(QString retry READ retry CONSTANT)
    Q_PROPERTY(QString kindAudio READ kindAudio CONSTANT)
    Q_PROPERTY(QString resetView READ resetView CONSTANT)
    Q_PROPERTY(QString fitAll READ fitAll CONSTANT)
    Q_PROPERTY(QString fitSelection READ fitSelection CONSTANT)

public:
    using QObject::QObject;

    // A label needs both parts: this getter and a Q_PROPERTY line whose READ name matches it. With
    // the getter alone the class still compiles, but QML finds no such property and reads
    // undefined.
    QString info() const { return CanvasTexts::Info; }
    // The name has a suffix because delete is a C++ keyword and cannot name a getter.
    QString deleteAction() const { return CanvasTexts::DeleteAction; }
    QString deleteSelected() const { return CanvasTexts::DeleteSelected; }
    QString kindPicture() const { return CanvasTexts::KindPicture; }
    QString pictureGeneration() const { return CanvasTexts::PictureGeneration; }
    QString importBoardAction() const { return CanvasTexts::ImportBoardAction; }
    QString size() const { return CanvasTexts::Size; }
    QString shortcuts() const { return CanvasTexts::Shortcuts; }
    // Only the text for the action. The step itself is CanvasEditor::undo(), and redo, fitAll and
    // fitSelection below likewise share their names with editor functions without calling them.
    QString undo() const { return CanvasTexts::Undo; }
    QString play() const { return CanvasTexts::Play; }
    QString playbackPosition() const { return CanvasTexts::PlaybackPosition; }
    QString kindText() const { return CanvasTexts::KindText; }
    QString textGeneration() const { return CanvasTexts::TextGeneration; }
    QString newBoard() const { return CanvasTexts::NewBoard; }
    QString pause() const { return CanvasTexts::Pause; }
    QString more() const { return CanvasTexts::More; }
    QString makePicture() const { return CanvasTexts::MakePicture; }
    QString kindConfig() const { return CanvasTexts::KindConfig; }
    QString makePictureFromText() const { return CanvasTexts::MakePictureFromText; }
    QString boardName() const { return CanvasTexts::BoardName; }
    QString emptyPictureNode() const { return CanvasTexts::EmptyPictureNode; }
    QString kindVideo() const { return CanvasTexts::KindVideo; }
    QString videoGeneration() const { return CanvasTexts::VideoGeneration; }
    QString configureQuickTools() const { return CanvasTexts::ConfigureQuickTools; }
    QString redo() const { return CanvasTexts::Redo; }
    QString retry() const { return CanvasTexts::Retry; }
    QString kindAudio() const { return CanvasTexts::KindAudio; }
    QString resetView() const { return CanvasTexts::ResetView; }
    QString fitAll() const { return CanvasTexts::FitAll; }
    QString fitSelection() const { return CanvasTexts::FitSelection; }

    /// The caps of a shortcut ("Mod+Shift+Z") for this platform: Ctrl, or ⌘ on macOS.
    Q_INVOKABLE QStringList keyCaps(const QString &shortcut) const {
        // The result is a list, so a view can draw each cap as an element of its own. As a
        // function with an argument this is evaluated per call, and a binding on it runs again
        // when the shortcut passed in changes, not through a signal of this class.
        return EditorShortcuts::keyCaps(shortcut, EditorShortcuts::currentPlatform());
    }
    /// A shortcut ("Mod+Shift+Z|Mod+Y") as one hint for menus and tooltips on this platform.
    Q_INVOKABLE QString keyHint(const QString &shortcut) const {
        // Takes the whole string, alternatives separated by "|" included, and returns a single
        // text, where keyCaps() returns separate pieces. The platform is looked up here so that
        // QML does not have to know it.
        return EditorShortcuts::keyHint(shortcut, EditorShortcuts::currentPlatform());
    }
};
