#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>

class GraphIndex;

// The opening and closing marks of picture groups: a group toggled open or closed carries its
// mark while its members fan out or fold back, and closing members stay drawn until the mark
// runs out. Marks end on the clock the editor hands in.
class GroupMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

public:
    using Clock = std::function<qint64()>;

    GroupMotion(const GraphIndex *index, Clock clock, QObject *parent = nullptr);

    /// Marks a group root that is opening (`opening`) or closing.
    void mark(const QString &rootId, bool opening);
    bool isOpening(const QString &rootId) const { return m_opening.contains(rootId); }
    bool isClosing(const QString &rootId) const { return m_closing.contains(rootId); }
    /// A hidden member of a closing group: still drawn while the group folds.
    bool isClosingMember(const QString &id) const { return m_closingMembers.contains(id); }
    /// Reads the closing members again (the node list changed).
    void followNodes();
    /// Removes the marks that have run out; the mark timer calls it.
    void expire();
    /// Every mark goes (another board opens).
    void reset();

signals:
    /// Marks ran out: the groups are drawn at rest.
    void marksChanged();

private:
    void schedule();

    const GraphIndex *m_index;
    Clock m_clock;
    QHash<QString, qint64> m_opening;
    QHash<QString, qint64> m_closing;
    QSet<QString> m_closingMembers;
    QTimer m_timer;
};
