pragma ComponentBehavior: Bound
import QtQuick
import QtMultimedia
import Yunque.Ui as Ui
import Yunque.Canvas

// A video node: a letter-boxed player with controls, or "空视频节点". The wheel over the player
// never zooms the canvas. The player is built on the first press of its play button, so a board
// of many videos does not open them all.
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

    Loader {
        id: player
        anchors.fill: parent
        anchors.margins: 2
        active: false
        // A reused delegate starts without the previous node's player.
        Connections {
            target: node
            function onNodeIdChanged() { player.active = false }
        }

        sourceComponent: Item {
            VideoOutput {
                id: output
                anchors.fill: parent
                fillMode: VideoOutput.PreserveAspectFit
            }
            MediaPlayer {
                id: media
                source: node.content
                videoOutput: output
                audioOutput: AudioOutput {}
                Component.onCompleted: play()
            }
            Row {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 8
                spacing: 8

                Ui.Button {
                    size: "small"
                    text: media.playbackState === MediaPlayer.PlayingState ? "暂停" : "播放"
                    onClicked: media.playbackState === MediaPlayer.PlayingState ? media.pause() : media.play()
                }
                Ui.Slider {
                    width: parent.width - x
                    anchors.verticalCenter: parent.verticalCenter
                    from: 0
                    to: Math.max(1, media.duration)
                    value: media.position
                    accessibleName: "播放进度"
                    onMoved: media.position = value
                }
            }
        }
    }

    Ui.IconButton {
        visible: node.hasVideo && !player.active
        anchors.centerIn: parent
        size: "large"
        kind: "primary"
        iconName: "chevron-right"
        toolTip: "播放"
        onClicked: player.active = true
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
