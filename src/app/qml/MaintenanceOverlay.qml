import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App

// Covers the whole window above everything else while the service is under maintenance. It
// has no close control and swallows every click, the context menu included; it goes away when
// the watcher reports maintenance off.
T.Popup {
    id: overlay
    objectName: "maintenanceOverlay"

    required property MaintenanceWatcher watcher

    parent: T.Overlay.overlay
    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    z: 10000
    modal: true
    closePolicy: T.Popup.NoAutoClose
    visible: watcher.enabled
    padding: 0

    T.Overlay.modal: Item {}

    background: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.85)

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(460, parent.width - 48)
        height: card.implicitHeight + 64
        radius: Ui.Theme.radiusLarge
        color: "#1c1c1e"
        border.width: 1
        border.color: "#333333"

        Accessible.role: Accessible.AlertMessage
        Accessible.name: overlay.watcher.title

        Column {
            id: card

            x: 32
            y: 32
            width: parent.width - 64
            spacing: 14

            Ui.Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                name: "wrench"
                size: 44
                color: "#f59e0b"
                Accessible.role: Accessible.Graphic
                Accessible.name: "🛠️"
            }
            Text {
                objectName: "maintenanceTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: overlay.watcher.title
                color: "#fafafa"
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeHeading
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "maintenanceContent"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                lineHeight: 1.4
                text: overlay.watcher.content
                color: "#d4d4d4"
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "维护期间暂时无法使用，请耐心等待"
                color: "#a3a3a3"
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }
    }
}
