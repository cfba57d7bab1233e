pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "切分图片": the picture with the grid's lines over it, the rows and columns, and what the split
// will make.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host
    required property LocalPictureTools tools

    title: "切分图片"
    subtitle: settings.subtitle
    preferredWidth: 780

    onClosed: dialog.host.close()

    SplitSettings {
        id: settings
        naturalSize: dialog.host.naturalSize
        reading: dialog.host.sizeReading
    }

    component Fact: Column {
        property alias label: labelText.text
        property alias value: valueText.text
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: labelText.text + " " + valueText.text

        Text {
            id: labelText
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }
        Text {
            id: valueText
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
            font.weight: Font.Medium
        }
    }

    Column {
        width: dialog.availableWidth
        spacing: 16

        Item {
            width: parent.width
            height: Math.min(340, picture.implicitWidth > 0
                                  ? width * picture.implicitHeight / picture.implicitWidth : 240)

            Rectangle {
                anchors.fill: parent
                radius: Ui.Theme.radius
                color: Ui.Theme.menuItemActiveBackground
            }

            Image {
                id: picture
                objectName: "splitPicture"
                anchors.fill: parent
                source: dialog.host.pictureUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "待切分的图片"
            }

            Item {
                id: grid
                objectName: "splitGrid"
                x: (picture.width - picture.paintedWidth) / 2
                y: (picture.height - picture.paintedHeight) / 2
                width: picture.paintedWidth
                height: picture.paintedHeight
                visible: picture.status === Image.Ready

                Repeater {
                    model: settings.columns - 1
                    delegate: Rectangle {
                        required property int index
                        x: grid.width * (index + 1) / settings.columns
                        width: 1
                        height: grid.height
                        color: "white"
                    }
                }
                Repeater {
                    model: settings.rows - 1
                    delegate: Rectangle {
                        required property int index
                        y: grid.height * (index + 1) / settings.rows
                        height: 1
                        width: grid.width
                        color: "white"
                    }
                }
            }
        }

        Row {
            spacing: 28

            Fact {
                objectName: "splitSource"
                anchors.verticalCenter: parent.verticalCenter
                label: "原图"
                value: settings.sourceText
            }
            Ui.NumberField {
                objectName: "splitRows"
                width: 120
                label: "行数"
                accessibleName: "行数"
                from: 1
                to: 12
                decimals: 0
                value: settings.rows
                onValueModified: settings.rows = value
            }
            Ui.NumberField {
                objectName: "splitColumns"
                width: 120
                label: "列数"
                accessibleName: "列数"
                from: 1
                to: 12
                decimals: 0
                value: settings.columns
                onValueModified: settings.columns = value
            }
            Fact {
                objectName: "splitCount"
                anchors.verticalCenter: parent.verticalCenter
                label: "子节点"
                value: settings.countText
            }
            Fact {
                objectName: "splitTile"
                anchors.verticalCenter: parent.verticalCenter
                label: "单块约"
                value: settings.tileText
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "splitCancel"
            text: "取消"
            onClicked: dialog.close()
        },
        Ui.Button {
            objectName: "splitConfirm"
            kind: "primary"
            text: "生成子节点"
            enabled: !dialog.tools.busy
            onClicked: dialog.tools.split(dialog.nodeId, settings.rows, settings.columns)
        }
    ]
}
