#pragma once

#include "CanvasRecords.h"
#include "NodeGeometry.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The drawn connections as curves in world units, kept in step with the board by the editor:
// which are drawn (both ends exist and neither is a hidden group member), which are active, the
// dashed preview of a connection being drawn, and hit-testing along the 16-unit click path.
class ConnectionGeometry : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by CanvasEditor")

    /// Number of connections drawn.
    Q_PROPERTY(int drawnCount READ drawnCount NOTIFY pathsChanged)

public:
    /// Width of the invisible click path, in world units like the drawn widths.
    static constexpr double HitWidth = 16;

    struct Path {
        QString id;
        QString from;
        QString to;
        NodeGeometry::Curve curve;
        QList<QPointF> points;
        QRectF bounds;
        bool active = false;
    };

    explicit ConnectionGeometry(QObject *parent = nullptr);

    /// Recomputes every path from the board.
    void rebuild(const QList<CanvasNode> &nodes, const QHash<QString, qsizetype> &indexById,
                 const QList<CanvasConnection> &connections, const QSet<QString> &hidden);
    /// Recomputes the paths touching `nodeIds` after those nodes moved or resized.
    void updateNodes(const QList<CanvasNode> &nodes, const QHash<QString, qsizetype> &indexById,
                     const QStringList &nodeIds);
    /// Tessellation follows the zoom in powers of two.
    void setScale(double k);
    void setActive(const QSet<QString> &connectionIds);
    void setPreview(const std::optional<NodeGeometry::Curve> &curve);

    const QList<Path> &paths() const { return m_paths; }
    int drawnCount() const { return int(m_paths.size()); }
    const std::optional<NodeGeometry::Curve> &preview() const { return m_preview; }
    const QList<QPointF> &previewPoints() const { return m_previewPoints; }
    /// The topmost connection whose 16-unit click path contains `world`.
    QString hitTest(QPointF world) const;

signals:
    void pathsChanged();
    void activeChanged();
    void previewChanged();

private:
    void shape(Path &path, const QRectF &from, const QRectF &to) const;

    QList<Path> m_paths;
    QHash<QString, QList<int>> m_pathsByNode;
    QSet<QString> m_active;
    double m_tessellationScale = 1;
    std::optional<NodeGeometry::Curve> m_preview;
    QList<QPointF> m_previewPoints;
};
