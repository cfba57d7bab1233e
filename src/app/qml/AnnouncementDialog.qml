import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App

// The once-a-day announcement. Closing it any way ("我知道了", Escape, the close button) with
// "今日不再提示" ticked records the dismissal for today.
Ui.Dialog {
    id: dialog
    objectName: "announcementDialog"

    title: AnnouncementController.title
    preferredWidth: 560

    Component.onCompleted: if (AnnouncementController.open) open()
    onClosed: AnnouncementController.close(dontShowToday.checked)

    Connections {
        target: AnnouncementController

        function onChanged() {
            if (AnnouncementController.open && !dialog.visible)
                dialog.open()
        }
    }

    Flickable {
        id: body

        width: dialog.availableWidth
        implicitHeight: Math.min(content.implicitHeight, (dialog.parent ? dialog.parent.height : 900) * 0.56)
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: Ui.ScrollBar {}

        Text {
            id: content
            objectName: "announcementContent"
            width: body.width
            text: AnnouncementController.content
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.4
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
    }

    footer: Item {
        implicitHeight: footerRow.implicitHeight + 36

        RowLayout {
            id: footerRow

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter

            Ui.CheckBox {
                id: dontShowToday
                objectName: "dontShowTodayCheck"
                text: "今日不再提示"
            }
            Item {
                Layout.fillWidth: true
            }
            Ui.Button {
                objectName: "announcementAcknowledge"
                kind: "primary"
                text: "我知道了"
                focus: true
                onClicked: dialog.close()
            }
        }
    }
}
