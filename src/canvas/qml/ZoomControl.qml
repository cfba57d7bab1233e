pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// The zoom bar at the bottom left: minimap toggle, reset view, fit everything, fit the
// selection, the 5–500 slider, the current zoom and the shortcuts button. Presses and the wheel inside it never reach the canvas.
Rectangle {
    id: control

    required property CanvasEditor editor
    signal shortcutsRequested()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 56
    radius: 16
    color: editor.theme.toolbarPanel
    border.width: 1
    border.color: editor.theme.toolbarBorder

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        Rectangle {
            width: 32
            height: 32
            radius: 8
            anchors.verticalCenter: parent.verticalCenter
            color: control.editor.minimapVisible ? control.editor.theme.toolbarActiveBg : "transparent"

            Ui.IconButton {
                objectName: "minimapToggle"
                anchors.fill: parent
                iconName: "map"
                iconColor: control.editor.minimapVisible ? control.editor.theme.toolbarActiveText
                                                         : control.editor.theme.toolbarItem
                toolTip: control.editor.minimapVisible ? "关闭小地图" : "打开小地图"
                onClicked: control.editor.minimapVisible = !control.editor.minimapVisible
            }
        }

        Ui.IconButton {
            objectName: "resetViewButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "locate"
            iconColor: control.editor.theme.toolbarItem
            toolTip: CanvasLabels.resetView
            onClicked: control.editor.resetView()
        }
        // The tooltips carry the shortcut; the accessible name is the label alone.
        Ui.IconButton {
            objectName: "fitAllButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "fit-all"
            iconColor: control.editor.theme.toolbarItem
            toolTip: CanvasLabels.fitAll + "  " + CanvasLabels.keyHint("Shift+1")
            Accessible.name: CanvasLabels.fitAll
            Accessible.description: CanvasLabels.keyHint("Shift+1")
            onClicked: control.editor.fitAll()
        }
        Ui.IconButton {
            objectName: "fitSelectionButton"
            anchors.verticalCenter: parent.verticalCenter
            iconName: "fit-selection"
            iconColor: control.editor.theme.toolbarItem
            enabled: control.editor.selection.selectedNodeIds.length > 0
            toolTip: CanvasLabels.fitSelection + "  " + CanvasLabels.keyHint("Shift+2")
            Accessible.name: CanvasLabels.fitSelection
            Accessible.description: CanvasLabels.keyHint("Shift+2")
            onClicked: control.editor.fitSelection()
        }

        Ui.Slider {
            id: slider
            objectName: "zoomSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            from: 5
            to: 500
            stepSize: 1
            value: control.editor.viewport.zoomPercent
            accessibleName: "放大/缩小画布"
            onMoved: control.editor.zoomTo(value / 100)

            Ui.ToolTip {
                text: "放大/缩小画布"
                visible: slider.hovered && !slider.pressed
            }
        }

        Text {
            objectName: "zoomLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            horizontalAlignment: Text.AlignRight
            text: control.editor.viewport.zoomPercent + "%"
            color: control.editor.theme.toolbarItem
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 13
        }

        Ui.Button {
            objectName: "shortcutsButton"
            anchors.verticalCenter: parent.verticalCenter
            kind: "text"
            size: "small"
            iconName: "keyboard"
            text: CanvasLabels.shortcuts
            onClicked: control.shortcutsRequested()
        }
    }
}
