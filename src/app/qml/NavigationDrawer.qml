pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The navigation of narrow windows: a drawer titled AppLabels.navigation from the left edge, 280 wide.
Ui.Drawer {
    id: drawer

    objectName: "navigationDrawer"
    parent: Overlay.overlay
    edge: Qt.LeftEdge
    width: 280
    title: AppLabels.navigation

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        spacing: 2

        Repeater {
            model: Router.navigationEntries

            delegate: ItemDelegate {
                id: item

                required property var modelData
                readonly property bool active: Router.activeSlug === item.modelData.slug

                Layout.fillWidth: true
                objectName: "drawer-nav-" + item.modelData.slug
                text: item.modelData.label
                highlighted: active
                icon.source: ""
                Accessible.role: Accessible.MenuItem
                Accessible.name: item.modelData.label
                Accessible.selected: active
                onClicked: {
                    Router.navigate(item.modelData.path);
                    drawer.close();
                }

                contentItem: Row {
                    spacing: 10

                    Ui.Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: item.modelData.icon
                        size: 18
                        color: item.active ? Ui.Theme.menuItemSelectedText : Ui.Theme.textSecondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.label
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                        font.weight: item.active ? Font.DemiBold : Font.Normal
                        color: item.active ? Ui.Theme.menuItemSelectedText : Ui.Theme.text
                    }
                }

                background: Rectangle {
                    radius: Ui.Theme.radius
                    color: item.active || item.hovered || item.visualFocus
                           ? Ui.Theme.menuItemActiveBackground : "transparent"
                }
            }
        }
    }
}
