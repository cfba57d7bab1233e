#pragma once

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

class CanvasDocument;
class GraphIndex;

// A text node edited in place: the text is written a short pause after its last change, at the
// latest `maxWaitMs` after the first unwritten change while typing goes on, and at once when
// editing ends.
class InlineTextSession : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// The text node being edited in place ("" for none).
    Q_PROPERTY(QString nodeId READ nodeId NOTIFY nodeIdChanged)

public:
    static constexpr int DefaultMaxWaitMs = 500;

    InlineTextSession(CanvasDocument *document, const GraphIndex *index, int writeDelayMs,
                      QObject *parent = nullptr, int maxWaitMs = DefaultMaxWaitMs);
    ~InlineTextSession() override;

    QString nodeId() const { return m_nodeId; }
    bool editing() const { return !m_nodeId.isEmpty(); }

    /// Starts editing a text node; returns false for anything else.
    bool begin(const QString &id);
    /// Each change of the edited text.
    void edit(const QString &text);
    /// Writes the latest text at once and ends editing.
    void end();
    /// Writes a text still waiting for its pause.
    void flush();
    /// The node left the board: editing ends without a write.
    void drop();

signals:
    void nodeIdChanged();

private:
    void write();

    CanvasDocument *m_document;
    const GraphIndex *m_index;
    QString m_nodeId;
    QString m_text;
    QTimer m_timer;
    // Started by the first unwritten change, so steady typing still reaches the board.
    QTimer m_deadline;
};
