pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Library
import Yunque.Generation

// GenerationLabels.pictureGeneration at /image: reference pictures on the left (a compact block under the prompt on
// narrow windows), model, prompt and parameters in the middle, GenerationLabels.todayRecords on the right. The
// records and runs belong to ImageWorkbench, which outlives this page.
Item {
    id: page
    objectName: "imageWorkbenchPage"

    readonly property bool narrow: width < 1100
    readonly property var workbench: ImageWorkbench
    readonly property int limit: ImageWorkbench.referenceLimit
    readonly property int referenceCount: ImageWorkbench.references.length
    readonly property bool full: referenceCount >= limit
    property alias detailsDialog: detailsDialog
    property alias creditDialog: creditDialog

    Component.onCompleted: ImageWorkbench.open()

    function pickFiles() {
        const reply = HostServices.openDialog({ multiple: true, filters: [{ name: "图片", extensions: ["png", "jpg", "jpeg", "webp", "gif", "bmp"] }] })
        reply.finished.connect(paths => {
            if (!paths)
                return
            const list = Array.isArray(paths) ? paths : [paths]
            ImageWorkbench.addReferenceFiles(list.map(p => p.startsWith("file:") ? p : "file://" + p))
        })
    }

    // Saves the pictures one after another: into the save folder, or each through the dialog.
    function download(id) {
        const record = ImageWorkbench.record(id)
        const count = (record.images || []).length // qmllint disable type
        let next = 0
        const step = () => {
            if (next >= count)
                return
            const index = next++
            if (ConfigStore.desktopSavePath !== "") {
                ImageWorkbench.savePicture(id, index, "")
                step()
                return
            }
            const reply = HostServices.saveDialog({ defaultPath: ImageWorkbench.downloadFileName(id, index), filters: [{ name: "图片", extensions: ["png"] }] })
            reply.finished.connect(path => {
                if (path)
                    ImageWorkbench.savePicture(id, index, path)
                step()
            })
            reply.failed.connect(error => Ui.Toast.error(GenerationLabels.downloadFailedPrefix + (error || GenerationLabels.checkSaveFolder)))
        }
        step()
    }

    Connections {
        target: ImageWorkbench
        function onCreditNeeded() { creditDialog.open() }
    }

    ImageSettingsModel {
        id: settings
        config: ConfigStore.config
    }

    component SectionLabel: Text {
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Hint: Text {
        color: Ui.Theme.textTertiary
        wrapMode: Text.WordWrap
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSizeSmall
    }
    component Panel: Rectangle {
        color: Ui.Theme.surface
        border.color: Ui.Theme.border
        radius: 10
    }
    component ReferenceButtons: Row {
        spacing: 4
        property bool compact: false
        Ui.IconButton {
            objectName: "clipboardButton"
            iconName: "copy"
            toolTip: GenerationLabels.readClipboard
            enabled: !page.full
            onClicked: ImageWorkbench.readClipboard()
        }
        Ui.IconButton {
            objectName: "assetImportButton"
            visible: !parent.compact
            iconName: "stacked-pictures"
            toolTip: "从我的素材库导入"
            enabled: !page.full
            onClicked: assetPicker.open()
        }
        Ui.IconButton {
            objectName: "uploadButton"
            iconName: "upload"
            toolTip: "上传素材"
            enabled: !page.full
            onClicked: page.pickFiles()
        }
    }
    component ReferenceTile: Rectangle {
        id: tile
        required property var modelData
        required property int index
        property bool compact: false
        radius: 6
        color: Ui.Theme.surfaceRaised
        border.color: Ui.Theme.border
        Accessible.role: Accessible.Graphic
        Accessible.name: "@image_" + (index + 1) + " " + (modelData.name || "")
        Image {
            anchors.fill: parent
            anchors.margins: 1
            source: tile.modelData.dataUrl || ""
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            sourceSize.width: 256
        }
        Rectangle {
            anchors.left: parent.left
            anchors.top: tile.compact ? undefined : parent.top
            anchors.bottom: tile.compact ? parent.bottom : undefined
            anchors.margins: 4
            width: tag.implicitWidth + 8
            height: tag.implicitHeight + 4
            radius: 4
            color: "#99000000"
            Text {
                id: tag
                anchors.centerIn: parent
                text: (tile.compact ? "" : "@") + "image_" + (tile.index + 1)
                color: "white"
                font.pixelSize: 11
            }
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottomMargin: 2
            visible: !tile.compact
            Ui.IconButton { iconName: "chevron-left"; size: "small"; toolTip: GenerationLabels.moveLeft; enabled: tile.index > 0; onClicked: ImageWorkbench.moveReference(tile.index, -1) }
            Ui.IconButton { iconName: "chevron-right"; size: "small"; toolTip: GenerationLabels.moveRight; enabled: tile.index < page.referenceCount - 1; onClicked: ImageWorkbench.moveReference(tile.index, 1) }
            Ui.IconButton { iconName: "bookmark"; size: "small"; toolTip: GenerationLabels.importToAssets; onClicked: ImageWorkbench.addReferenceToAssets(tile.index) }
            Ui.IconButton { iconName: "trash"; size: "small"; toolTip: GenerationLabels.removeReferencePicture; onClicked: ImageWorkbench.removeReference(tile.index) }
        }
        Ui.IconButton {
            anchors.right: parent.right
            anchors.top: parent.top
            visible: tile.compact
            iconName: "close"
            size: "small"
            toolTip: GenerationLabels.removeReferencePicture
            onClicked: ImageWorkbench.removeReference(tile.index)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        // Left column: the reference pictures.
        Panel {
            objectName: "referenceColumn"
            visible: !page.narrow
            Layout.preferredWidth: 260
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                RowLayout {
                    SectionLabel { text: GenerationLabels.referenceMaterial }
                    Text {
                        objectName: "referenceCounter"
                        text: page.referenceCount + "/" + page.limit
                        color: Ui.Theme.textSecondary
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                    Item { Layout.fillWidth: true }
                    ReferenceButtons {}
                }
                C.ScrollView {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    GridLayout {
                        width: 232
                        columns: 2
                        columnSpacing: 8
                        rowSpacing: 8
                        Repeater {
                            model: ImageWorkbench.references
                            delegate: ReferenceTile {
                                Layout.preferredWidth: 112
                                Layout.preferredHeight: 112
                            }
                        }
                    }
                }
                Hint {
                    Layout.fillWidth: true
                    visible: page.referenceCount === 0
                    text: "上传参考图以启用图生图"
                }
                Hint {
                    Layout.fillWidth: true
                    text: "参考图上限 " + page.limit + " 张。上限由当前模型决定，切换模型后自动更新。"
                }
            }
        }

        // Middle column: model, prompt and parameters.
        Panel {
            Layout.fillWidth: true
            Layout.fillHeight: true
            C.ScrollView {
                id: middleScroll
                anchors.fill: parent
                anchors.margins: 16
                clip: true
                contentWidth: availableWidth
                ColumnLayout {
                    width: middleScroll.availableWidth
                    spacing: 12
                    Row {
                        spacing: 8
                        Ui.Button {
                            objectName: "imageTab"
                            text: GenerationLabels.pictureGeneration
                            kind: "primary"
                            Accessible.role: Accessible.PageTab
                        }
                        Ui.Button {
                            objectName: "videoTab"
                            text: GenerationLabels.videoGeneration
                            Accessible.role: Accessible.PageTab
                            onClicked: Router.navigate("/video")
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        SectionLabel { text: GenerationLabels.modelLabel }
                        ModelPicker {
                            Layout.fillWidth: true
                            config: ConfigStore.config
                            value: ConfigStore.config.imageModel || ConfigStore.config.model || "" // qmllint disable type
                            capability: "image"
                            accessibleName: GenerationLabels.pictureModel
                            onChange: reference => ConfigStore.updateConfig("imageModel", reference)
                            onMissingConfig: ConfigStore.openConfigDialog(true)
                        }
                        Ui.Button {
                            objectName: "modelSettingsButton"
                            text: "模型参数"
                            iconName: "sliders"
                            onClicked: ConfigStore.openConfigDialog(false)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        SectionLabel { text: GenerationLabels.prompt }
                        Item { Layout.fillWidth: true }
                        Ui.Button {
                            objectName: "promptLibraryButton"
                            text: GenerationLabels.promptLibrary
                            iconName: "text-document"
                            size: "small"
                            onClicked: promptDialog.open()
                        }
                    }
                    MentionPromptInput {
                        id: promptInput
                        objectName: "promptInput"
                        Layout.fillWidth: true
                        value: ImageWorkbench.prompt
                        rows: 14
                        placeholder: "描述画面主体、风格、构图、光线和用途…"
                        maxLength: 5000
                        imageReferences: ImageWorkbench.references
                        labelMode: "image"
                        onChanged: text => ImageWorkbench.prompt = text
                    }

                    // The compact reference block of narrow windows.
                    ColumnLayout {
                        objectName: "compactReferences"
                        visible: page.narrow
                        Layout.fillWidth: true
                        RowLayout {
                            SectionLabel { text: "参考素材 " + page.referenceCount + "/" + page.limit }
                            Item { Layout.fillWidth: true }
                            ReferenceButtons { compact: true }
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: page.narrow ? ImageWorkbench.references : []
                                delegate: ReferenceTile { compact: true; width: 64; height: 64 }
                            }
                        }
                        Hint { visible: page.referenceCount === 0; text: GenerationLabels.noReferencePictures }
                    }

                    SectionLabel { text: GenerationLabels.aspectRatio }
                    Ui.SegmentedChoice {
                        objectName: "ratioChoice"
                        accessibleName: GenerationLabels.aspectRatio
                        model: (settings.ratioOptions.length ? settings.ratioOptions.map(o => o.value) : ["1:1", "16:9", "9:16"]).map(v => ({ value: v, label: v })) // qmllint disable type
                        currentValue: ConfigStore.config.size || "1:1" // qmllint disable type
                        onActivated: value => ConfigStore.updateConfig("size", value)
                    }
                    SectionLabel { text: GenerationLabels.resolution }
                    Ui.SegmentedChoice {
                        objectName: "resolutionChoice"
                        accessibleName: GenerationLabels.resolution
                        model: (settings.resolutionOptions.length ? settings.resolutionOptions.map(o => o.value) : ["1K", "2K", "4K"]).map(v => ({ value: v, label: v })) // qmllint disable type
                        currentValue: ConfigStore.config.imageResolution || "1K" // qmllint disable type
                        onActivated: value => ConfigStore.updateConfig("imageResolution", value)
                    }
                    RowLayout {
                        SectionLabel { text: GenerationLabels.pictureCount }
                        Text {
                            objectName: "countText"
                            text: countSlider.value + GenerationLabels.pictureCountSuffix
                            color: Ui.Theme.textSecondary
                            font.pixelSize: Ui.Theme.fontSize
                        }
                    }
                    Ui.Slider {
                        id: countSlider
                        objectName: "countSlider"
                        Layout.fillWidth: true
                        accessibleName: GenerationLabels.pictureCount
                        from: 1
                        to: 10
                        stepSize: 1
                        value: Math.max(1, Math.min(10, parseInt(ConfigStore.config.count) || 1)) // qmllint disable type
                        onMoved: ConfigStore.updateConfig("count", String(value))
                    }
                    Ui.Button {
                        objectName: "generateButton"
                        Layout.fillWidth: true
                        kind: "primary"
                        size: "large"
                        enabled: ImageWorkbench.prompt.trim() !== ""
                        loading: ImageWorkbench.runningCount > 0
                        text: ImageWorkbench.runningCount > 0 ? "生成中… 可继续提交" : "生成图片"
                        onClicked: ImageWorkbench.submit()
                    }
                }
            }
        }

        // Right column: the records.
        Panel {
            objectName: "recordColumn"
            Layout.preferredWidth: 330
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                RowLayout {
                    SectionLabel { text: GenerationLabels.todayRecords }
                    Text {
                        objectName: "recordCount"
                        text: ImageWorkbench.recordCount
                        color: Ui.Theme.textSecondary
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                    Item { Layout.fillWidth: true }
                    Ui.Button {
                        objectName: "refreshButton"
                        text: GenerationLabels.refresh
                        size: "small"
                        iconName: "refresh"
                        onClicked: ImageWorkbench.reload()
                    }
                }
                Hint {
                    visible: ImageWorkbench.recordCount === 0
                    text: GenerationLabels.noRecordsToday
                    font.pixelSize: Ui.Theme.fontSize
                }
                ListView {
                    id: recordList
                    objectName: "recordList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 10
                    model: ImageWorkbench.pageRecords
                    delegate: RecordCard {}
                }
                RowLayout {
                    visible: ImageWorkbench.pageCount > 1
                    Layout.alignment: Qt.AlignHCenter
                    Ui.IconButton {
                        iconName: "chevron-left"
                        toolTip: GenerationLabels.previousPage
                        enabled: ImageWorkbench.page > 0
                        onClicked: ImageWorkbench.page = ImageWorkbench.page - 1
                    }
                    Text {
                        text: (ImageWorkbench.page + 1) + " / " + ImageWorkbench.pageCount
                        color: Ui.Theme.text
                    }
                    Ui.IconButton {
                        iconName: "chevron-right"
                        toolTip: GenerationLabels.nextPage
                        enabled: ImageWorkbench.page < ImageWorkbench.pageCount - 1
                        onClicked: ImageWorkbench.page = ImageWorkbench.page + 1
                    }
                }
            }
        }
    }

    component RecordCard: Rectangle {
        id: card
        required property var modelData
        readonly property bool running: modelData.status === GenerationLabels.statusRunning
        readonly property var images: modelData.images || []
        width: ListView.view.width
        height: cardColumn.implicitHeight + 20
        radius: 8
        color: ImageWorkbench.activeRecordId === modelData.id ? Ui.Theme.optionSelectedBackground : Ui.Theme.surfaceRaised
        border.color: Ui.Theme.border
        Accessible.role: Accessible.ListItem
        Accessible.name: modelData.title + " " + modelData.status
        ColumnLayout {
            id: cardColumn
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 10
            spacing: 6
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: (card.modelData.time || "").split(" ").slice(1).join(" ")
                    color: Ui.Theme.textSecondary
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
                Ui.Spinner { visible: card.running; implicitWidth: 14; implicitHeight: 14 }
                Text {
                    objectName: "recordStatus"
                    text: card.running ? (card.modelData.phaseText || GenerationLabels.statusRunning) + (card.modelData.expectedCount ? " " + card.images.length + "/" + card.modelData.expectedCount : "")
                                       : card.modelData.status
                    color: card.running ? Ui.Theme.warning : card.modelData.status === GenerationLabels.statusSucceeded ? Ui.Theme.success : Ui.Theme.danger
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Text {
                    text: (card.modelData.id || "").substring(0, 10)
                    color: Ui.Theme.textTertiary
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.modelData.title
                elide: Text.ElideRight
                color: Ui.Theme.text
                font.pixelSize: Ui.Theme.fontSize
            }
            Image {
                Layout.fillWidth: true
                Layout.preferredHeight: visible ? 160 : 0
                visible: card.images.length > 0
                source: card.images.length > 0 ? (card.images[0].dataUrl || card.images[0].ossUrl || "") : ""
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                sourceSize.height: 320
            }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Ui.Button { text: GenerationLabels.details; size: "small"; onClicked: { detailsDialog.record = card.modelData; detailsDialog.open() } }
                Ui.Button { text: GenerationLabels.download; size: "small"; visible: card.images.length > 0; onClicked: page.download(card.modelData.id) }
                Ui.Button { text: GenerationLabels.reuseSettings; size: "small"; onClicked: ImageWorkbench.reuse(card.modelData.id) }
                Ui.IconButton {
                    visible: card.modelData.status === GenerationLabels.statusFailed
                    iconName: "refresh"
                    size: "small"
                    toolTip: card.modelData.error || GenerationLabels.retry
                    onClicked: {
                        if (ImageWorkbench.canRetry(card.modelData.id)) {
                            retryConfirm.recordId = card.modelData.id
                            retryConfirm.open()
                        }
                    }
                }
                Ui.IconButton {
                    iconName: "trash"
                    size: "small"
                    toolTip: GenerationLabels.remove
                    onClicked: {
                        deleteConfirm.recordId = card.modelData.id
                        deleteConfirm.open()
                    }
                }
            }
        }
    }

    ImageRecordDetailsDialog {
        id: detailsDialog
        onDownload: id => page.download(id)
        onReuse: id => ImageWorkbench.reuse(id)
    }

    CreditDialog { id: creditDialog }

    Ui.ConfirmDialog {
        id: retryConfirm
        objectName: "retryConfirm"
        property string recordId: ""
        title: GenerationLabels.regenerate
        text: "将用原提示词和参数重新生成一次，会消耗积分。确定继续？"
        confirmText: GenerationLabels.regenerate
        onAccepted: ImageWorkbench.retry(recordId)
    }

    Ui.ConfirmDialog {
        id: deleteConfirm
        objectName: "deleteConfirm"
        property string recordId: ""
        title: "删除记录"
        text: "确定删除这条生成记录吗？"
        confirmText: GenerationLabels.remove
        danger: true
        onAccepted: ImageWorkbench.removeRecord(recordId)
    }

    AssetPickerModal {
        id: assetPicker
        onInsert: item => {
            ImageWorkbench.importAsset(item)
            assetPicker.close()
        }
    }

    PromptSelectDialog {
        id: promptDialog
        onSelect: prompt => {
            ImageWorkbench.prompt = prompt
            promptDialog.close()
        }
    }
}
