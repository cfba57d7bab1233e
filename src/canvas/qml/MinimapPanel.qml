import QtQuick
import Yunque.Canvas

// The minimap's panel: 240 x 160 pixels above the zoom control.
Rectangle {
    id: panel

    required property CanvasEditor editor

    width: 240
    height: 160
    radius: 12
    color: editor.theme.toolbarPanel
    border.width: 1
    border.color: editor.theme.toolbarBorder
    clip: true

    Accessible.role: Accessible.Graphic
    Accessible.name: "小地图"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    CanvasMinimap {
        objectName: "minimap"
        anchors.fill: parent
        editor: panel.editor
    }
}
