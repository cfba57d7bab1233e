import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The AppLabels.signUp tab: user name, password and its confirmation. Enter in a field submits.
ColumnLayout {
    id: tab

    spacing: 16

    RegisterForm {
        id: form
    }

    Ui.TextField {
        objectName: "registerUsername"
        Layout.fillWidth: true
        focus: true
        label: AppLabels.userName
        placeholderText: "3-20位字母、数字或下划线"
        errorText: form.usernameError
        onTextEdited: form.username = text
        onAccepted: form.submit()
    }
    Ui.TextField {
        objectName: "registerPassword"
        Layout.fillWidth: true
        label: AppLabels.password
        placeholderText: "至少6位"
        revealable: true
        errorText: form.passwordError
        onTextEdited: form.password = text
        onAccepted: form.submit()
    }
    Ui.TextField {
        objectName: "registerConfirmPassword"
        Layout.fillWidth: true
        label: "确认密码"
        placeholderText: "再次输入密码"
        revealable: true
        errorText: form.confirmPasswordError
        onTextEdited: form.confirmPassword = text
        onAccepted: form.submit()
    }
    Ui.Button {
        objectName: "registerButton"
        Layout.fillWidth: true
        Layout.topMargin: 4
        kind: "primary"
        text: AppLabels.signUp
        loading: form.busy
        onClicked: form.submit()
    }
}
