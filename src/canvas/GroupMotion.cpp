/*
 * Tracks which picture groups are in the middle of opening or closing, each mark stored as the
 * clock time at which it ends. One single-shot timer serves all marks: schedule() aims it at the
 * earliest end, and expire() drops what is due and schedules again. The set of closing members is
 * derived from the marks and the index by followNodes().
 */
#include "GroupMotion.h"

#include "GraphIndex.h"
#include "ImageGroupLayout.h"

#include <limits>

GroupMotion::GroupMotion(const GraphIndex *index, Clock clock, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_clock(std::move(clock)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &GroupMotion::expire);
}

void GroupMotion::mark(const QString &rootId, bool opening) {
    if (opening) {
        // A root carries one mark at a time, so toggling it back midway replaces the running mark.
        m_closing.remove(rootId);
        m_opening.insert(rootId, m_clock() + ImageGroupLayout::OpeningMs);
    } else {
        m_opening.remove(rootId);
        m_closing.insert(rootId, m_clock() + ImageGroupLayout::ClosingMs);
    }
    schedule();
}

void GroupMotion::followNodes() {
    m_closingMembers.clear();
    for (auto it = m_closing.cbegin(); it != m_closing.cend(); ++it) {
        const CanvasNode *root = m_index->node(it.key());
        if (!root)
            continue;
        for (const QString &member : ImageGroupLayout::memberIds(*root)) {
            // Only members the index already hides are taken, so the index must be up to date
            // before this runs.
            if (m_index->isHidden(member))
                m_closingMembers.insert(member);
        }
    }
}

void GroupMotion::expire() {
    const qint64 at = m_clock();
    const auto expire = [at](QHash<QString, qint64> &marks) {
        bool changed = false;
        for (auto it = marks.begin(); it != marks.end();) {
            if (it.value() <= at) {
                it = marks.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
        return changed;
    };
    const bool opened = expire(m_opening);
    const bool closed = expire(m_closing);
    if (opened || closed) {
        followNodes();
        emit marksChanged();
    }
    schedule();
}

void GroupMotion::reset() {
    m_opening.clear();
    m_closing.clear();
    m_closingMembers.clear();
    m_timer.stop();
}

void GroupMotion::schedule() {
    qint64 next = std::numeric_limits<qint64>::max();
    for (qint64 at : std::as_const(m_opening))
        next = std::min(next, at);
    for (qint64 at : std::as_const(m_closing))
        next = std::min(next, at);
    if (next == std::numeric_limits<qint64>::max()) {
        m_timer.stop();
        return;
    }
    // An overdue mark fires at once. A mark 2500 ms away wakes the timer after 1000 ms, finds
    // nothing due and is scheduled again.
    m_timer.start(int(std::clamp<qint64>(next - m_clock(), 0, 1000)));
}
