/*
 * Turns a node's prompt and its connected inputs into the text and media lists of one request.
 * assemble() picks one of two paths: the composer path uses only inputs mentioned by a token, the
 * plain path uses all of them. Both keep media in lists by type and set the counts from those
 * lists at the end. The unconnected-label functions work apart from this, on labels typed by hand.
 */
#include "PromptAssembly.h"

#include "CompositionTexts.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace {

const QString TextKind = QStringLiteral("text");
const QString Paragraph = QStringLiteral("\n\n");

const QRegularExpression &tokenPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"(@\[node:([^\]]*)\])"));
    return pattern;
}

bool isBlank(const QString &text) {
    return text.trimmed().isEmpty();
}

void addReference(AssembledPrompt &result, const GenerationInput &input) {
    // Text inputs and unknown types match no branch and add nothing; callers handle text
    // themselves.
    if (input.type == QLatin1String("image"))
        result.referenceImages.append(input.image);
    else if (input.type == QLatin1String("video"))
        result.referenceVideos.append(input.media);
    else if (input.type == QLatin1String("audio"))
        result.referenceAudios.append(input.media);
}

void countReferences(AssembledPrompt &result) {
    result.imageCount = int(result.referenceImages.size());
    result.videoCount = int(result.referenceVideos.size());
    result.audioCount = int(result.referenceAudios.size());
}

AssembledPrompt composerPath(const QList<GenerationInput> &inputs, const QString &text) {
    AssembledPrompt result;
    // Without a token nothing is mentioned, so the text goes out alone and no connected input is
    // attached.
    if (!text.contains(tokenPattern())) {
        result.prompt = text;
        return result;
    }
    // Points into `inputs`, which must stay unchanged while the table is in use. If two inputs
    // share a node id, the later one wins.
    QHash<QString, const GenerationInput *> byId;
    for (const GenerationInput &input : inputs)
        byId.insert(input.nodeId, &input);

    QHash<QString, QString> labels;
    QHash<QString, int> counts;
    QStringList appendix;
    QString body;
    qsizetype copied = 0;
    auto tokens = tokenPattern().globalMatch(text);
    while (tokens.hasNext()) {
        const QRegularExpressionMatch token = tokens.next();
        body += text.mid(copied, token.capturedStart() - copied);
        copied = token.capturedEnd();
        const GenerationInput *input = byId.value(token.captured(1));
        // The token is already behind `copied`, so an unknown id vanishes from the prompt and
        // takes no number.
        if (!input)
            continue;
        QString label = labels.value(input->nodeId);
        // Only the first mention numbers the input and attaches it. Mentioning pictures p, q, p
        // gives numbers 1, 2, 1 and the list p, q, so a label's number matches the picture's place
        // in its list.
        if (label.isEmpty()) {
            // A new type starts at 0 in `counts`, so its first label gets number 1; each type is
            // counted on its own.
            label = CanvasInputs::labelFor(input->type, ++counts[input->type]);
            labels.insert(input->nodeId, label);
            if (input->type == TextKind)
                appendix.append(QStringLiteral("【%1】\n%2").arg(label, input->text));
            else
                addReference(result, *input);
        }
        // A text's brackets repeat its heading in the appendix, which ties the mention to the full
        // text there.
        body += input->type == TextKind ? QStringLiteral("【%1】").arg(label) : label;
    }
    body += text.mid(copied);
    // The body is trimmed only when an appendix follows, so the gap between them is exactly one
    // blank line.
    result.prompt =
        appendix.isEmpty() ? body : body.trimmed() + Paragraph + appendix.join(Paragraph);
    result.textCount = int(appendix.size());
    countReferences(result);
    return result;
}

AssembledPrompt plainPath(const QList<GenerationInput> &inputs, const QString &text) {
    AssembledPrompt result;
    QStringList texts;
    for (const GenerationInput &input : inputs) {
        if (input.type == TextKind)
            texts.append(input.text);
        else
            addReference(result, input);
    }
    // Texts follow in input order: prompt "P" with texts "a" and "b" gives three paragraphs, P, a
    // and b.
    result.prompt = texts.isEmpty() ? text : text + Paragraph + texts.join(Paragraph);
    result.textCount = int(texts.size());
    countReferences(result);
    return result;
}

} // namespace

namespace PromptAssembly {

QString tokenFor(const QString &nodeId) {
    return QStringLiteral("@[node:%1]").arg(nodeId);
}

AssembledPrompt assemble(const CanvasNode &node, const QList<GenerationInput> &inputs,
                         const QString &promptText) {
    // The stored composer value only chooses the path; the text that gets parsed is `promptText`.
    if (node.is(NodeKind::Config) && !isBlank(node.text(ComposerField)))
        return composerPath(inputs, promptText);
    return plainPath(inputs, promptText);
}

QStringList unconnectedLabels(const QString &promptText, const QList<MentionReference> &refs) {
    static const QRegularExpression typed(QStringLiteral(R"(@(\p{L}+_\d+))"));
    QSet<QString> known;
    // Labels are compared without "@", since references may come with or without it.
    for (const MentionReference &ref : refs)
        known.insert(ref.label.startsWith(QLatin1Char('@')) ? ref.label.mid(1) : ref.label);
    QStringList labels;
    auto matches = typed.globalMatch(promptText);
    while (matches.hasNext()) {
        const QString name = matches.next().captured(1);
        const QString label = QLatin1Char('@') + name;
        // With "@a_1" known, "@a_1 @b_2 @b_2" yields just "@b_2".
        if (!known.contains(name) && !labels.contains(label))
            labels.append(label);
    }
    return labels;
}

QString unconnectedWarning(const QStringList &labels) {
    // An empty list still gives a whole sentence, so check for labels before showing it.
    return CompositionTexts::UnconnectedPrefix + labels.join(CompositionTexts::LabelSeparator) +
           CompositionTexts::UnconnectedSuffix;
}

} // namespace PromptAssembly
