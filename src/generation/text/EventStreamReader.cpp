/*
 * Reassembles a streamed chat answer from chunks that may be cut anywhere. feed buffers decoded
 * text and hands over each event once its blank line has arrived; finish handles a last event that
 * has none, so it belongs after the final chunk. handleEvent then either keeps an error or appends
 * text to the running total and reports it.
 */
#include "EventStreamReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QRegularExpression &eventSeparator() {
    static const QRegularExpression separator(QStringLiteral("\\r?\\n\\r?\\n"));
    return separator;
}

} // namespace

void EventStreamReader::feed(const QByteArray &chunk) {
    m_buffer += m_decoder.decode(chunk);
    QRegularExpressionMatch match;
    // One chunk may complete several events or none; an incomplete tail, even half a separator,
    // stays in the buffer for the next call.
    while ((match = eventSeparator().match(m_buffer)).hasMatch()) {
        const QString event = m_buffer.left(match.capturedStart());
        m_buffer.remove(0, match.capturedEnd());
        handleEvent(event);
    }
}

void EventStreamReader::finish() {
    m_buffer += m_decoder.decode(QByteArray());
    // Emptying the buffer keeps a repeated finish from handling the same event twice.
    const QString rest = std::exchange(m_buffer, QString());
    if (!rest.trimmed().isEmpty())
        handleEvent(rest);
}

void EventStreamReader::handleEvent(const QString &event) {
    QStringList data;
    for (QString line : event.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Other lines, such as "event:" or "id:", carry nothing used here.
        if (!line.startsWith(QLatin1String("data:")))
            continue;
        QString value = line.mid(5);
        if (value.startsWith(QLatin1Char(' ')))
            value.remove(0, 1);
        data.append(value);
    }
    // An event may spread its JSON over several data lines, so they are joined before parsing.
    const QString payload = data.join(QLatin1Char('\n')).trimmed();
    if (payload.isEmpty() || payload == QLatin1String("[DONE]"))
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(payload.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    QString error = object.value(QLatin1String("msg")).toString();
    if (error.isEmpty())
        error = object.value(QLatin1String("error"))
                    .toObject()
                    .value(QLatin1String("message"))
                    .toString();
    if (!error.isEmpty()) {
        // The first error is kept; later ones do not overwrite it.
        if (m_error.isEmpty())
            m_error = error;
        return;
    }
    // Missing levels, including an empty choices array, fall through to an empty string and the
    // event is ignored.
    const QString content = object.value(QLatin1String("choices"))
                                .toArray()
                                .at(0)
                                .toObject()
                                .value(QLatin1String("delta"))
                                .toObject()
                                .value(QLatin1String("content"))
                                .toString();
    if (content.isEmpty())
        return;
    m_text += content;
    // The listener gets the whole text so far: pieces "Hel" and "lo" report "Hel", then "Hello".
    if (onText)
        onText(m_text);
}
