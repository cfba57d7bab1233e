pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Canvas

// What the editor shows while a board loads: a dotted background and grey shapes where the
// bottom toolbar, the minimap and the zoom control will be.
Rectangle {
    id: skeleton

    required property CanvasTheme theme
    readonly property color shape: Qt.rgba(theme.stroke.r, theme.stroke.g, theme.stroke.b, 0.6)

    color: theme.background
    Accessible.role: Accessible.Indicator
    Accessible.name: "正在加载画布"

    Image {
        anchors.fill: parent
        source: "qrc:/Yunque/Canvas/skeleton-dot.svg"
        fillMode: Image.Tile
        opacity: 0.6
    }

    // Bottom toolbar with seven buttons.
    Rectangle {
        x: 300 + (parent.width - 316 - width) / 2
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: toolbarRow.implicitWidth + 24
        height: 56
        radius: 16
        color: skeleton.shape

        Row {
            id: toolbarRow
            anchors.centerIn: parent
            spacing: 8

            Repeater {
                model: 7
                Rectangle {
                    width: 32
                    height: 32
                    radius: 8
                    color: skeleton.theme.fill
                }
            }
        }
    }

    // Minimap.
    Rectangle {
        x: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 96
        width: 240
        height: 160
        radius: 12
        color: skeleton.shape
    }

    // Zoom control.
    Rectangle {
        x: 20
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: 360
        height: 56
        radius: 16
        color: skeleton.shape
    }
}
