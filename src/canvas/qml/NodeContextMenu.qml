pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// The right-click menu of a node ("创建副本", "删除") or a connection ("删除"), at the
// press. The editor owns whether it is open; a press elsewhere or Escape closes it.
T.Popup {
    id: menu

    required property CanvasEditor editor
    readonly property bool forNode: editor.contextMenuKind === "node"

    x: editor.contextMenuPosition.x
    y: editor.contextMenuPosition.y
    implicitWidth: Math.max(176, list.implicitWidth + leftPadding + rightPadding)
    implicitHeight: list.implicitHeight + topPadding + bottomPadding
    padding: 4
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside

    onOpened: list.currentIndex = 0
    onClosed: editor.closeContextMenu()

    Connections {
        target: menu.editor
        function onContextMenuChanged() {
            if (menu.editor.contextMenuOpen)
                menu.open()
            else
                menu.close()
        }
    }

    function choose(action) {
        const id = editor.contextMenuTargetId
        if (action === "duplicate")
            editor.duplicateNode(id)
        else if (forNode)
            editor.deleteNodes([id])
        else
            editor.deleteConnection(id)
        editor.closeContextMenu()
    }

    background: Rectangle {
        radius: Ui.Theme.radius
        color: menu.editor.theme.panel
        border.width: 1
        border.color: menu.editor.theme.stroke
    }

    contentItem: ListView {
        id: list

        objectName: "contextMenuList"
        implicitWidth: 168
        implicitHeight: contentHeight
        interactive: false
        focus: true
        keyNavigationEnabled: true
        highlightMoveDuration: 0
        model: menu.forNode
               ? [{ action: "duplicate", label: "创建副本", icon: "plus" },
                  { action: "delete", label: CanvasLabels.deleteAction, icon: "trash" }]
               : [{ action: "delete", label: CanvasLabels.deleteAction, icon: "trash" }]

        Accessible.role: Accessible.PopupMenu
        Accessible.name: menu.forNode ? "节点菜单" : "连线菜单"

        Keys.onReturnPressed: currentItem.pick() // qmllint disable type
        Keys.onEnterPressed: currentItem.pick() // qmllint disable type
        Keys.onSpacePressed: currentItem.pick() // qmllint disable type

        delegate: T.ItemDelegate {
            id: entry

            required property var modelData
            required property int index
            readonly property color tint: modelData.action === "delete" ? menu.editor.theme.danger : menu.editor.theme.text

            function pick() {
                menu.choose(modelData.action)
            }

            objectName: "contextMenu-" + modelData.action
            width: ListView.view.width
            implicitHeight: 36
            leftPadding: 10
            rightPadding: 10
            hoverEnabled: true
            highlighted: ListView.isCurrentItem
            focusPolicy: Qt.NoFocus

            Accessible.role: Accessible.MenuItem
            Accessible.name: modelData.label
            Accessible.onPressAction: pick()

            onClicked: pick()

            contentItem: Row {
                spacing: 10

                Ui.Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: entry.modelData.icon
                    size: 16
                    color: entry.tint
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.label
                    color: entry.tint
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 14
                }
            }

            background: Rectangle {
                radius: Ui.Theme.radiusSmall
                color: entry.hovered || entry.highlighted ? menu.editor.theme.toolbarItemHover : "transparent"
            }
        }
    }
}
