import QtQuick
import QtMultimedia
import Yunque.Ui as Ui
import Yunque.Canvas

// A letter-boxed video with play/pause and a position slider; it starts playing when made.
Item {
    id: player

    required property string source

    VideoOutput {
        id: output
        anchors.fill: parent
        fillMode: VideoOutput.PreserveAspectFit
    }

    MediaPlayer {
        id: media
        source: player.source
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
            id: toggle
            size: "small"
            text: media.playbackState === MediaPlayer.PlayingState ? CanvasLabels.pause : CanvasLabels.play
            onClicked: media.playbackState === MediaPlayer.PlayingState ? media.pause() : media.play()
        }
        Ui.Slider {
            width: parent.width - toggle.width - 8
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: Math.max(1, media.duration) // qmllint disable type
            value: media.position // qmllint disable type
            accessibleName: CanvasLabels.playbackPosition
            onMoved: media.position = value
        }
    }
}
