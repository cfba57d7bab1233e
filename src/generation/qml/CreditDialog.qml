import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// "积分不足": shown when a generation is refused for too few credits.
Ui.Dialog {
    id: dialog
    objectName: "creditDialog"
    title: "积分不足"
    preferredWidth: 400

    Text {
        id: message
        width: dialog.availableWidth
        text: "积分不足，无法生成。请兑换卡密或充值后再试～"
        wrapMode: Text.WordWrap
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    buttons: [
        Ui.Button {
            objectName: "creditLaterButton"
            text: "稍后再说"
            onClicked: dialog.close()
        },
        Ui.Button {
            objectName: "creditRedeemButton"
            text: "去兑换卡密"
            kind: "primary"
            onClicked: {
                dialog.close()
                EventBus.raise("open-user-center", {})
            }
        }
    ]
}
