#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

// Everything a node delegate shows, computed by the editor.
struct NodeView {
    QString id;
    /// Which body the node shows: "config", "group", "loading", "error", "text", "image",
    /// "video", "audio" or "unknown" (precedence as the editor decides it).
    QString kind;
    QString type;
    QString title;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    /// Stacking: selected nodes above the others, board order within each.
    double z = 0;
    QString status;
    QString content;
    QString errorDetails;
    double fontSize = 14;
    bool freeResize = false;
    bool hasPicture = false;
    /// The image information badge ("1024 x 768 · 1.2 MB"), empty when not shown.
    QString infoText;
    /// Group roots: members, expanded, "opening"/"closing"/"" and the card layers behind.
    int memberCount = 0;
    bool expanded = false;
    QString groupPhase;
    QVariantList layers;
    /// Group members: index in the group, offset to the stack position, animation marks.
    bool groupMember = false;
    int memberIndex = 0;
    double stackDx = 0;
    double stackDy = 0;
    bool appearing = false;
    bool collapsing = false;
    bool selected = false;
    bool highlighted = false;
    bool related = false;
    bool hovered = false;
    bool portsVisible = false;
    bool hasOutputPort = true;
    /// "source", "target" or "" for the port under the pointer.
    QString hoveredPort;
    bool editing = false;
    QString referenceLabel;
    bool referenceActive = false;
    /// Configuration nodes: mode, model, size and count as stored.
    QString generationMode;
    QString model;
    QString size;
    int count = 1;

    bool operator==(const NodeView &other) const = default;
};

#define YUNQUE_NODE_ROLES(X)                                                                       \
    X(NodeIdRole, "nodeId", id)                                                                    \
    X(KindRole, "kind", kind)                                                                      \
    X(NodeTypeRole, "nodeType", type)                                                              \
    X(TitleRole, "title", title)                                                                   \
    X(XRole, "nodeX", x)                                                                           \
    X(YRole, "nodeY", y)                                                                           \
    X(WidthRole, "nodeWidth", width)                                                               \
    X(HeightRole, "nodeHeight", height)                                                            \
    X(ZRole, "stackZ", z)                                                                          \
    X(StatusRole, "status", status)                                                                \
    X(ContentRole, "content", content)                                                             \
    X(ErrorDetailsRole, "errorDetails", errorDetails)                                              \
    X(FontSizeRole, "fontSize", fontSize)                                                          \
    X(FreeResizeRole, "freeResize", freeResize)                                                    \
    X(HasPictureRole, "hasPicture", hasPicture)                                                    \
    X(InfoTextRole, "infoText", infoText)                                                          \
    X(MemberCountRole, "memberCount", memberCount)                                                 \
    X(ExpandedRole, "expanded", expanded)                                                          \
    X(GroupPhaseRole, "groupPhase", groupPhase)                                                    \
    X(LayersRole, "layers", layers)                                                                \
    X(GroupMemberRole, "groupMember", groupMember)                                                 \
    X(MemberIndexRole, "memberIndex", memberIndex)                                                 \
    X(StackDxRole, "stackDx", stackDx)                                                             \
    X(StackDyRole, "stackDy", stackDy)                                                             \
    X(AppearingRole, "appearing", appearing)                                                       \
    X(CollapsingRole, "collapsing", collapsing)                                                    \
    X(SelectedRole, "selected", selected)                                                          \
    X(HighlightedRole, "highlighted", highlighted)                                                 \
    X(RelatedRole, "related", related)                                                             \
    X(HoveredRole, "hovered", hovered)                                                             \
    X(PortsVisibleRole, "portsVisible", portsVisible)                                              \
    X(HasOutputPortRole, "hasOutputPort", hasOutputPort)                                           \
    X(HoveredPortRole, "hoveredPort", hoveredPort)                                                 \
    X(EditingRole, "editing", editing)                                                             \
    X(ReferenceLabelRole, "referenceLabel", referenceLabel)                                        \
    X(ReferenceActiveRole, "referenceActive", referenceActive)                                     \
    X(GenerationModeRole, "generationMode", generationMode)                                        \
    X(ModelRole, "model", model)                                                                   \
    X(SizeRole, "size", size)                                                                      \
    X(CountRole, "count", count)

// The node delegates of the canvas, one row per delegate slot. Only nodes near the view have a
// slot. A slot keeps its `kind` for life, so a DelegateChooser picks its body once; when a node
// leaves the view its slot is freed (nodeId "") and handed to the next node of the same kind that
// comes into view, so delegates are reused rather than rebuilt. Roles (all read-only) are the
// NodeView fields: nodeId, kind, nodeType, title, nodeX, nodeY, nodeWidth, nodeHeight, stackZ,
// status, content, errorDetails, fontSize, freeResize, hasPicture, infoText, memberCount,
// expanded, groupPhase, layers, groupMember, memberIndex, stackDx, stackDy, appearing,
// collapsing, selected, highlighted, related, hovered, portsVisible, hasOutputPort, hoveredPort,
// editing, referenceLabel, referenceActive, generationMode, model, size, count.
class CanvasNodeModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// Slots that show a node.
    Q_PROPERTY(int shownCount READ shownCount NOTIFY shownCountChanged)

public:
    enum Role {
#define YUNQUE_ROLE_ENUM(role, name, field) role,
        FirstRole = Qt::UserRole + 1,
        YUNQUE_NODE_ROLES(YUNQUE_ROLE_ENUM)
#undef YUNQUE_ROLE_ENUM
    };

    /// Free slots kept for reuse beyond this many are removed.
    static constexpr int MaxFreeSlots = 256;

    explicit CanvasNodeModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    /// Shows exactly `views` (ordered by priority): nodes already shown are updated, nodes new to
    /// the view take a free slot of their kind or one of at most `creationBudget` new slots.
    /// Placing a node builds its delegate's body (a view builds a new row's delegate as it
    /// arrives), so before each placement but the first `mayPlaceMore` (when given) says
    /// whether the frame has time left; every call makes progress. Returns the ids that got no
    /// slot this time.
    QStringList sync(const QList<NodeView> &views, int creationBudget,
                     const std::function<bool()> &mayPlaceMore = {});
    int shownCount() const {
        return int(m_rowByNode.size());
    }
    /// Row of the slot showing `nodeId`, or −1.
    int rowOf(const QString &nodeId) const {
        return m_rowByNode.value(nodeId, -1);
    }
    const NodeView *viewOf(const QString &nodeId) const;

signals:
    void shownCountChanged();

private:
    void setSlot(int row, const NodeView &view);
    void removeSurplusFreeSlots();
    void reindex();

    QList<NodeView> m_slots;
    QHash<QString, int> m_rowByNode;
};
