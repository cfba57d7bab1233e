#pragma once

#include "CanvasDocument.h"

#include <QJsonArray>
#include <QList>
#include <QObject>

class Clock;
class ClockTimer;

// Undo and redo for one working copy. Every change of the document's content (its own edits,
// generation results, tool output) restarts a 180 ms timer; when it runs out the content is one
// step. Snapshots share the document's lists, so 50 steps cost 50 sets of reference counts.
// A node drag is recorded once, after its release; applying a snapshot is never recorded.
class CanvasHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int RecordDelayMs = 180;
    /// Snapshots kept on the undo stack.
    static constexpr int Depth = 50;

    explicit CanvasHistory(CanvasDocument *document, QObject *parent = nullptr);

    /// Where the record timer comes from (tests move time by hand).
    void setClock(Clock &clock);

    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
    /// A snapshot is being applied; flags settle on the next turn of the event loop.
    bool applying() const { return m_applying; }
    bool recordPending() const;

    /// A board was opened: both stacks empty, the document's content is the current snapshot.
    void reset();
    /// Records a change still waiting for its timer, so that undo takes it back too.
    void flush();
    void undo();
    void redo();
    /// The media keys of every snapshot and the current one, as {storageKey} objects: the
    /// cleanup pass keeps them so that undo can bring deleted media back.
    QJsonArray storageRoots() const;

signals:
    void availabilityChanged();
    /// A snapshot replaced the content; the editor drops its selection and menus.
    void applied();

private:
    void onEdited();
    void record();
    void apply(const CanvasContent &snapshot);
    void setFlags(bool canUndo, bool canRedo);

    CanvasDocument *m_document;
    ClockTimer *m_timer = nullptr;
    QList<CanvasContent> m_past;
    QList<CanvasContent> m_future;
    CanvasContent m_current;
    bool m_applying = false;
    quint64 m_generation = 0;
    bool m_canUndo = false;
    bool m_canRedo = false;
};
