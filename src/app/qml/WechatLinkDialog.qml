import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// AppLabels.linkWechat: the WeChat QR flow in its linking variant, running while the dialog is open.
Ui.Dialog {
    id: dialog

    title: AppLabels.linkWechat
    preferredWidth: 360

    onOpened: panel.flow.start()
    onClosed: panel.flow.cancel()

    Connections {
        target: panel.flow
        function onFinished() {
            dialog.close()
        }
    }

    WechatQrPanel {
        id: panel
        width: dialog.availableWidth
        variant: WechatQrFlow.Link
    }
}
