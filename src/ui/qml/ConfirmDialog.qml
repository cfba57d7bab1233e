import QtQuick
import Yunque.Ui

// Asks the user to confirm an action. `danger` turns the confirm button red and puts the initial
// focus on cancel so Enter does not destroy anything by accident. Emits accepted() or rejected().
Dialog {
    id: control

    property string text: ""
    property string confirmText: "确定"
    property string cancelText: UiLabels.cancel
    property bool danger: false

    preferredWidth: 400

    Text {
        width: control.availableWidth
        text: control.text
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        lineHeight: 1.3
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSize
    }

    buttons: [
        Button {
            text: control.cancelText
            focus: control.danger
            onClicked: control.reject()
        },
        Button {
            kind: control.danger ? "danger" : "primary"
            text: control.confirmText
            focus: !control.danger
            onClicked: control.accept()
        }
    ]
}
