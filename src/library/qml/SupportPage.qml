pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// "联系客服" at /support: the service's contact cards with their QR pictures, asked for each
// time the page is shown and when the window regains focus.
Item {
    id: page
    objectName: "supportPage"

    property alias controller: controller
    readonly property int columns: width >= 640 ? 2 : 1

    SupportController {
        id: controller
        active: page.visible
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: Ui.ScrollBar {}

        ColumnLayout {
            id: content
            x: Math.max(32, (scroller.width - 960) / 2)
            y: 24
            width: Math.min(960, scroller.width - 64)
            spacing: 20

            RowLayout {
                spacing: 12
                Rectangle {
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: Ui.Theme.radius
                    color: Qt.rgba(0.96, 0.65, 0.14, 0.16)
                    Ui.Icon {
                        anchors.centerIn: parent
                        name: "headset"
                        size: 22
                        color: "#d98a00"
                    }
                }
                Column {
                    spacing: 4
                    Text {
                        objectName: "heading"
                        text: "联系客服"
                        color: Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeHeading
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        text: "遇到问题或想交流经验？扫码找到我们"
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
            }

            Ui.Spinner {
                objectName: "supportSpinner"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 40
                visible: controller.loading
                running: visible
                size: 32
                color: Ui.Theme.primary
            }

            Rectangle {
                objectName: "supportEmpty"
                Layout.fillWidth: true
                visible: !controller.loading && controller.contacts.count === 0
                implicitHeight: 120
                radius: Ui.Theme.radiusLarge
                color: Ui.Theme.surface
                border.width: 1
                border.color: Ui.Theme.border
                Text {
                    anchors.centerIn: parent
                    text: "客服信息维护中，请稍后再来"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }

            GridLayout {
                objectName: "supportCards"
                Layout.fillWidth: true
                visible: controller.contacts.count > 0
                columns: page.columns
                columnSpacing: 16
                rowSpacing: 16

                Repeater {
                    model: controller.contacts
                    delegate: Rectangle {
                        id: card
                        required property string contactId
                        required property string title
                        required property string desc
                        required property string imageUrl
                        objectName: "contact-" + contactId
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.alignment: Qt.AlignTop
                        implicitHeight: cardColumn.implicitHeight + 40
                        radius: Ui.Theme.radiusLarge
                        color: Ui.Theme.surface
                        border.width: 1
                        border.color: Ui.Theme.border
                        Accessible.role: Accessible.Grouping
                        Accessible.name: title

                        Column {
                            id: cardColumn
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 20
                            width: parent.width - 40
                            spacing: 10

                            Rectangle {
                                anchors.horizontalCenter: parent.horizontalCenter
                                visible: card.imageUrl !== ""
                                width: 208
                                height: 208
                                radius: Ui.Theme.radius
                                color: "white"
                                border.width: 1
                                border.color: Ui.Theme.border
                                Image {
                                    id: picture
                                    objectName: "contactPicture"
                                    anchors.fill: parent
                                    anchors.margins: 4
                                    source: card.imageUrl
                                    fillMode: Image.PreserveAspectFit
                                    asynchronous: true
                                    sourceSize.width: 416
                                    Accessible.role: Accessible.Graphic
                                    Accessible.name: card.title
                                }
                                Ui.Spinner {
                                    anchors.centerIn: parent
                                    visible: picture.status === Image.Loading
                                    running: visible
                                    size: 20
                                    color: "#737373"
                                }
                                Text {
                                    objectName: "pictureFailed"
                                    anchors.centerIn: parent
                                    visible: picture.status === Image.Error
                                    text: "图片加载失败"
                                    color: "#737373"
                                    font.family: Ui.Theme.fontFamily
                                    font.pixelSize: Ui.Theme.fontSizeSmall
                                }
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                text: card.title
                                wrapMode: Text.Wrap
                                color: Ui.Theme.text
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSizeLarge
                                font.weight: Font.DemiBold
                            }
                            Text {
                                width: parent.width
                                visible: card.desc !== ""
                                horizontalAlignment: Text.AlignHCenter
                                text: card.desc
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                color: Ui.Theme.textSecondary
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSizeSmall
                            }
                        }
                    }
                }
            }
        }
    }
}
