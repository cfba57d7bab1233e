pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// One prompt in full: cover, sample output, tags, the prompt with its line breaks and dates.
Ui.Dialog {
    id: dialog

    property var details: ({})

    signal copyRequested()
    signal saveRequested()

    title: details.title || ""
    preferredWidth: 860

    buttons: [
        Ui.Button {
            objectName: "detailsSave"
            iconName: "bookmark"
            text: LibraryLabels.addToAssets
            onClicked: dialog.saveRequested()
        },
        Ui.Button {
            objectName: "detailsCopy"
            kind: "primary"
            iconName: "copy"
            text: "复制提示词"
            onClicked: dialog.copyRequested()
        }
    ]

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12

        Image {
            Layout.fillWidth: true
            Layout.preferredHeight: status === Image.Ready ? 220 : 0
            visible: status === Image.Ready
            source: dialog.details.coverUrl || ""
            fillMode: Image.PreserveAspectFit
            asynchronous: true
        }
        Rectangle {
            Layout.fillWidth: true
            visible: (dialog.details.preview || "") !== ""
            implicitHeight: Math.min(240, previewText.implicitHeight + 20)
            radius: Ui.Theme.radius
            color: Ui.Theme.surface
            border.width: 1
            border.color: Ui.Theme.border
            Flickable {
                anchors.fill: parent
                anchors.margins: 10
                contentHeight: previewText.implicitHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {}
                Text {
                    id: previewText
                    width: parent.width
                    text: dialog.details.preview || ""
                    wrapMode: Text.Wrap
                    color: Ui.Theme.text
                    font.family: "monospace"
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
        }
        Flow {
            Layout.fillWidth: true
            spacing: 4
            Repeater {
                model: dialog.details.tags || []
                delegate: Ui.Tag {
                    required property string modelData
                    text: modelData
                }
            }
        }
        Text {
            objectName: "detailsPrompt"
            Accessible.description: text
            Layout.fillWidth: true
            text: dialog.details.prompt || ""
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
            lineHeight: 1.25
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            text: "创建：" + (dialog.details.createdDate || "") + " · 更新：" + (dialog.details.updatedDate || "")
            color: Ui.Theme.textTertiary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }
    }
}
