/*
 * Groups document edits into undo steps and moves snapshots between two stacks around m_current,
 * the last recorded content. An edit starts the timer; its timeout pushes the old m_current onto
 * m_past and empties m_future. Undo and redo first record a waiting edit, then exchange m_current
 * for the top of a stack and write it to the document. reset() sets the baseline, so it has to run
 * once a board's content is in place.
 */
#include "CanvasHistory.h"

#include "BlobCleanup.h"
#include "Clock.h"
#include "StorageKey.h"

#include <QJsonObject>
#include <QSet>

CanvasHistory::CanvasHistory(CanvasDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document) {
    setClock(Clock::system());
    connect(m_document, &CanvasDocument::edited, this, &CanvasHistory::onEdited);
}

void CanvasHistory::setClock(Clock &clock) {
    // Read before the old timer is deleted; a waiting edit starts again with the full delay on the
    // new one.
    const bool pending = recordPending();
    delete m_timer;
    m_timer = clock.createTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &ClockTimer::timeout, this, &CanvasHistory::record);
    if (pending)
        m_timer->start(RecordDelayMs);
}

bool CanvasHistory::recordPending() const {
    return m_timer && m_timer->isActive();
}

void CanvasHistory::reset() {
    m_timer->stop();
    m_past.clear();
    m_future.clear();
    m_current = m_document->content();
    m_applying = false;
    // A call still queued by apply() then finds a different number and leaves the new flags alone.
    ++m_generation;
    setFlags(false, false);
}

void CanvasHistory::onEdited() {
    if (m_applying || m_document->nodeDragActive())
        return;
    if (m_document->content().sameAs(m_current))
        return;
    m_timer->start(RecordDelayMs);
}

void CanvasHistory::flush() {
    if (recordPending())
        record();
}

void CanvasHistory::record() {
    m_timer->stop();
    const CanvasContent present = m_document->content();
    if (present.sameAs(m_current))
        return;
    m_past.append(m_current);
    // With 51 entries the oldest one goes. Undo and redo just move entries between the stacks, so
    // redo() needs no trim.
    if (m_past.size() > Depth)
        m_past.remove(0, m_past.size() - Depth);
    m_future.clear();
    m_current = present;
    setFlags(true, false);
}

void CanvasHistory::undo() {
    flush();
    if (m_past.isEmpty())
        return;
    m_future.append(m_current);
    apply(m_past.takeLast());
}

void CanvasHistory::redo() {
    // A waiting edit recorded here empties m_future, and redo then does nothing.
    flush();
    if (m_future.isEmpty())
        return;
    m_past.append(m_current);
    apply(m_future.takeLast());
}

void CanvasHistory::apply(const CanvasContent &snapshot) {
    m_timer->stop();
    // Has to be set before setContent(), so that onEdited() ignores the change this causes.
    m_applying = true;
    // Current at once, so that a second undo in the same turn steps further back.
    m_current = snapshot;
    m_document->setContent(snapshot);
    emit applied();
    const quint64 generation = ++m_generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            // After two undos in one turn only the second queued call matches, so the flags are
            // set once, from the final stacks.
            if (generation != m_generation)
                return;
            m_applying = false;
            setFlags(!m_past.isEmpty(), !m_future.isEmpty());
        },
        Qt::QueuedConnection);
}

void CanvasHistory::setFlags(bool canUndo, bool canRedo) {
    if (canUndo == m_canUndo && canRedo == m_canRedo)
        return;
    m_canUndo = canUndo;
    m_canRedo = canRedo;
    emit availabilityChanged();
}

QJsonArray CanvasHistory::storageRoots() const {
    QSet<QString> keys;
    // Consecutive snapshots mostly share their lists; each list is read once.
    QSet<const void *> seen;
    const auto collect = [&](const CanvasContent &snapshot) {
        // The address can stand for the list because the snapshots keep their lists alive during
        // the scan.
        if (!seen.contains(snapshot.nodes.constData())) {
            seen.insert(snapshot.nodes.constData());
            for (const CanvasNode &node : snapshot.nodes)
                keys.unite(BlobCleanup::referencedKeys(node.metadata));
        }
        if (!seen.contains(snapshot.chatSessions.constData())) {
            seen.insert(snapshot.chatSessions.constData());
            for (const ChatSession &session : snapshot.chatSessions)
                keys.unite(BlobCleanup::referencedKeys(session.toJson()));
        }
    };
    for (const CanvasContent &snapshot : m_past)
        collect(snapshot);
    for (const CanvasContent &snapshot : m_future)
        collect(snapshot);
    collect(m_current);
    QJsonArray roots;
    for (const QString &key : std::as_const(keys))
        roots.append(QJsonObject{{StorageKey::field, key}});
    return roots;
}
