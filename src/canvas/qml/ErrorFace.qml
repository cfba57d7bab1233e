import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A failed run: its message (or "生成失败") in red and CanvasLabels.retry.
Column {
    id: face

    required property CanvasTheme theme
    property string message: ""
    signal retry()

    anchors.centerIn: parent
    width: parent.width - 48
    spacing: 12

    Text {
        objectName: "errorText"
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        text: face.message !== "" ? face.message : "生成失败"
        color: face.theme.danger
        wrapMode: Text.Wrap
        maximumLineCount: 6
        elide: Text.ElideRight
        font.family: Ui.Theme.fontFamily
        font.pixelSize: 14
    }

    Ui.Button {
        objectName: "retryButton"
        anchors.horizontalCenter: parent.horizontalCenter
        size: "small"
        iconName: "refresh"
        text: CanvasLabels.retry
        onClicked: face.retry()
    }
}
