import QtQuick
import QtQuick.Layouts
import QtQml.Models
import QtMultimedia
import Yunque.Ui as Ui

// A video or audio player. The player and its audio output are made only when the user presses
// "播放", so showing details or a dialog never loads media or opens the sound device on its own.
Rectangle {
    id: preview

    property string source: ""
    property bool video: true
    property bool started: false
    readonly property MediaPlayer player: maker.object as MediaPlayer
    readonly property bool playing: player !== null && player.playbackState === MediaPlayer.PlayingState

    // Stops playing and unloads the media (the view holding the player was closed).
    function stop() {
        started = false
    }

    implicitHeight: video ? 240 : 96
    radius: Ui.Theme.radius
    color: video ? "#1f1f24" : Ui.Theme.menuItemActiveBackground
    clip: true

    Accessible.role: Accessible.Animation
    Accessible.name: video ? "视频播放器" : "音频播放器"

    onSourceChanged: stop()

    Instantiator {
        id: maker
        active: preview.started
        delegate: MediaPlayer {
            source: preview.source // qmllint disable unqualified
            audioOutput: AudioOutput {}
            videoOutput: preview.video ? output : null // qmllint disable unqualified
            Component.onCompleted: play()
        }
    }

    VideoOutput {
        id: output
        anchors.fill: parent
        anchors.bottomMargin: 44
        visible: preview.video
    }

    Ui.Icon {
        anchors.centerIn: parent
        anchors.verticalCenterOffset: preview.video ? -22 : -16
        visible: !preview.video || preview.player === null
        name: preview.video ? "video-camera" : "music"
        size: 28
        color: preview.video ? "#8a8a93" : Ui.Theme.textSecondary
    }

    RowLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        spacing: 8

        Ui.Button {
            objectName: "playButton"
            size: "small"
            enabled: preview.source !== ""
            text: preview.playing ? "暂停" : "播放"
            onClicked: {
                if (preview.playing)
                    preview.player.pause()
                else if (preview.player)
                    preview.player.play()
                else
                    preview.started = true
            }
        }
        Text {
            Layout.fillWidth: true
            text: preview.player === null ? ""
                  : preview.player.error !== MediaPlayer.NoError ? "无法播放：" + preview.player.errorString
                  : preview.player.duration > 0 ? Math.floor(preview.player.position / 1000) + " / " + Math.floor(preview.player.duration / 1000) + " 秒" // qmllint disable type
                  : ""
            elide: Text.ElideRight
            color: preview.video ? "#c8c8d0" : Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }
    }
}
