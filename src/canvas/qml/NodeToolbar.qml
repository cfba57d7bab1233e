pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Canvas

// The floating toolbar over the hovered node, in canvas-area pixels (it does not scale with the
// board). Its bottom centre sits at the controller's anchor. A picture node's bar ends with
// CanvasLabels.more, which opens the customisation dialog. Presses on it never reach the board. Keyboard:
// enter() focuses the first button; Tab, Shift+Tab and the arrows move round the buttons, Enter
// and Space press them, Escape gives the focus back to where it came from.
Rectangle {
    id: toolbar

    required property NodeToolbarController controller
    readonly property CanvasTheme theme: controller.editor ? controller.editor.theme : null
    // Labels go when the labelled bar would not fit in the window, so it never runs off an edge.
    readonly property real room: parent ? parent.width - 2 * edgeMargin : 0
    readonly property real edgeMargin: 8
    readonly property bool labelsFit: labelled.implicitWidth + 16 <= room
    property bool customising: false
    // Keys typed here stay here: the editor's shortcuts leave no-zoom elements alone.
    readonly property bool canvasNoZoom: true
    property Item returnFocusTo: null

    function buttons() {
        const list = []
        for (let i = 0; i < row.children.length; ++i) {
            const child = row.children[i]
            if (child.visible && child.objectName.startsWith("nodeTool-"))
                list.push(child)
        }
        return list
    }

    function enter() {
        const list = buttons()
        if (list.length === 0)
            return
        if (!returnFocusTo)
            returnFocusTo = Window.activeFocusItem
        list[0].forceActiveFocus(Qt.TabFocusReason)
    }

    function leave() {
        const target = returnFocusTo ?? Window.contentItem
        returnFocusTo = null
        if (target)
            target.forceActiveFocus(Qt.OtherFocusReason)
    }

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape) {
            leave()
            event.accepted = true
            return
        }
        const forward = [Qt.Key_Tab, Qt.Key_Right, Qt.Key_Down].indexOf(event.key) >= 0
        const back = [Qt.Key_Backtab, Qt.Key_Left, Qt.Key_Up].indexOf(event.key) >= 0
        if (!forward && !back)
            return
        event.accepted = true
        const list = buttons()
        if (list.length === 0)
            return
        const at = list.indexOf(Window.activeFocusItem)
        const next = at < 0 ? 0 : (at + (forward ? 1 : -1) + list.length) % list.length
        list[next].forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    signal triggered(string itemId, string nodeId)
    signal customiseRequested()

    visible: controller.shown
    // Centred over the node, but kept inside the window's edges.
    x: Math.round(Math.max(edgeMargin, Math.min(controller.anchor.x - width / 2,
                                                 (parent ? parent.width : 0) - width - edgeMargin)))
    y: Math.round(Math.max(edgeMargin, controller.anchor.y - height))
    width: row.implicitWidth + 16
    height: 48
    radius: 18
    color: theme ? theme.toolbarPanel : "white"
    border.width: 1
    border.color: theme ? theme.toolbarBorder : "#e5e3dd"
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

    // The width the bar would take with its labels, measured without being shown.
    Row {
        id: labelled
        visible: false
        spacing: row.spacing

        Repeater {
            model: toolbar.controller.showLabels ? toolbar.controller.items : []

            NodeToolbarButton {
                required property var modelData
                item: modelData
                theme: toolbar.theme
            }
        }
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
                theme: toolbar.theme
                showLabel: toolbar.controller.showLabels && toolbar.labelsFit
                onClicked: toolbar.triggered(modelData.id, toolbar.controller.nodeId)
            }
        }

        NodeToolbarButton {
            objectName: "nodeTool-more"
            visible: toolbar.controller.customisable
            item: ({ id: "more", title: CanvasLabels.configureQuickTools, label: CanvasLabels.more, icon: "more", danger: false,
                     pressed: toolbar.customising })
            theme: toolbar.theme
            showLabel: toolbar.controller.showLabels && toolbar.labelsFit
            onClicked: toolbar.customiseRequested()
        }
    }
}
