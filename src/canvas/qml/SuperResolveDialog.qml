import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "AI 超分": a placeholder that does no processing yet.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host

    title: "AI 超分"
    preferredWidth: 420

    onClosed: dialog.host.close()

    Text {
        id: body
        objectName: "superResolveBody"
        width: dialog.availableWidth
        topPadding: 8
        bottomPadding: 16
        text: "暂未实现"
        color: Ui.Theme.textSecondary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
