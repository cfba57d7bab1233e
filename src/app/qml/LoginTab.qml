import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The "登录" tab: user name and password. Enter in a field submits.
ColumnLayout {
    id: tab

    spacing: 16

    LoginForm {
        id: form
    }

    Ui.TextField {
        objectName: "loginUsername"
        Layout.fillWidth: true
        focus: true
        label: "用户名"
        placeholderText: "请输入用户名"
        errorText: form.usernameError
        onTextEdited: form.username = text
        onAccepted: form.submit()
    }
    Ui.TextField {
        objectName: "loginPassword"
        Layout.fillWidth: true
        label: "密码"
        placeholderText: "请输入密码"
        revealable: true
        errorText: form.passwordError
        onTextEdited: form.password = text
        onAccepted: form.submit()
    }
    Ui.Button {
        objectName: "loginButton"
        Layout.fillWidth: true
        Layout.topMargin: 4
        kind: "primary"
        text: "登录"
        loading: form.busy
        onClicked: form.submit()
    }
}
