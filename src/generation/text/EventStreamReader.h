#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <functional>

// Reads a chat-completion answer streamed as server-sent events: decodes UTF-8 across pieces,
// cuts events at empty lines (LF or CR LF, in any mix), joins each event's "data:" lines and
// collects the content deltas. Pieces may split anywhere, even inside a character.
class EventStreamReader {
public:
    /// Called with the whole text so far after every event that adds text.
    std::function<void(const QString &text)> onText;

    /// Handles every event completed by `chunk`.
    void feed(const QByteArray &chunk);
    /// The body has ended: the rest of the buffer, when not blank, is the last event.
    void finish();

    QString text() const { return m_text; }
    /// The message of the first error event, unsanitised; empty when there was none.
    QString error() const { return m_error; }

private:
    void handleEvent(const QString &event);

    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
    QString m_text;
    QString m_error;
};
