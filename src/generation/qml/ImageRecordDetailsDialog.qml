pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Generation

// GenerationLabels.generationDetails of one image record: its pictures, prompt, parameters, references and error.
Ui.Dialog {
    id: dialog
    objectName: "imageRecordDetails"

    property var record: ({})
    readonly property var images: record.images || []
    readonly property var references: record.references || []
    readonly property var config: record.config || ({})

    signal download(string id)
    signal reuse(string id)

    title: GenerationLabels.generationDetails
    preferredWidth: 680

    component Field: RowLayout {
        id: fieldRow
        property string label
        property string value
        Layout.fillWidth: true
        Text {
            Layout.preferredWidth: 90
            text: fieldRow.label
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
        Text {
            Layout.fillWidth: true
            text: fieldRow.value
            wrapMode: Text.WrapAnywhere
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
            Accessible.role: Accessible.StaticText
            Accessible.name: fieldRow.label + " " + fieldRow.value
        }
    }
    component SectionTitle: Text {
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 10

        SectionTitle { text: GenerationLabels.results }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: dialog.images
                delegate: Rectangle {
                    required property var modelData
                    width: 150
                    height: 150
                    radius: 6
                    color: Ui.Theme.surfaceRaised
                    Image {
                        anchors.fill: parent
                        source: parent.modelData.dataUrl || parent.modelData.ossUrl || ""
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        Accessible.role: Accessible.Graphic
                        Accessible.name: "生成结果图片"
                    }
                }
            }
        }
        SectionTitle { text: GenerationLabels.fullPrompt }
        Text {
            objectName: "detailsPrompt"
            Layout.fillWidth: true
            text: dialog.record.prompt || "—"
            wrapMode: Text.WordWrap
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
        Field {
            label: GenerationLabels.modelLabel
            value: dialog.record.model ? ImageWorkbench.modelDisplayName(dialog.record.model, GenerationLabels.pictureModel) : "—"
        }
        Field { label: GenerationLabels.statusLabel; value: dialog.record.status || "" }
        Field { label: GenerationLabels.aspect; value: dialog.record.size || dialog.config.size || "—" }
        Field { label: GenerationLabels.quality; value: dialog.record.quality || dialog.config.quality || "—" }
        Field {
            label: GenerationLabels.pictureCount
            value: "成功 " + (dialog.record.successCount || 0) + " / 共 " + (dialog.record.imageCount || 0)
                   + ((dialog.record.failCount || 0) > 0 ? "，失败 " + dialog.record.failCount : "")
        }
        Field { label: GenerationLabels.timeLabel; value: dialog.record.time || "" }
        Field { label: "任务ID"; value: dialog.record.id || "" }
        SectionTitle { text: "参考素材（" + dialog.references.length + " 张）"; visible: dialog.references.length > 0 }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            visible: dialog.references.length > 0
            Repeater {
                model: dialog.references
                delegate: Column {
                    id: refCell
                    required property var modelData
                    required property int index
                    spacing: 2
                    Image {
                        width: 64
                        height: 64
                        source: refCell.modelData.dataUrl || ""
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                    }
                    Text {
                        text: "@image_" + (refCell.index + 1)
                        color: Ui.Theme.textSecondary
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
            }
        }
        SectionTitle { text: GenerationLabels.errorMessage; visible: dialog.record.status === GenerationLabels.statusFailed }
        Text {
            Layout.fillWidth: true
            visible: dialog.record.status === GenerationLabels.statusFailed
            text: dialog.record.error || ""
            wrapMode: Text.WordWrap
            color: Ui.Theme.danger
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
    }

    buttons: [
        Ui.Button {
            objectName: "detailsDownloadButton"
            visible: dialog.images.length > 0
            text: dialog.images.length > 1 ? "下载全部(" + dialog.images.length + ")" : GenerationLabels.download
            onClicked: dialog.download(dialog.record.id)
        },
        Ui.Button {
            objectName: "detailsReuseButton"
            kind: "primary"
            text: GenerationLabels.reuseSettings
            onClicked: {
                dialog.reuse(dialog.record.id)
                dialog.close()
            }
        }
    ]
}
