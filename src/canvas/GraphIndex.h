#pragma once

#include "CanvasRecords.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class CanvasDocument;
struct CanvasChange;

// Who is where on the opened board and who is linked to whom: node id -> place in the node
// list, the hidden group members, each node's neighbours and connections, and the group each
// member belongs to. It follows the working copy's announced changes, redoing only the part a
// change touches: moves, resizes and plain record updates leave it as it is, appended nodes and
// connections are added, and the selection never touches it.
class GraphIndex : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

public:
    /// A member's group: its root and the member's place in the root's list.
    struct Membership {
        QString rootId;
        int index = 0;
    };

    explicit GraphIndex(const CanvasDocument *document, QObject *parent = nullptr);

    /// Brings the index up to date with one change of the working copy.
    void follow(const CanvasChange &change);
    /// Reads the whole board again.
    void rebuild();

    /// The node with this id (the first of two sharing it), or null.
    const CanvasNode *node(const QString &id) const;
    /// Its place in the document's node list, or -1.
    qsizetype indexOf(const QString &id) const { return m_index.value(id, -1); }
    bool contains(const QString &id) const { return m_index.contains(id); }
    const QHash<QString, qsizetype> &places() const { return m_index; }
    bool isHidden(const QString &id) const { return m_hidden.contains(id); }
    const QSet<QString> &hidden() const { return m_hidden; }
    QSet<QString> neighbours(const QString &id) const;
    QSet<QString> connectionsOf(const QString &id) const;
    /// The group a member belongs to (the first root naming it), or null.
    const Membership *groupOf(const QString &id) const;

signals:
    /// The whole index was read again.
    void rebuilt();

private:
    void addPlaces(qsizetype from);
    void rebuildGroups();
    void rebuildConnections();
    void addConnections(qsizetype from);

    const CanvasDocument *m_document;
    QHash<QString, qsizetype> m_index;
    /// Nodes whose id an earlier node already has: the list is longer than the index.
    qsizetype m_duplicates = 0;
    QSet<QString> m_hidden;
    // Lists rather than sets: a set's table costs about a kilobyte even for one entry, tens of
    // megabytes over a large board. A pair linked twice is listed twice.
    struct Links {
        QStringList neighbours;
        QStringList connections;
    };
    QHash<QString, Links> m_links;
    QHash<QString, Membership> m_groupOf;
};
