import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The AppLabels.signIn tab: user name and password. Enter in a field submits.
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
        label: AppLabels.userName
        placeholderText: AppLabels.enterUserName
        errorText: form.usernameError
        onTextEdited: form.username = text
        onAccepted: form.submit()
    }
    Ui.TextField {
        objectName: "loginPassword"
        Layout.fillWidth: true
        label: AppLabels.password
        placeholderText: AppLabels.enterPassword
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
        text: AppLabels.signIn
        loading: form.busy
        onClicked: form.submit()
    }
}
