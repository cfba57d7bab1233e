import QtQuick
import QtMultimedia
import Yunque.Ui as Ui
import Yunque.Canvas

// Play/pause and a position slider for an audio file; it starts playing when made.
Row {
    id: player

    required property string source

    spacing: 8

    MediaPlayer {
        id: media
        source: player.source
        audioOutput: AudioOutput {}
        Component.onCompleted: play()
    }

    Ui.Button {
        id: toggle
        size: "small"
        text: media.playbackState === MediaPlayer.PlayingState ? CanvasLabels.pause : CanvasLabels.play
        onClicked: media.playbackState === MediaPlayer.PlayingState ? media.pause() : media.play()
    }
    Ui.Slider {
        width: player.width - toggle.width - 8
        anchors.verticalCenter: parent.verticalCenter
        from: 0
        to: Math.max(1, media.duration) // qmllint disable type
        value: media.position // qmllint disable type
        accessibleName: CanvasLabels.playbackPosition
        onMoved: media.position = value
    }
}
