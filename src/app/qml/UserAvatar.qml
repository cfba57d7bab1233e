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
        visible: picture.status !== Image.Ready

        Ui.Icon {
            anchors.centerIn: parent
            name: "user"
            size: avatar.size * 0.62
            color: avatar.tint
        }
    }

    // Decodes the picture; the canvas below draws it cut to a circle.
    Image {
        id: picture
        anchors.fill: parent
        source: avatar.source
        sourceSize.width: Math.ceil(avatar.size * 2)
        sourceSize.height: Math.ceil(avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: false
        onStatusChanged: round.requestPaint()
    }

    Canvas {
        id: round
        anchors.fill: parent
        visible: picture.status === Image.Ready
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            if (picture.status !== Image.Ready)
                return
            // The centred square of the picture, scaled into the circle.
            const w = picture.implicitWidth
            const h = picture.implicitHeight
            const side = Math.min(w, h)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, width / 2, 0, 2 * Math.PI)
            ctx.closePath()
            ctx.clip()
            ctx.drawImage(picture, (w - side) / 2, (h - side) / 2, side, side, 0, 0, width, height)
        }
    }
}
