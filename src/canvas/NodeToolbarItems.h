#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

struct CanvasNode;

// The buttons of the floating toolbar of one node, by its type and state. A picture node shows
// the items of the quick-tool setting followed by "更多"; every other node shows every item
// whose condition holds. Items whose action is not built yet (generation and the image tools)
// are left out everywhere; the setting still knows their ids.
namespace NodeToolbarItems {

struct Item {
    QString id;
    /// The tooltip.
    QString title;
    /// The text beside the icon when labels are shown.
    QString label;
    QString icon;
    bool danger = false;
    /// Shown pressed (the free-aspect tool while the aspect is free).
    bool pressed = false;

    QVariantMap toVariant() const;
    bool operator==(const Item &other) const = default;
};

/// Ids whose actions exist in this build.
const QSet<QString> &available();
/// The item `id` for `node`, whether or not the node shows it.
Item item(const CanvasNode &node, const QString &id);
/// The items the toolbar of `node` shows. `quickTools` is the chosen ids for picture nodes.
QList<Item> forNode(const CanvasNode &node, const QStringList &quickTools);
/// True when the node's toolbar is the customisable one of a picture node.
bool customisable(const CanvasNode &node);
/// Every item a picture node can be given, as the customisation dialog lists them.
QList<Item> choices(const CanvasNode &node);

} // namespace NodeToolbarItems
