import QtQuick
import QtQuick.Controls
import Yunque.Ui as Ui
import Yunque.App

// The header's "新版本" badge: checks for a newer release by itself (inside the desktop host
// only) and shows the amber button while one is known; the button opens the update dialog,
// which the first find also opens by itself.
Item {
    id: badge
    objectName: "updateBadge"

    readonly property UpdateController controller: controller

    implicitWidth: button.visible ? button.implicitWidth : 0
    implicitHeight: button.visible ? button.implicitHeight : 0

    UpdateController {
        id: controller
        automatic: true
        // A status bar that is not shown (the header under the board editor) does not check.
        active: controller.available && badge.visible
    }

    Connections {
        target: badge.Window.window
        function onActiveChanged() {
            if (badge.Window.window && badge.Window.window.active)
                controller.windowAttention()
        }
    }

    AbstractButton {
        id: button
        objectName: "updateBadgeButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: controller.available && controller.hasUpdate
        implicitHeight: 24
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        leftPadding: 8
        rightPadding: 8
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: "新版本"
        Accessible.description: tip.text
        onClicked: controller.openDialog()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: 12
            color: button.hovered ? "#f59e0b" : "#fbbf24"
        }
        contentItem: Row {
            spacing: 4

            Ui.Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "star"
                size: 12
                color: "#451a03"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "新版本"
                color: "#451a03"
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
                font.weight: Font.DemiBold
            }
        }

        Ui.ToolTip {
            id: tip
            visible: button.hovered || button.visualFocus
            text: "发现新版本 v" + controller.version + "，点击更新"
        }
        Ui.FocusRing {
            target: button
            visible: button.visualFocus
            radius_: 12
        }
    }

    UpdateDialog {
        controller: controller
    }
}
