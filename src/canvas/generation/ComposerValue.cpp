/*
 * Converts between the composer's stored string and a list of text runs and chips, and finds the
 * "@" query at the caret. parse() and write() both take the connected node ids and drop chips
 * outside that set, so a removed connection disappears on either path. Text runs that touch are
 * merged while parsing.
 */
#include "ComposerValue.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression &tokenPattern() {
    // The id is everything up to the next "]", and may be empty. The pattern is built once and
    // shared by later calls.
    static const QRegularExpression pattern(QStringLiteral(R"(@\[node:([^\]]*)\])"));
    return pattern;
}

void appendText(QList<ComposerValue::Segment> &segments, const QString &text) {
    if (text.isEmpty())
        return;
    // Extends the previous run when no chip lies between: "a@[node:x]b" with x unknown becomes the
    // single run "ab".
    if (!segments.isEmpty() && !segments.last().chip)
        segments.last().text += text;
    else
        segments.append({false, text, {}});
}

QString cleanText(QString text) {
    text.remove(QChar(0xFEFF));
    // Pairs go first. If lone carriage returns were replaced before them, "\r\n" would turn into
    // two line feeds.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar(u'\r'), QChar(u'\n'));
    text.replace(QChar(0x2029), QChar(u'\n'));
    text.replace(QChar(0x2028), QChar(u'\n'));
    return text;
}

} // namespace

namespace ComposerValue {

QList<Segment> parse(const QString &value, const QSet<QString> &inputIds) {
    QList<Segment> segments;
    qsizetype copied = 0;
    auto tokens = tokenPattern().globalMatch(value);
    while (tokens.hasNext()) {
        const QRegularExpressionMatch token = tokens.next();
        appendText(segments, value.mid(copied, token.capturedStart() - copied));
        // Moved past the token before its id is checked, so an unknown token is skipped and not
        // copied as text.
        copied = token.capturedEnd();
        const QString id = token.captured(1);
        if (inputIds.contains(id))
            segments.append({true, {}, id});
    }
    appendText(segments, value.mid(copied));
    return segments;
}

QString write(const QList<Segment> &segments, const QSet<QString> &inputIds) {
    QString value;
    for (const Segment &segment : segments) {
        if (!segment.chip)
            value += cleanText(segment.text);
        else if (inputIds.contains(segment.nodeId))
            value += QStringLiteral("@[node:%1]").arg(segment.nodeId);
    }
    return value;
}

std::optional<Query> queryAt(const QString &text, int caret) {
    if (caret < 0 || caret > text.size())
        return std::nullopt;
    // Walks back from the caret to the nearest "@". For "hi @ab" with the caret at 6 this gives
    // start 3 and text "ab".
    for (int i = caret - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('@'))
            return Query{i, text.mid(i + 1, caret - i - 1)};
        // U+FFFC is the character Qt text documents use for an embedded object, so a query does
        // not reach across one.
        if (c.isSpace() || c == QChar(0xFFFC))
            return std::nullopt;
    }
    return std::nullopt;
}

bool matches(const QStringList &fields, const QString &query) {
    // An empty query matches everything, so a bare "@" filters nothing out.
    return fields.join(QLatin1Char(' ')).contains(query, Qt::CaseInsensitive);
}

} // namespace ComposerValue
