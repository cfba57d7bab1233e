import QtQuick
import Qt5Compat.GraphicalEffects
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

    Image {
        id: picture
        anchors.fill: parent
        source: avatar.source
        sourceSize.width: Math.ceil(avatar.size * 2)
        sourceSize.height: Math.ceil(avatar.size * 2)
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        visible: false
    }

    Rectangle {
        id: mask
        anchors.fill: parent
        radius: width / 2
        visible: false
    }

    OpacityMask {
        anchors.fill: parent
        source: picture
        maskSource: mask
        visible: picture.status === Image.Ready
    }
}
