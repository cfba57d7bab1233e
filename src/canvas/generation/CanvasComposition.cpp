/*
 * Answers what the composition views ask about a node's inputs, labels and badges, and turns a
 * composer's value into an editable document and back. Nothing about the board is cached: queries
 * read the editor's document and badge graph when called, and give empty results without an
 * editor. loadComposer() parses a stored value into segments and inserts them as text or as chip
 * pictures tagged with a node id; composerDocumentValue() walks the same document and rebuilds the
 * segments from those tags. setEditor() ties the editor's change signals to this object's own,
 * which tell the views to read again.
 */
#include "CanvasComposition.h"

#include "CanvasDocument.h"
#include "CanvasEditor.h"
#include "CanvasInputs.h"
#include "NodeGeometry.h"
#include "PromptAssembly.h"
#include "ReferenceBadges.h"

#include <QBuffer>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// The property of a chip's inline picture that names its node.
constexpr int ChipNodeProperty = QTextFormat::UserProperty + 71;
// Sizes are in logical pixels; chipImage() scales the bitmap by the device pixel ratio.
// ChipTextWidth limits the caption alone, so a picture chip can reach 34 + 160 + 10 = 204 pixels
// in width.
constexpr int ChipHeight = 28;
constexpr int ThumbnailSide = 24;
constexpr int ChipTextWidth = 160;

QVariantMap countersOf(const QList<GenerationInput> &inputs) {
    int text = 0;
    int image = 0;
    int video = 0;
    int audio = 0;
    // A type other than image, video or audio is counted as text.
    for (const GenerationInput &input : inputs) {
        if (input.type == QLatin1String("image"))
            ++image;
        else if (input.type == QLatin1String("video"))
            ++video;
        else if (input.type == QLatin1String("audio"))
            ++audio;
        else
            ++text;
    }
    // The four keys are present even for an empty list, which is what counters() passes when there
    // is no editor.
    return {{QStringLiteral("text"), text},
            {QStringLiteral("image"), image},
            {QStringLiteral("video"), video},
            {QStringLiteral("audio"), audio}};
}

// A picture address the composer can read without the network: a local file or inline data.
QImage readThumbnail(const QString &address) {
    // What follows the first comma is decoded as base64, whatever the part before it declares.
    // Without a comma the result is a null image, for which chipImage() draws a plain square.
    if (address.startsWith(QLatin1String("data:"))) {
        const qsizetype comma = address.indexOf(QLatin1Char(','));
        if (comma < 0)
            return {};
        return QImage::fromData(QByteArray::fromBase64(address.mid(comma + 1).toLatin1()));
    }
    const QUrl url(address);
    if (url.isLocalFile())
        return QImage(url.toLocalFile());
    return {};
}

// PNG keeps the transparent corners of a chip. The picture travels inside the address itself, so
// the text document needs no separate resource for it.
QString dataUrlOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

} // namespace

CanvasComposition::CanvasComposition(QObject *parent)
    : QObject(parent) {}

void CanvasComposition::setEditor(CanvasEditor *editor) {
    if (m_editor == editor)
        return;
    // The old editor's signals must be cut before the new ones are connected, or changes on the
    // board that is no longer shown would still reach the views.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_editor = editor;
    if (editor) {
        ReferenceBadges *badges = editor->badges();
        m_connections = {
            connect(badges, &ReferenceBadges::changed, this,
                    &CanvasComposition::compositionChanged),
            connect(badges, &ReferenceBadges::focusChanged, this,
                    &CanvasComposition::compositionChanged),
            connect(editor->document(), &CanvasDocument::changed, this,
                    [this] {
                        // The counter is not reset when the editor changes, so it keeps rising
                        // across boards. Badge and focus changes do not raise it; they only emit
                        // compositionChanged().
                        ++m_revision;
                        emit revisionChanged();
                    }),
        };
    }
    // Both signals are also sent when the editor becomes null, so that bound views empty
    // themselves.
    emit editorChanged();
    emit compositionChanged();
}

QString CanvasComposition::focusNodeId() const {
    return m_editor ? m_editor->badges()->focusNodeId() : QString();
}

QVariantMap CanvasComposition::counters(const QString &nodeId) const {
    if (!m_editor)
        return countersOf({});
    return countersOf(m_editor->badges()->graph().inputsOf(nodeId));
}

QHash<QString, QString> CanvasComposition::kindLabels(const QString &nodeId) const {
    QHash<QString, QString> labels;
    if (!m_editor)
        return labels;
    QHash<QString, int> counts;
    // Numbers run separately for each type, in the order of the inputs: image, text, image are
    // numbered 1, 1, 2. operator[] starts a new type at 0. inputs() counts in the same way, so a
    // chip and its entry in the suggestion list carry the same label.
    for (const GenerationInput &input : m_editor->badges()->graph().inputsOf(nodeId))
        labels.insert(input.nodeId, CanvasInputs::kindLabelFor(input.type, ++counts[input.type]));
    return labels;
}

QVariantMap CanvasComposition::inputEntry(const QString &inputId, const QString &kindLabel) const {
    // An id that is not on the board gives an empty map, whose fields then read as empty strings
    // in chipImage().
    const CanvasNode *node = m_editor ? m_editor->document()->node(inputId) : nullptr;
    if (!node)
        return {};
    // previewUrl below is the node's content whatever its kind; chipImage() reads it as a picture
    // only when the kind is image.
    const GenerationInput input = CanvasInputs::inputOf(*node);
    return {
        {QStringLiteral("nodeId"), inputId},      {QStringLiteral("kind"), input.type},
        {QStringLiteral("kindLabel"), kindLabel}, {QStringLiteral("title"), node->title},
        {QStringLiteral("text"), input.text},     {QStringLiteral("previewUrl"), node->content()}};
}

QVariantList CanvasComposition::inputs(const QString &nodeId) const {
    QVariantList entries;
    if (!m_editor)
        return entries;
    QHash<QString, int> counts;
    for (const GenerationInput &input : m_editor->badges()->graph().inputsOf(nodeId))
        entries.append(
            inputEntry(input.nodeId, CanvasInputs::kindLabelFor(input.type, ++counts[input.type])));
    return entries;
}

QVariantList CanvasComposition::mentionReferences(const QString &nodeId) const {
    QVariantList entries;
    if (!m_editor)
        return entries;
    for (const MentionReference &ref : m_editor->badges()->graph().mentionReferences(nodeId))
        entries.append(ref.toVariant());
    return entries;
}

QString CanvasComposition::badgeLabel(const QString &nodeId) const {
    return m_editor ? m_editor->badges()->badgeOf(nodeId).label : QString();
}

bool CanvasComposition::badgeActive(const QString &nodeId) const {
    return m_editor && m_editor->badges()->badgeOf(nodeId).active;
}

bool CanvasComposition::canGenerate(const QString &nodeId) const {
    const CanvasNode *node = m_editor ? m_editor->document()->node(nodeId) : nullptr;
    if (!node)
        return false;
    const QString composer = node->text(PromptAssembly::ComposerField);
    // Composer text of blanks alone counts as unset and falls back to the prompt. A node with
    // neither can still generate if it has an input.
    const QString text = composer.trimmed().isEmpty() ? node->prompt() : composer;
    return !text.trimmed().isEmpty() || !m_editor->badges()->graph().inputIds(nodeId).isEmpty();
}

QSet<QString> CanvasComposition::inputIdSet(const QString &nodeId) const {
    QSet<QString> ids;
    if (m_editor) {
        for (const QString &id : m_editor->badges()->graph().inputIds(nodeId))
            ids.insert(id);
    }
    return ids;
}

QVariantList CanvasComposition::composerSegments(const QString &nodeId,
                                                 const QString &value) const {
    const QHash<QString, QString> labels = kindLabels(nodeId);
    // The keys of the label table serve as the set of valid ids, so an id that parse() is told to
    // accept also has a label to look up.
    const QSet<QString> ids(labels.keyBegin(), labels.keyEnd());
    QVariantList segments;
    for (const ComposerValue::Segment &segment : ComposerValue::parse(value, ids)) {
        // A text segment holds only its text and the chip flag; a chip segment gets the full entry
        // of its input.
        QVariantMap entry = segment.chip ? inputEntry(segment.nodeId, labels.value(segment.nodeId))
                                         : QVariantMap{{QStringLiteral("text"), segment.text}};
        entry.insert(QStringLiteral("chip"), segment.chip);
        segments.append(entry);
    }
    return segments;
}

QString CanvasComposition::composerValue(const QString &nodeId,
                                         const QVariantList &segments) const {
    QList<ComposerValue::Segment> parts;
    for (const QVariant &item : segments) {
        const QVariantMap map = item.toMap();
        // The values follow the member order of Segment: chip flag, text, node id. Keys missing
        // from the map become false or an empty string.
        parts.append({map.value(QStringLiteral("chip")).toBool(),
                      map.value(QStringLiteral("text")).toString(),
                      map.value(QStringLiteral("nodeId")).toString()});
    }
    return ComposerValue::write(parts, inputIdSet(nodeId));
}

QVariantMap CanvasComposition::suggestionQuery(const QString &text, int caret) const {
    const std::optional<ComposerValue::Query> query = ComposerValue::queryAt(text, caret);
    // A start of -1 goes with open = false, so a caller must test open before using it as a
    // position.
    return {{QStringLiteral("open"), query.has_value()},
            {QStringLiteral("start"), query ? query->start : -1},
            {QStringLiteral("query"), query ? query->text : QString()}};
}

QVariantList CanvasComposition::suggestions(const QString &nodeId, const QString &query) const {
    QVariantList matching;
    // Filtering happens after numbering, so the second picture keeps the number 2 even when the
    // query hides the first.
    for (const QVariant &item : inputs(nodeId)) {
        const QVariantMap entry = item.toMap();
        if (ComposerValue::matches({entry.value(QStringLiteral("kindLabel")).toString(),
                                    entry.value(QStringLiteral("title")).toString(),
                                    entry.value(QStringLiteral("text")).toString()},
                                   query))
            matching.append(entry);
    }
    return matching;
}

QVariantList CanvasComposition::filterReferences(const QVariantList &references,
                                                 const QString &query) const {
    QVariantList matching;
    for (const QVariant &item : references) {
        const QVariantMap ref = item.toMap();
        // A reference without an active field counts as active.
        if (!ref.value(QStringLiteral("active"), true).toBool())
            continue;
        if (ComposerValue::matches({ref.value(QStringLiteral("label")).toString(),
                                    ref.value(QStringLiteral("title")).toString(),
                                    ref.value(QStringLiteral("kind")).toString(),
                                    ref.value(QStringLiteral("text")).toString()},
                                   query))
            matching.append(ref);
    }
    return matching;
}

void CanvasComposition::setNodeText(const QString &nodeId, const QString &field,
                                    const QString &value) {
    const CanvasNode *node = m_editor ? m_editor->document()->node(nodeId) : nullptr;
    // An unchanged value stops here, which keeps it from going through updateNode() as an edit of
    // the board.
    if (!node || field.isEmpty() || node->text(field) == value)
        return;
    m_editor->document()->updateNode(
        nodeId, [&](CanvasNode &edited) { edited.setMetadataField(field, value); });
}

QString CanvasComposition::nodeText(const QString &nodeId, const QString &field) const {
    const CanvasNode *node = m_editor ? m_editor->document()->node(nodeId) : nullptr;
    return node ? node->text(field) : QString();
}

QString CanvasComposition::nodeType(const QString &nodeId) const {
    const CanvasNode *node = m_editor ? m_editor->document()->node(nodeId) : nullptr;
    return node ? node->type.text() : QString();
}

QRectF CanvasComposition::nodeBox(const QString &nodeId) const {
    const CanvasNode *node = m_editor ? m_editor->document()->node(nodeId) : nullptr;
    return node ? NodeGeometry::rect(*node) : QRectF();
}

QImage CanvasComposition::chipImage(const QString &inputId, const QString &kindLabel,
                                    const QVariantMap &style) {
    const QVariantMap entry = inputEntry(inputId, kindLabel);
    const bool picture = entry.value(QStringLiteral("kind")).toString() == QLatin1String("image");
    // A missing ratio reads as 0 and is raised to 1. The font size defaults to 13 when absent and
    // is held at 10 or more.
    const double ratio = std::max(1.0, style.value(QStringLiteral("devicePixelRatio")).toDouble());
    QFont font(style.value(QStringLiteral("fontFamily")).toString());
    font.setPixelSize(std::max(10, style.value(QStringLiteral("pixelSize"), 13).toInt()));
    const QFontMetrics metrics(font);
    // simplified() folds line breaks and runs of blanks into single spaces, because a chip has one
    // line.
    const QString detail = entry.value(QStringLiteral("text")).toString().simplified();
    const QString title = entry.value(QStringLiteral("title")).toString();
    QString caption = kindLabel;
    // Chips other than pictures show the input's text, or its title when there is no text. A
    // picture chip shows only its label beside the thumbnail.
    if (!picture) {
        const QString shown = detail.isEmpty() ? title : detail;
        if (!shown.isEmpty())
            caption += QStringLiteral(" · ") + shown;
    }
    // The caption is shortened before the chip's width is measured from it, so the width follows
    // what is actually drawn.
    caption = metrics.elidedText(caption, Qt::ElideRight, ChipTextWidth);
    const int textStart = picture ? 4 + ThumbnailSide + 6 : 10;
    const int width = textStart + metrics.horizontalAdvance(caption) + 10;

    // The bitmap is allocated in device pixels while the painter goes on working in logical ones:
    // a chip 100 wide at ratio 2 is a 200 x 56 image.
    QImage image(QSize(width, ChipHeight) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(QColor(style.value(QStringLiteral("chipBorder")).toString()));
    painter.setBrush(QColor(style.value(QStringLiteral("chip")).toString()));
    // The half-pixel inset centres the one-pixel border on the pixel grid; drawn from 0 it would
    // be cut at the image edge.
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1, ChipHeight - 1), 7, 7);
    if (picture) {
        const QRectF box(4, (ChipHeight - ThumbnailSide) / 2.0, ThumbnailSide, ThumbnailSide);
        const QImage thumbnail =
            readThumbnail(entry.value(QStringLiteral("previewUrl")).toString());
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        // The clip applies to the thumbnail only. Without the matching restore() the caption would
        // be clipped to the same small box.
        painter.save();
        painter.setClipPath(clip);
        if (!thumbnail.isNull()) {
            // Scaling by expansion fills the square and leaves a surplus on one axis, which the
            // source rectangle crops evenly. At ratio 2 the square is 48 device pixels: a 100 x 50
            // picture becomes 96 x 48, and the crop starts at x = (96 - 48) / 2 = 24.
            const QImage scaled =
                thumbnail.scaled(QSize(ThumbnailSide, ThumbnailSide) * ratio,
                                 Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            const QRectF source((scaled.width() - box.width() * ratio) / 2,
                                (scaled.height() - box.height() * ratio) / 2, box.width() * ratio,
                                box.height() * ratio);
            painter.drawImage(box, scaled, source);
        } else {
            painter.fillRect(box, QColor(style.value(QStringLiteral("chipBorder")).toString()));
        }
        painter.restore();
    }
    painter.setFont(font);
    painter.setPen(QColor(style.value(QStringLiteral("chipText")).toString()));
    painter.drawText(QRectF(textStart, 0, width - textStart, ChipHeight),
                     Qt::AlignVCenter | Qt::AlignLeft, caption);
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

void CanvasComposition::insertChipAt(QTextCursor &cursor, const QString &inputId,
                                     const QString &kindLabel, const QVariantMap &style) {
    const QImage image = chipImage(inputId, kindLabel, style);
    QTextImageFormat format;
    format.setName(dataUrlOf(image));
    // PNG data does not carry the ratio, so the logical size is set here; without it a chip drawn
    // at ratio 2 would be laid out twice as large.
    format.setWidth(image.width() / image.devicePixelRatio());
    format.setHeight(image.height() / image.devicePixelRatio());
    format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    // This property is the only link from the picture back to its node. composerDocumentValue()
    // and chipAt() depend on it.
    format.setProperty(ChipNodeProperty, inputId);
    format.setToolTip(kindLabel);
    cursor.insertImage(format);
}

void CanvasComposition::loadComposer(QQuickTextDocument *document, const QString &nodeId,
                                     const QString &value, const QVariantMap &style) {
    if (!document)
        return;
    QTextDocument *text = document->textDocument();
    const QHash<QString, QString> labels = kindLabels(nodeId);
    const QSet<QString> ids(labels.keyBegin(), labels.keyEnd());
    text->clear();
    QTextCursor cursor(text);
    for (const ComposerValue::Segment &segment : ComposerValue::parse(value, ids)) {
        if (segment.chip) {
            insertChipAt(cursor, segment.nodeId, labels.value(segment.nodeId), style);
        } else {
            // The explicit empty format keeps text after a chip from taking over properties of the
            // chip's format, such as the node id.
            cursor.insertText(segment.text, QTextCharFormat());
        }
    }
}

QString CanvasComposition::composerDocumentValue(QQuickTextDocument *document,
                                                 const QString &nodeId) const {
    if (!document)
        return {};
    QList<ComposerValue::Segment> segments;
    const QTextDocument *text = document->textDocument();
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next()) {
        // A line break in the value became a new block on loading, so each block after the first
        // puts one back.
        if (block != text->begin())
            segments.append({false, QStringLiteral("\n"), {}});
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QString id = format.property(ChipNodeProperty).toString();
            // Both tests are needed: an image without a node id is not a chip and goes down the
            // text path.
            if (format.isImageFormat() && !id.isEmpty()) {
                // Neighbouring chips with the same format form one fragment with one character for
                // each chip, so two equal chips in a row arrive as a fragment of length 2 and must
                // give two segments.
                for (qsizetype i = 0; i < fragment.length(); ++i)
                    segments.append({true, {}, id});
            } else {
                segments.append({false, fragment.text(), {}});
            }
        }
    }
    return ComposerValue::write(segments, inputIdSet(nodeId));
}

QString CanvasComposition::composerPlainText(QQuickTextDocument *document) const {
    if (!document)
        return {};
    QStringList blocks;
    const QTextDocument *text = document->textDocument();
    // A block boundary takes one position in the document and the joining newline takes one in the
    // string, so an index found in this text can be passed to insertChip() or chipAt() unchanged.
    for (QTextBlock block = text->begin(); block.isValid(); block = block.next())
        blocks.append(block.text());
    return blocks.join(QLatin1Char('\n'));
}

int CanvasComposition::insertChip(QQuickTextDocument *document, const QString &nodeId, int from,
                                  int to, const QString &inputId, const QVariantMap &style) {
    if (!document)
        return from;
    QTextDocument *text = document->textDocument();
    const QHash<QString, QString> labels = kindLabels(nodeId);
    // An id that is not an input of the node leaves the document untouched and the caret at the
    // end of the range.
    if (!labels.contains(inputId))
        return to;
    QTextCursor cursor(text);
    // characterCount() includes the closing paragraph separator, so the last valid position is one
    // less: "ab" counts 3 and allows 0 to 2, and an empty document allows only 0.
    cursor.setPosition(std::clamp(from, 0, text->characterCount() - 1));
    cursor.setPosition(std::clamp(to, 0, text->characterCount() - 1), QTextCursor::KeepAnchor);
    // The edit block makes the removal, the chip and the space a single undo step.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertChipAt(cursor, inputId, labels.value(inputId), style);
    cursor.insertText(QStringLiteral(" "), QTextCharFormat());
    cursor.endEditBlock();
    // A chip takes one position and the space another: replacing [3, 5) returns 5.
    return cursor.position();
}

QString CanvasComposition::chipAt(QQuickTextDocument *document, int position) const {
    if (!document)
        return {};
    const QTextDocument *text = document->textDocument();
    // The last character is the closing paragraph separator, which cannot be a chip.
    if (position < 0 || position >= text->characterCount() - 1)
        return {};
    QTextCursor cursor(const_cast<QTextDocument *>(text));
    // charFormat() describes the character before the cursor, so the cursor goes one past the
    // position asked about. The const_cast is there because QTextCursor takes a mutable document;
    // this cursor only reads.
    cursor.setPosition(position + 1);
    const QTextCharFormat format = cursor.charFormat();
    return format.isImageFormat() ? format.property(ChipNodeProperty).toString() : QString();
}
