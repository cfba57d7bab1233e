import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// An icon over a caption, centred: the face of an empty node.
Column {
    id: face

    required property CanvasTheme theme
    property string iconName: ""
    property string caption: ""

    anchors.centerIn: parent
    spacing: 10

    Ui.Icon {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: face.iconName !== ""
        name: face.iconName
        size: 32
        color: face.theme.placeholder
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: face.caption
        color: face.theme.placeholder
        font.family: Ui.Theme.fontFamily
        font.pixelSize: 14
    }
}
