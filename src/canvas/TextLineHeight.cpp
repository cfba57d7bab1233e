/*
 * Keeps one fixed line height on the blocks of a text edit's document. Both setters end in
 * apply(), which does nothing until there is a document and a height above zero, so target and
 * height may be set in either order. The document's block count signal leads to apply() again,
 * because new blocks may lack the height.
 */
#include "TextLineHeight.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

void TextLineHeight::setTarget(QQuickItem *target) {
    if (m_target == target)
        return;
    disconnect(m_changes);
    m_target = target;
    const auto *handle =
        target ? target->property("textDocument").value<QQuickTextDocument *>() : nullptr;
    m_document = handle ? handle->textDocument() : nullptr;
    if (m_document)
        m_changes =
            connect(m_document, &QTextDocument::blockCountChanged, this, &TextLineHeight::apply);
    apply();
    emit targetChanged();
}

void TextLineHeight::setLineHeight(double lineHeight) {
    if (m_lineHeight == lineHeight)
        return;
    m_lineHeight = lineHeight;
    apply();
    emit lineHeightChanged();
}

void TextLineHeight::apply() {
    if (!m_document || !(m_lineHeight > 0) || m_applying)
        return;
    m_applying = true;
    QTextBlockFormat format;
    format.setLineHeight(m_lineHeight, QTextBlockFormat::FixedHeight);
    QTextCursor cursor(m_document);
    // Joining the previous edit block lets one undo take back the format together with the edit
    // before it.
    cursor.joinPreviousEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.mergeBlockFormat(format);
    cursor.endEditBlock();
    m_applying = false;
}
