import QtQuick
import Yunque.App

// The "微信登录" tab: the QR flow starts when the tab is first shown and ends with the card.
WechatQrPanel {
    variant: WechatQrFlow.SignIn
    Component.onCompleted: flow.start()
}
