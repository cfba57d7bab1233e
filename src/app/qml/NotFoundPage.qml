import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// Shown for every address that names no page; reachable without signing in.
Item {
    objectName: "notFoundPage"

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 440)
        spacing: 16

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            implicitWidth: 96
            implicitHeight: 56
            radius: Ui.Theme.radiusLarge
            color: Ui.Theme.surface
            border.color: Ui.Theme.border

            Text {
                anchors.centerIn: parent
                text: "404"
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 24
                font.weight: Font.DemiBold
            }
        }

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: AppLabels.notFoundTitle
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeHeading
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "这个地址没有对应的页面，可能已经移动或被合并到其他入口。"
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }

        Ui.Button {
            objectName: "backHomeButton"
            Layout.alignment: Qt.AlignHCenter
            kind: "text"
            iconName: "house"
            text: AppLabels.backHome
            Accessible.role: Accessible.Link
            onClicked: Router.navigate("/")
        }
    }
}
