pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// An audio node: its title (or CanvasLabels.kindAudio) with a note icon and a player with controls, or
// "空音频节点". The wheel over the player never zooms the canvas; the player opens the file on
// the first press of CanvasLabels.play.
NodeFrame {
    id: node

    readonly property bool hasAudio: content !== ""

    NodeFace {
        visible: !node.hasAudio
        theme: node.theme
        iconName: "music"
        caption: "空音频节点"
    }

    Column {
        visible: node.hasAudio
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.margins: 20
        spacing: 10

        Row {
            spacing: 8

            Ui.Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "music"
                size: 18
                color: node.theme.label
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: node.width - 80
                text: node.title !== "" ? node.title : CanvasLabels.kindAudio
                elide: Text.ElideRight
                color: node.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 14
            }
        }

        Loader {
            id: player
            width: parent.width
        }

        Ui.Button {
            visible: player.status === Loader.Null
            size: "small"
            text: CanvasLabels.play
            onClicked: player.setSource("AudioPlayer.qml", { source: node.content })
        }
    }

    // A reused delegate starts without the previous node's player.
    onNodeIdChanged: player.source = ""

    // The player is marked no-zoom.
    MouseArea {
        visible: node.hasAudio
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.NoButton
        onWheel: wheel => wheel.accepted = true
    }
}
