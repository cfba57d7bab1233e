/*
 * Derives labels for the reference pictures, videos and audios and works with "@" mentions of them
 * in a text. entries() builds the labels anew from the three lists on each call, and mentioned()
 * searches the text for them. The menu check and the insertion are static and depend on their
 * arguments alone.
 */
#include "MentionPrompt.h"

QVariantList MentionPrompt::entries() const {
    QVariantList out;
    const std::pair<const QVariantList *, QString> kinds[] = {{&m_images, QStringLiteral("image")},
                                                              {&m_videos, QStringLiteral("video")},
                                                              {&m_audios, QStringLiteral("audio")}};
    for (const auto &[list, kind] : kinds) {
        // Restarts for each kind: two images and a video give image_1, image_2 and video_1. Labels
        // follow position, so removing the first image turns image_2 into image_1.
        int n = 0;
        for (const QVariant &item : *list) {
            const QVariantMap reference = item.toMap();
            const QString url = reference.value(QStringLiteral("dataUrl")).toString().isEmpty()
                                    ? reference.value(QStringLiteral("url")).toString()
                                    : reference.value(QStringLiteral("dataUrl")).toString();
            out.append(
                QVariantMap{{QStringLiteral("kind"), kind},
                            {QStringLiteral("label"), kind + QStringLiteral("_%1").arg(++n)},
                            {QStringLiteral("name"), reference.value(QStringLiteral("name"))},
                            {QStringLiteral("url"), url}});
        }
    }
    return out;
}

QVariantList MentionPrompt::mentioned(const QString &text) const {
    QVariantList out;
    for (const QVariant &entry : entries()) {
        const QString mention =
            QLatin1Char('@') + entry.toMap().value(QStringLiteral("label")).toString();
        // "@image_1" must not count as mentioned inside "@image_12".
        for (qsizetype at = text.indexOf(mention); at >= 0; at = text.indexOf(mention, at + 1)) {
            const qsizetype end = at + mention.size();
            if (end >= text.size() || !text.at(end).isDigit()) {
                out.append(entry);
                break;
            }
        }
    }
    return out;
}

// The caret must stand behind the "@". Nothing typed yet keeps the menu open; any whitespace
// closes it.
bool MentionPrompt::menuStaysOpen(const QString &text, int at, int caret) {
    if (at < 0 || at >= text.size() || caret <= at || caret > text.size() ||
        text.at(at) != QLatin1Char('@'))
        return false;
    const QString typed = text.mid(at + 1, caret - at - 1);
    for (const QChar c : typed)
        if (c.isSpace())
            return false;
    return true;
}

QVariantMap MentionPrompt::insert(const QString &text, int from, int to, const QString &label) {
    // A reversed range shrinks to a plain insertion at `from`. Replacing [2, 5) in "a @im b" with
    // image_1 gives "a @image_1 b" and caret 10.
    from = std::clamp(from, 0, int(text.size()));
    to = std::clamp(to, from, int(text.size()));
    const QString mention = QLatin1Char('@') + label;
    return {{QStringLiteral("text"), text.left(from) + mention + text.mid(to)},
            {QStringLiteral("caret"), from + int(mention.size())}};
}
