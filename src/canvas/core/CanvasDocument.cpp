/*
 * Holds one open board in memory and passes its edits to the store. Opening settles pending work
 * on the old board, waits until the store is ready, resolves pictures in a separate copy and only
 * then installs it. Methods that edit the board change the members, send their signals and finish
 * in writeBack, which gives the store a callback instead of data. The viewport takes its own path
 * through a timer, and a node drag holds board writes back until it ends.
 */
#include "CanvasDocument.h"

#include "CanvasStore.h"
#include "DataUrl.h"
#include "MediaStore.h"
#include "StorageKey.h"

#include <QSet>
#include <memory>

namespace {
const QString ContentField = QStringLiteral("content");
const QString StorageKeyField = StorageKey::field;
const QString DataUrlField = QStringLiteral("dataUrl");
const QString ReferencesField = QStringLiteral("references");
const QString MessagesField = QStringLiteral("messages");

// What the editor's indexes are built from besides ids.
bool sameLinks(const CanvasNode &a, const CanvasNode &b) {
    // Expanding or collapsing a batch counts as a link change; a new position or size does not.
    return a.type == b.type && a.isBatchRoot() == b.isBatchRoot() &&
           a.batchChildIds() == b.batchChildIds() && a.batchRootId() == b.batchRootId() &&
           a.imageBatchExpanded() == b.imageBatchExpanded();
}

// A chat reference addressed by session, message and reference index.
struct ReferencePath {
    // The indexes stay valid through a load because references are replaced in place, with none
    // added or removed meanwhile.
    qsizetype session;
    qsizetype message;
    qsizetype reference;
};

QJsonObject referenceAt(const CanvasProject &project, const ReferencePath &path) {
    return project.chatSessions[path.session]
        .messages[path.message]
        .toObject()
        .value(ReferencesField)
        .toArray()[path.reference]
        .toObject();
}

// Nested JSON values are read out as copies, so a changed reference is lost unless each level is
// put back: reference into array, array into message, message into session.
void setReferenceAt(CanvasProject &project, const ReferencePath &path,
                    const QJsonObject &reference) {
    QJsonArray &messages = project.chatSessions[path.session].messages;
    QJsonObject message = messages[path.message].toObject();
    QJsonArray references = message.value(ReferencesField).toArray();
    references[path.reference] = reference;
    message.insert(ReferencesField, references);
    messages[path.message] = message;
}

QList<ReferencePath> chatReferences(const CanvasProject &project) {
    QList<ReferencePath> paths;
    for (qsizetype s = 0; s < project.chatSessions.size(); ++s) {
        const QJsonArray &messages = project.chatSessions[s].messages;
        for (qsizetype m = 0; m < messages.size(); ++m) {
            const QJsonArray references = messages[m].toObject().value(ReferencesField).toArray();
            for (qsizetype r = 0; r < references.size(); ++r) {
                // Entries that are not objects are skipped but still counted: in [text, object]
                // the path gets reference 1, its real place in the array.
                if (references[r].isObject())
                    paths.append({s, m, r});
            }
        }
    }
    return paths;
}
} // namespace

// Compares the lists by shared storage, not element by element, so the cost does not grow with the
// board. Equal lists that were built separately therefore count as different.
bool CanvasContent::sameAs(const CanvasContent &other) const {
    return nodes.isSharedWith(other.nodes) && connections.isSharedWith(other.connections) &&
           chatSessions.isSharedWith(other.chatSessions) && activeChatId == other.activeChatId &&
           backgroundMode == other.backgroundMode && showImageInfo == other.showImageInfo;
}

CanvasDocument::CanvasDocument(QObject *parent)
    : CanvasDocument(CanvasStore::instance(), parent) {}

CanvasDocument::CanvasDocument(CanvasStore *store, QObject *parent, int viewportDelayMs)
    : QObject(parent)
    , m_store(store) {
    m_viewportTimer.setSingleShot(true);
    m_viewportTimer.setInterval(viewportDelayMs);
    connect(&m_viewportTimer, &QTimer::timeout, this, &CanvasDocument::writeViewport);
    if (m_store) {
        connect(m_store, &CanvasStore::projectsChanged, this, &CanvasDocument::titleChanged);
        // A viewport change made just before quitting is handed in with the last write.
        connect(m_store, &CanvasStore::flushRequested, this, [this] {
            if (m_viewportTimer.isActive()) {
                m_viewportTimer.stop();
                writeViewport();
            }
        });
    }
}

CanvasDocument::~CanvasDocument() {
    // The waiting viewport and the callback held by the store both read members, so they are
    // settled while those exist.
    if (m_viewportTimer.isActive())
        writeViewport();
    if (m_store)
        m_store->takeLaterUpdate(this);
}

QString CanvasDocument::title() const {
    if (!m_store || m_projectId.isEmpty())
        return {};
    return m_store->projectTitle(m_projectId);
}

void CanvasDocument::open(const QString &projectId) {
    // Has to come before the id and m_loaded change: writeViewport writes under the current id and
    // does nothing once m_loaded is false.
    if (m_viewportTimer.isActive()) {
        m_viewportTimer.stop();
        writeViewport();
    }
    // What the store has not taken yet is the board that is being left.
    if (m_store)
        m_store->takeLaterUpdate(this);
    // Results of an earlier load may still arrive; settle compares their number with m_attempt and
    // drops them. Opening A as 1 and then B as 2 lets only B install.
    const quint64 attempt = ++m_attempt;
    m_projectId = projectId;
    // Until install sets this again, writeBack and writeViewport do nothing, so the previous
    // board's lists cannot be stored under the new id.
    m_loaded = false;
    m_dragging = false;
    disconnect(m_waitForStore);
    emit loadedChanged();
    emit titleChanged();
    if (!m_store) {
        emit notFound();
        return;
    }
    if (!m_store->hydrated()) {
        m_waitForStore =
            connect(m_store, &CanvasStore::hydratedChanged, this, [this, projectId, attempt] {
                disconnect(m_waitForStore);
                load(projectId, attempt);
            });
        return;
    }
    load(projectId, attempt);
}

void CanvasDocument::load(const QString &projectId, quint64 attempt) {
    const std::optional<CanvasProject> found = m_store->openProject(projectId);
    if (!found) {
        emit notFound();
        return;
    }
    struct Loading {
        CanvasProject project;
        bool changed = false;
        // Starts at 1 for load itself, so callbacks that run at once cannot install before every
        // step is started. One resolve and two uploads make 4 in total, and the fourth settle
        // installs.
        int pending = 1;
        std::function<void()> settle;
    };
    auto loading = std::make_shared<Loading>();
    loading->project = *found;
    CanvasProject &project = loading->project;

    for (CanvasNode &node : project.nodes) {
        // Loading a board does not resume a saved run, so the node would stay on loading; it is
        // turned into an error instead.
        if (node.status() == QLatin1String("loading")) {
            node.setMetadataField(QStringLiteral("status"), QStringLiteral("error"));
            node.setMetadataField(QStringLiteral("errorDetails"), interruptedText);
            loading->changed = true;
        }
    }

    QStringList keys;
    QList<qsizetype> inlineNodes;
    for (qsizetype i = 0; i < project.nodes.size(); ++i) {
        const CanvasNode &node = project.nodes[i];
        const QString key = node.storageKey();
        if (node.isMedia() && !key.isEmpty())
            keys.append(key);
        else if (node.is(NodeKind::Image) && !node.content().isEmpty()) {
            if (!key.isEmpty())
                keys.append(key);
            else if (DataUrl::isPicture(node.content()))
                inlineNodes.append(i);
        }
    }
    const QList<ReferencePath> references = chatReferences(project);
    QList<ReferencePath> inlineReferences;
    for (const ReferencePath &path : references) {
        const QJsonObject reference = referenceAt(project, path);
        const QString key = reference.value(StorageKeyField).toString();
        if (!key.isEmpty())
            keys.append(key);
        else if (DataUrl::isPicture(reference.value(DataUrlField).toString()))
            inlineReferences.append(path);
    }

    // The lambda lives inside Loading, so a strong pointer here would form a cycle and the struct
    // would never be freed. The media callbacks hold the strong pointers instead.
    loading->settle = [this, attempt, weak = std::weak_ptr<Loading>(loading)] {
        auto self = weak.lock();
        if (!self || --self->pending > 0 || attempt != m_attempt)
            return;
        install(std::move(self->project), self->changed);
    };

    MediaStore *media = m_store->mediaStore();
    if (!media) {
        loading->settle();
        return;
    }

    ++loading->pending;
    media->resolveMany(keys, this, [loading, references](const QHash<QString, QString> &urls) {
        CanvasProject &project = loading->project;
        for (CanvasNode &node : project.nodes) {
            const QString key = node.storageKey();
            // A key without an answer keeps its saved address. Fresh addresses do not set changed,
            // so resolving alone causes no write.
            if (key.isEmpty() || !urls.contains(key))
                continue;
            if (node.isMedia() || (node.is(NodeKind::Image) && !node.content().isEmpty()))
                node.setMetadataField(ContentField, urls.value(key));
        }
        for (const ReferencePath &path : references) {
            QJsonObject reference = referenceAt(project, path);
            const QString key = reference.value(StorageKeyField).toString();
            if (key.isEmpty() || !urls.contains(key))
                continue;
            reference.insert(DataUrlField, urls.value(key));
            setReferenceAt(project, path, reference);
        }
        loading->settle();
    });

    // The list keeps its size and order while loading, so the index still means the same node when
    // the callback runs. A failed upload leaves the inline picture in place but must settle too,
    // or the board would never be installed.
    for (qsizetype index : inlineNodes) {
        ++loading->pending;
        media->uploadImageFromAddress(
            project.nodes[index].content(), false, this,
            [loading, index](Result<MediaStore::PictureResult> stored) {
                if (stored.ok()) {
                    const MediaStore::PictureResult &picture = stored.value();
                    CanvasNode &node = loading->project.nodes[index];
                    node.setMetadataField(ContentField, picture.url);
                    node.setMetadataField(StorageKeyField, picture.storageKey);
                    node.setMetadataField(QStringLiteral("status"), QStringLiteral("success"));
                    node.setMetadataField(QStringLiteral("naturalWidth"), picture.width);
                    node.setMetadataField(QStringLiteral("naturalHeight"), picture.height);
                    node.setMetadataField(QStringLiteral("bytes"), double(picture.bytes));
                    node.setMetadataField(QStringLiteral("mimeType"), picture.mimeType);
                    loading->changed = true;
                }
                loading->settle();
            });
    }
    for (const ReferencePath &path : inlineReferences) {
        ++loading->pending;
        media->uploadImageFromAddress(
            referenceAt(project, path).value(DataUrlField).toString(), false, this,
            [loading, path](Result<MediaStore::PictureResult> stored) {
                if (stored.ok()) {
                    QJsonObject reference = referenceAt(loading->project, path);
                    reference.insert(DataUrlField, stored.value().url);
                    reference.insert(StorageKeyField, stored.value().storageKey);
                    setReferenceAt(loading->project, path, reference);
                    loading->changed = true;
                }
                loading->settle();
            });
    }
    // Gives back the count load held for itself; if every callback has already run, this call
    // installs.
    loading->settle();
}

// The index is rebuilt and m_loaded set before the first signal, so listeners can look up nodes
// and their own edits reach the store.
void CanvasDocument::install(CanvasProject project, bool changedWhileLoading) {
    m_nodes = std::move(project.nodes);
    rebuildIndex();
    m_connections = std::move(project.connections);
    m_chatSessions = std::move(project.chatSessions);
    m_activeChatId = project.activeChatId;
    m_backgroundMode = project.backgroundMode;
    m_showImageInfo = project.showImageInfo;
    m_viewport = project.viewport;
    m_loaded = true;
    emit changed({});
    emit contentChanged();
    emit appearanceChanged();
    emit loadedChanged();
    // Interrupted runs and moved pictures are kept, so the next open starts from them.
    if (changedWhileLoading)
        writeBack();
}

void CanvasDocument::writeBack() {
    if (!m_loaded || !m_store)
        return;
    if (m_dragging) {
        m_changedDuringDrag = true;
        return;
    }
    emit edited();
    // The store takes the lists when it writes: handing them over now would share them, and the
    // next edit would copy the whole board.
    m_store->updateProjectLater(m_projectId, this, [this] {
        // Runs when the store asks for it and reads the members as they are then, including edits
        // made after this call. The viewport is left to writeViewport.
        CanvasProjectPatch patch;
        patch.nodes = m_nodes;
        patch.connections = m_connections;
        patch.chatSessions = m_chatSessions;
        patch.activeChatId = m_activeChatId;
        patch.backgroundMode = m_backgroundMode;
        patch.showImageInfo = m_showImageInfo;
        return patch;
    });
}

void CanvasDocument::writeViewport() {
    if (!m_loaded || !m_store)
        return;
    CanvasProjectPatch patch;
    patch.viewport = m_viewport;
    m_store->updateProject(m_projectId, patch);
}

// Needed whenever nodes are replaced or shifted: after removing a from a, b, c, node b sits at 0,
// and its old entry 1 would lead to c.
void CanvasDocument::rebuildIndex() {
    m_index.clear();
    m_index.reserve(m_nodes.size());
    for (qsizetype i = 0; i < m_nodes.size(); ++i) {
        // The first of two nodes sharing an id is the one found.
        if (!m_index.contains(m_nodes[i].id))
            m_index.insert(m_nodes[i].id, i);
    }
}

// Call this with the lists and the index already updated, because listeners may read the document
// during the signals.
void CanvasDocument::announce(const CanvasChange &change) {
    emit changed(change);
    emit contentChanged();
    writeBack();
}

// Gives null for an unknown id. The pointer leads into m_nodes, so do not keep it across an edit.
const CanvasNode *CanvasDocument::node(const QString &id) const {
    const auto found = m_index.constFind(id);
    return found == m_index.constEnd() ? nullptr : &m_nodes[*found];
}

bool CanvasDocument::updateNode(const QString &id, const std::function<void(CanvasNode &)> &edit) {
    return updateNodes({id}, edit);
}

// Edits each known id once and sends one change for all of them: for {a, a, x} with only a on the
// board, edit runs once. The edit must not add or remove nodes, as it holds a reference into
// m_nodes.
bool CanvasDocument::updateNodes(const QStringList &ids,
                                 const std::function<void(CanvasNode &)> &edit) {
    CanvasChange change;
    change.kind = CanvasChange::Kind::Updated;
    for (const QString &id : ids) {
        const auto found = m_index.constFind(id);
        if (found == m_index.constEnd() || change.nodeIds.contains(id))
            continue;
        CanvasNode &node = m_nodes[*found];
        const CanvasNode before = node;
        edit(node);
        // Undoes an id changed by the edit, since the index still finds the node under the old
        // one.
        node.id = id;
        if (!sameLinks(before, node))
            change.linksChanged = true;
        change.nodeIds.append(id);
    }
    if (change.nodeIds.isEmpty())
        return false;
    announce(change);
    return true;
}

void CanvasDocument::moveNodes(const QHash<QString, QRectF> &boxes) {
    CanvasChange change;
    change.kind = CanvasChange::Kind::Moved;
    for (auto it = boxes.constBegin(); it != boxes.constEnd(); ++it) {
        const auto found = m_index.constFind(it.key());
        if (found == m_index.constEnd())
            continue;
        CanvasNode &node = m_nodes[*found];
        node.position = it->topLeft();
        node.width = it->width();
        node.height = it->height();
        change.nodeIds.append(it.key());
    }
    if (!change.nodeIds.isEmpty())
        announce(change);
}

void CanvasDocument::insert(const QList<CanvasNode> &nodes,
                            const QList<CanvasConnection> &connections,
                            const CanvasInsertOptions &options) {
    if (nodes.isEmpty() && connections.isEmpty())
        return;
    CanvasChange change;
    change.kind = CanvasChange::Kind::Inserted;
    change.select = options.select;
    change.panelNodeId = options.panelNodeId;
    m_nodes.reserve(m_nodes.size() + nodes.size());
    for (const CanvasNode &node : nodes) {
        // The size before the append is the new node's position: on a board of 5 the first new
        // node gets 5. An id already present keeps its entry, as in rebuildIndex.
        if (!m_index.contains(node.id))
            m_index.insert(node.id, m_nodes.size());
        m_nodes.append(node);
        change.nodeIds.append(node.id);
    }
    for (const CanvasConnection &connection : connections) {
        m_connections.append(connection);
        change.connectionIds.append(connection.id);
    }
    announce(change);
}

// A connection goes when either of its ends is removed, so none is left pointing at a removed
// node. If no id is on the board, neither list is touched.
void CanvasDocument::removeNodes(const QStringList &ids) {
    const QSet<QString> doomed(ids.cbegin(), ids.cend());
    CanvasChange change;
    change.kind = CanvasChange::Kind::Removed;
    for (const QString &id : ids) {
        if (m_index.contains(id) && !change.nodeIds.contains(id))
            change.nodeIds.append(id);
    }
    if (change.nodeIds.isEmpty())
        return;
    m_nodes.removeIf([&doomed](const CanvasNode &node) { return doomed.contains(node.id); });
    m_connections.removeIf([&doomed](const CanvasConnection &connection) {
        return doomed.contains(connection.fromNodeId) || doomed.contains(connection.toNodeId);
    });
    rebuildIndex();
    announce(change);
}

void CanvasDocument::addConnection(const CanvasConnection &connection) {
    m_connections.append(connection);
    CanvasChange change;
    change.kind = CanvasChange::Kind::Connections;
    change.connectionIds = {connection.id};
    announce(change);
}

// Replaces the nodes alone and leaves the connections as they are; the change names no ids.
void CanvasDocument::setNodes(QList<CanvasNode> nodes) {
    m_nodes = std::move(nodes);
    rebuildIndex();
    announce({});
}

void CanvasDocument::setConnections(QList<CanvasConnection> connections) {
    m_connections = std::move(connections);
    CanvasChange change;
    change.kind = CanvasChange::Kind::Connections;
    announce(change);
}

// Sends neither changed nor contentChanged; listeners hear of it only through edited, from
// writeBack.
void CanvasDocument::setChatSessions(QList<ChatSession> sessions) {
    m_chatSessions = std::move(sessions);
    writeBack();
}

void CanvasDocument::setActiveChatId(std::optional<QString> id) {
    m_activeChatId = std::move(id);
    writeBack();
}

void CanvasDocument::setBackgroundMode(const QString &mode) {
    m_backgroundMode = mode;
    emit appearanceChanged();
    writeBack();
}

void CanvasDocument::setShowImageInfo(bool show) {
    m_showImageInfo = show;
    emit appearanceChanged();
    writeBack();
}

CanvasStore *CanvasDocument::store() const {
    return m_store;
}

// The lists are implicitly shared, so taking a snapshot copies no nodes, and a later edit detaches
// the document's list and leaves the snapshot as it was. sameAs relies on this sharing.
CanvasContent CanvasDocument::content() const {
    return {m_nodes,        m_connections,    m_chatSessions,
            m_activeChatId, m_backgroundMode, m_showImageInfo};
}

// The viewport is not part of the content, so the view stays where it is. The result is written
// like an edit.
void CanvasDocument::setContent(const CanvasContent &content) {
    m_nodes = content.nodes;
    m_connections = content.connections;
    m_chatSessions = content.chatSessions;
    m_activeChatId = content.activeChatId;
    m_backgroundMode = content.backgroundMode;
    m_showImageInfo = content.showImageInfo;
    rebuildIndex();
    emit changed({});
    emit contentChanged();
    emit appearanceChanged();
    writeBack();
}

void CanvasDocument::beginNodeDrag() {
    // The store keeps the board as it was before the drag until the drag ends.
    if (m_store)
        m_store->takeLaterUpdate(this);
    // From here writeBack only sets the flag below, so fifty moves in one drag send fifty changes
    // but ask for one write.
    m_dragging = true;
    m_changedDuringDrag = false;
}

void CanvasDocument::endNodeDrag() {
    if (!m_dragging)
        return;
    // Cleared before the call, or writeBack would only set the flag again. A drag that changed
    // nothing asks for no write.
    m_dragging = false;
    if (std::exchange(m_changedDuringDrag, false))
        writeBack();
}

void CanvasDocument::setViewport(const CanvasViewport &viewport) {
    m_viewport = viewport;
    // Starting a running timer begins its interval again, so a stream of viewport changes is
    // written once, after the last. A value set before loading ends is not scheduled, and install
    // replaces it with the saved one.
    if (m_loaded)
        m_viewportTimer.start();
}
