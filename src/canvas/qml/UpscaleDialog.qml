import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "图片放大" for one picture node.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host

    title: "图片放大"
    preferredWidth: 820

    onClosed: dialog.host.close()
}
