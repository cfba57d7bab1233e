/*
 * Buffers the text typed into one node and writes it to the document in batches. edit() arms two
 * timers, a pause timer restarted by each change and a deadline that is not, and whichever fires
 * first calls write(). end() writes before it closes the session, while drop() discards what is
 * pending.
 */
#include "InlineTextSession.h"

#include "CanvasDocument.h"
#include "GraphIndex.h"

InlineTextSession::InlineTextSession(CanvasDocument *document, const GraphIndex *index,
                                     int writeDelayMs, QObject *parent, int maxWaitMs)
    : QObject(parent)
    , m_document(document)
    , m_index(index) {
    m_timer.setSingleShot(true);
    m_timer.setInterval(writeDelayMs);
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(maxWaitMs);
    connect(&m_timer, &QTimer::timeout, this, &InlineTextSession::write);
    connect(&m_deadline, &QTimer::timeout, this, &InlineTextSession::write);
}

InlineTextSession::~InlineTextSession() {
    // Pending text is written here, so the document and the index must outlive the session.
    flush();
}

bool InlineTextSession::begin(const QString &id) {
    const CanvasNode *found = m_index->node(id);
    if (!found || !found->is(NodeKind::Text) || m_nodeId == id)
        return false;
    if (editing())
        end();
    m_nodeId = id;
    m_text = found->content();
    emit nodeIdChanged();
    return true;
}

void InlineTextSession::edit(const QString &text) {
    if (!editing())
        return;
    m_text = text;
    m_timer.start();
    if (!m_deadline.isActive())
        m_deadline.start();
}

void InlineTextSession::end() {
    if (!editing())
        return;
    // Must come before the id is cleared, since write() finds its node through it.
    write();
    m_nodeId.clear();
    emit nodeIdChanged();
}

void InlineTextSession::flush() {
    if (m_timer.isActive())
        write();
}

void InlineTextSession::drop() {
    if (!editing())
        return;
    m_timer.stop();
    m_deadline.stop();
    m_nodeId.clear();
    emit nodeIdChanged();
}

void InlineTextSession::write() {
    // Both timers stop together, so the next change starts a fresh deadline. Unchanged text is not
    // written, which spares the document an empty update.
    m_timer.stop();
    m_deadline.stop();
    const CanvasNode *found = m_index->node(m_nodeId);
    if (!found || found->content() == m_text)
        return;
    m_document->updateNode(m_nodeId, [this](CanvasNode &node) { node.setContent(m_text); });
}
