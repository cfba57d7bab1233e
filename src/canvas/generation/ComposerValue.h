#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The composer's stored value: text with each chip written as "@[node:<id>]".
namespace ComposerValue {

struct Segment {
    /// A chip for `nodeId`, else a run of text.
    bool chip = false;
    QString text;
    QString nodeId;

    bool operator==(const Segment &) const = default;
};

/// The value's text runs and chips; chips whose node is not in `inputIds` are left out (the
/// text around them joins up).
QList<Segment> parse(const QString &value, const QSet<QString> &inputIds);
/// The value of `segments`: zero-width no-break spaces and chips whose node is not in
/// `inputIds` are dropped, line breaks become line feeds.
QString write(const QList<Segment> &segments, const QSet<QString> &inputIds);

// The "@" query the caret is in.
struct Query {
    /// Position of the "@".
    int start = 0;
    /// The characters typed after it.
    QString text;
};

/// The query when the text before `caret` ends with "@" and characters other than white space
/// and "@"; none otherwise.
std::optional<Query> queryAt(const QString &text, int caret);
/// True when `query` occurs, ignoring case, in `fields` joined by spaces.
bool matches(const QStringList &fields, const QString &query);

} // namespace ComposerValue
