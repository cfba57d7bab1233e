pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// The root of an image group: card layers stacked behind it, its picture (or its loading, error
// or empty face) and a badge with the member count that opens and closes the group.
NodeFrame {
    id: node

    showsMedia: hasPicture
    showsPicture: hasPicture

    behind: Repeater {
        model: node.layers

        Rectangle {
            id: card
            required property var modelData
            required property int index

            z: -index
            width: node.width
            height: node.height
            x: card.modelData.x + (node.hovered ? 8 : 0)
            y: card.modelData.y
            rotation: card.modelData.rotation
            scale: card.modelData.scale
            opacity: node.expanded && node.groupPhase !== "opening" ? 0.34 : 1
            radius: 24
            border.width: 2
            border.color: node.theme.stroke
            gradient: Gradient {
                GradientStop { position: 0; color: node.theme.panel }
                GradientStop { position: 1; color: node.theme.fill }
            }

            Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on opacity { NumberAnimation { duration: 200 } }
        }
    }

    NodePicture {
        visible: node.showsMedia
        viewport: node.editor.viewport
        stretch: node.freeResize
        source: node.hasPicture ? node.content : ""
    }

    LoadingFace {
        visible: !node.hasPicture && node.status === "loading"
        theme: node.theme
    }

    ErrorFace {
        visible: !node.hasPicture && node.status === "error"
        theme: node.theme
        message: node.errorDetails
        onRetry: node.editor.requestRetry(node.nodeId)
    }

    NodeFace {
        visible: !node.hasPicture && node.status !== "loading" && node.status !== "error"
        theme: node.theme
        iconName: "stacked-pictures"
        caption: CanvasLabels.emptyPictureNode
    }

    // Member count and a chevron that turns while the group is open.
    Rectangle {
        id: badge
        objectName: "groupBadge"
        visible: node.hasPicture
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        width: badgeRow.implicitWidth + 16
        height: 28
        radius: 14
        color: node.theme.accent
        activeFocusOnTab: true

        Accessible.role: Accessible.Button
        Accessible.name: node.expanded ? "图片组已展开" : "图片组已收起"
        Accessible.onPressAction: node.editor.toggleGroup(node.nodeId)
        Keys.onSpacePressed: node.editor.toggleGroup(node.nodeId)
        Keys.onReturnPressed: node.editor.toggleGroup(node.nodeId)

        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: node.memberCount
                color: "white"
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Ui.Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "chevron-right"
                size: 14
                color: "white"
                rotation: node.expanded ? 90 : 0

                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: node.editor.toggleGroup(node.nodeId)
        }
    }
}
