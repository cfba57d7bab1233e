import QtQuick
import Yunque.Ui as Ui

// A round avatar: the picture at `source`, or a user pictogram when there is none or it cannot
// be shown.
Item {
    id: avatar

    property string source: ""
    property real size: 22
    property color tint: Ui.Theme.text

    implicitWidth: size
    implicitHeight: size

    Rectangle {
        id: disc
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(avatar.tint.r, avatar.tint.g, avatar.tint.b, 0.12)
        visible: !round.visible

        Ui.Icon {
            anchors.centerIn: parent
            name: "user"
            size: avatar.size * 0.62
            color: avatar.tint
        }
    }

    // Tells whether the address gives a picture, and its size; the canvas below draws it cut to
    // a circle.
    Image {
        id: picture
        source: avatar.source
        asynchronous: true
        visible: false
        onStatusChanged: {
            round.loaded = false
            if (status === Image.Ready) {
                round.loadImage(source)
                // Already decoded for this image: the canvas has it without a loaded signal.
                round.loaded = round.isImageLoaded(source)
            }
            round.requestPaint()
        }
    }

    Canvas {
        id: round
        objectName: "avatarPicture"

        property bool loaded: false

        anchors.fill: parent
        visible: picture.status === Image.Ready && loaded
        onImageLoaded: {
            loaded = isImageLoaded(picture.source)
            requestPaint()
        }
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (!loaded)
                return
            // The centred square of the picture, scaled into the circle.
            const w = picture.implicitWidth
            const h = picture.implicitHeight
            const side = Math.min(w, h)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.clip()
            ctx.drawImage(picture.source, (w - side) / 2, (h - side) / 2, side, side, 0, 0, width, height)
        }
    }
}
