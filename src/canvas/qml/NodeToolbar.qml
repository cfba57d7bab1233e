pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Canvas

// The floating toolbar over the hovered node, in canvas-area pixels (it does not scale with the
// board). Its bottom centre sits at the controller's anchor. A picture node's bar ends with
// "更多", which opens the customisation dialog. Presses on it never reach the board.
Rectangle {
    id: toolbar

    required property NodeToolbarController controller
    property bool customising: false

    signal triggered(string itemId, string nodeId)
    signal customiseRequested()

    visible: controller.shown
    x: Math.round(controller.anchor.x - width / 2)
    y: Math.round(controller.anchor.y - height)
    width: row.implicitWidth + 16
    height: 48
    radius: 18
    color: "white"
    border.width: 1
    border.color: "#e5e3dd"
    Accessible.role: Accessible.ToolBar
    Accessible.name: "节点工具栏"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }
    HoverHandler {
        onHoveredChanged: hovered ? toolbar.controller.toolbarEntered()
                                  : toolbar.controller.toolbarLeft()
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 2

        Repeater {
            model: toolbar.controller.items

            NodeToolbarButton {
                required property var modelData
                objectName: "nodeTool-" + modelData.id
                item: modelData
                showLabel: toolbar.controller.showLabels
                onClicked: toolbar.triggered(modelData.id, toolbar.controller.nodeId)
            }
        }

        NodeToolbarButton {
            objectName: "nodeTool-more"
            visible: toolbar.controller.customisable
            item: ({ id: "more", title: "配置快捷工具", label: "更多", icon: "more", danger: false,
                     pressed: toolbar.customising })
            showLabel: toolbar.controller.showLabels
            onClicked: toolbar.customiseRequested()
        }
    }
}
