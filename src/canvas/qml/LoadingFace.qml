import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A run in progress: a spinning circle and "生成中".
Column {
    id: face

    required property CanvasTheme theme

    anchors.centerIn: parent
    spacing: 12

    Ui.Spinner {
        anchors.horizontalCenter: parent.horizontalCenter
        size: 32
        color: face.theme.activeStroke
        accessibleName: "生成中"
    }

    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: "生成中"
        color: face.theme.muted
        font.family: Ui.Theme.fontFamily
        font.pixelSize: 14
    }
}
