pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A video node: a letter-boxed player with controls, or "空视频节点". The wheel over the player
// never zooms the canvas. The player is built on the first press of its play button, so a board
// of many videos does not open them all; until then the node shows the video's poster frame.
NodeFrame {
    id: node

    readonly property bool hasVideo: content !== ""

    showsMedia: hasVideo

    NodeFace {
        visible: !node.hasVideo
        theme: node.theme
        iconName: "video-camera"
        caption: "空视频节点"
    }

    Rectangle {
        visible: node.hasVideo
        anchors.fill: parent
        anchors.margins: 2
        radius: 22
        color: "black"
    }

    // The poster frame until the player is made; without one the black face stays.
    NodePicture {
        visible: node.hasVideo && player.status === Loader.Null
        viewport: node.editor.viewport
        poster: true
        source: node.hasVideo ? node.content : ""
    }

    Loader {
        id: player
        anchors.fill: parent
        anchors.margins: 2
    }

    // A reused delegate starts without the previous node's player.
    onNodeIdChanged: player.source = ""

    Ui.IconButton {
        visible: node.hasVideo && player.status === Loader.Null
        anchors.centerIn: parent
        size: "large"
        kind: "primary"
        iconName: "chevron-right"
        toolTip: CanvasLabels.play
        onClicked: player.setSource("VideoPlayer.qml", { source: node.content })
    }

    // The player is marked no-zoom.
    MouseArea {
        visible: node.hasVideo
        anchors.fill: parent
        z: -1
        acceptedButtons: Qt.NoButton
        onWheel: wheel => wheel.accepted = true
    }
}
