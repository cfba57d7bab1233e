import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// A WeChat QR code in its white square with the text under it, for either variant of the flow.
// The owner starts the flow (flow.start()); destroying the panel ends it.
ColumnLayout {
    id: panel

    property alias variant: qrFlow.variant
    readonly property alias flow: qrFlow

    spacing: 12

    WechatQrFlow {
        id: qrFlow
    }

    Rectangle {
        objectName: "qrSquare"
        Layout.alignment: Qt.AlignHCenter
        implicitWidth: 208
        implicitHeight: 208
        radius: Ui.Theme.radius
        color: "#ffffff"
        border.width: 1
        border.color: Ui.Theme.border

        Image {
            objectName: "qrPicture"
            anchors.fill: parent
            anchors.margins: 8
            visible: qrFlow.qrUrl !== ""
            source: qrFlow.qrUrl
            fillMode: Image.PreserveAspectFit
            smooth: false
            Accessible.role: Accessible.Graphic
            Accessible.name: qrFlow.pictureDescription
        }

        Ui.Spinner {
            anchors.centerIn: parent
            visible: qrFlow.state === WechatQrFlow.Loading
            running: visible
            size: 28
            color: "#171717"
        }

        Ui.Button {
            objectName: "qrRetryButton"
            anchors.centerIn: parent
            visible: qrFlow.state === WechatQrFlow.NoCode
            size: "small"
            text: "重新获取"
            onClicked: qrFlow.start()
        }

        Rectangle {
            objectName: "qrExpiredOverlay"
            anchors.fill: parent
            visible: qrFlow.state === WechatQrFlow.Expired
            radius: parent.radius
            // The theme's own surface, so that the primary button reads in both themes.
            color: Qt.rgba(Ui.Theme.surfaceRaised.r, Ui.Theme.surfaceRaised.g, Ui.Theme.surfaceRaised.b, 0.92)

            Column {
                anchors.centerIn: parent
                spacing: 10

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: AppLabels.qrExpiredLabel
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    font.weight: Font.Medium
                }
                Ui.Button {
                    objectName: "qrRefreshButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    size: "small"
                    kind: "primary"
                    text: AppLabels.refreshQr
                    onClicked: qrFlow.start()
                }
            }
        }
    }

    Text {
        objectName: "qrStatusText"
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qrFlow.statusText
        color: qrFlow.state === WechatQrFlow.Scanned ? Ui.Theme.success : Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
    }
    Text {
        Layout.fillWidth: true
        visible: qrFlow.hintText !== ""
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: qrFlow.hintText
        color: Ui.Theme.textTertiary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSizeSmall
    }
}
