import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The user centre's update row: the running version and "检查更新", which asks the host for a
// newer release and opens the update dialog when there is one. Inside the desktop host only.
RowLayout {
    id: row
    objectName: "updateRow"

    readonly property UpdateController controller: controller

    Layout.fillWidth: true
    Layout.topMargin: 4
    visible: controller.available
    implicitHeight: 40
    spacing: 8

    UpdateController {
        id: controller
    }

    Ui.Icon {
        name: "refresh"
        size: 16
        color: Ui.Theme.textSecondary
    }
    Text {
        text: "检查更新"
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
    }
    Text {
        objectName: "updateRowVersion"
        Layout.fillWidth: true
        text: "v" + controller.currentVersion
        color: Ui.Theme.textTertiary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSizeSmall
    }
    Ui.Button {
        objectName: "updateCheckButton"
        size: "small"
        text: "检查更新"
        accessibleName: "检查更新"
        loading: controller.checking
        onClicked: controller.checkNow()
    }

    UpdateDialog {
        controller: controller
        showCurrentVersion: true
    }
}
