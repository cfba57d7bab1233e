/*
 * Works out the label shown on a material node, with three lazily filled caches behind const
 * getters. Changes arrive through follow(), which either leaves the caches alone or drops all
 * three and announces it; a new focus drops only the focus labels. badgeOf() refills what is
 * missing and asks the focus labels before the board labels.
 */
#include "ReferenceBadges.h"

#include "CanvasDocument.h"

ReferenceBadges::ReferenceBadges(const CanvasDocument *document, QObject *parent)
    : QObject(parent)
    , m_document(document) {}

void ReferenceBadges::invalidate() {
    m_graph.reset();
    m_boardLabels.reset();
    m_focusLabels.reset();
    emit changed();
}

void ReferenceBadges::reset() {
    invalidate();
}

void ReferenceBadges::follow(const CanvasChange &change) {
    using Kind = CanvasChange::Kind;
    if (change.kind == Kind::Moved)
        return;
    // Without board labels there is nothing to compare the edited nodes with, so even a plain edit
    // then counts as relevant.
    if (change.kind != Kind::Updated || change.linksChanged || !m_boardLabels) {
        invalidate();
        return;
    }
    // A record edited in place matters only when it became or stopped being material.
    for (const QString &id : change.nodeIds) {
        // An id the document no longer knows counts as not material, so it matters only if it
        // still has a label.
        const CanvasNode *node = m_document->node(id);
        const bool material = node && CanvasInputs::isMaterial(*node);
        if (material != m_boardLabels->contains(id)) {
            invalidate();
            return;
        }
    }
}

void ReferenceBadges::setFocusNodeId(const QString &id) {
    if (m_focus == id)
        return;
    m_focus = id;
    // The graph and the board labels do not depend on the focus and stay valid.
    m_focusLabels.reset();
    emit focusChanged();
}

const InputGraph &ReferenceBadges::graph() const {
    if (!m_graph)
        m_graph.emplace(*m_document);
    return *m_graph;
}

ReferenceBadges::Badge ReferenceBadges::badgeOf(const QString &nodeId) const {
    if (!m_boardLabels) {
        QHash<QString, QString> labels;
        QHash<QString, int> counts;
        for (const CanvasNode &node : m_document->nodes()) {
            if (!CanvasInputs::isMaterial(node) || labels.contains(node.id))
                continue;
            const QString kind = CanvasInputs::kindOf(node);
            // Numbers run per kind in document order: the second node of a kind gets 2 even with
            // other kinds in between.
            labels.insert(node.id, CanvasInputs::labelFor(kind, ++counts[kind]));
        }
        m_boardLabels = std::move(labels);
    }
    if (!m_focusLabels) {
        QHash<QString, QString> labels;
        if (!m_focus.isEmpty()) {
            const InputGraph &inputs = graph();
            for (const MentionReference &ref : inputs.mentionReferences(m_focus))
                labels.insert(ref.nodeId, ref.label);
        }
        m_focusLabels = std::move(labels);
    }
    const auto focused = m_focusLabels->constFind(nodeId);
    if (focused != m_focusLabels->constEnd())
        return {*focused, true};
    // A node in neither table gets an empty label.
    return {m_boardLabels->value(nodeId), false};
}
