import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "切分图片" for one picture node.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host

    title: "切分图片"
    preferredWidth: 780

    onClosed: dialog.host.close()
}
