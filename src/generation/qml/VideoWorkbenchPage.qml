pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Library
import Yunque.Generation

// GenerationLabels.videoGeneration at /video: picture, video and audio references on the left, model, prompt and
// parameters in the middle, GenerationLabels.todayRecords on the right. Records and poll loops belong to
// VideoWorkbench, which outlives this page.
Item {
    id: page
    objectName: "videoWorkbenchPage"

    readonly property var kinds: [
        { kind: 0, title: GenerationLabels.pictureReference, list: VideoWorkbench.references, limit: VideoWorkbench.imageLimit, prefix: "image", empty: GenerationLabels.noReferencePictures, remove: GenerationLabels.removeReferencePicture },
        { kind: 1, title: GenerationLabels.videoReference, list: VideoWorkbench.videoReferences, limit: VideoWorkbench.videoLimit, prefix: "video", empty: "暂无参考视频", remove: "移除参考视频" },
        { kind: 2, title: GenerationLabels.audioReference, list: VideoWorkbench.audioReferences, limit: VideoWorkbench.audioLimit, prefix: "audio", empty: "暂无参考音频（mp3/wav，2-15s）", remove: "移除参考音频" }
    ]
    property alias detailsDialog: detailsDialog
    property alias previewDialog: previewDialog

    Component.onCompleted: VideoWorkbench.open()

    function pickFiles() {
        const reply = HostServices.openDialog({ multiple: true, filters: [{ name: GenerationLabels.referenceMaterial, extensions: ["png", "jpg", "jpeg", "webp", "mp4", "mp3", "wav"] }] })
        reply.finished.connect(paths => {
            if (!paths)
                return
            const list = Array.isArray(paths) ? paths : [paths]
            VideoWorkbench.addReferenceFiles(list.map(p => p.startsWith("file:") ? p : "file://" + p))
        })
    }

    function download(id) {
        if (ConfigStore.desktopSavePath !== "") {
            VideoWorkbench.saveVideo(id, "")
            return
        }
        const reply = HostServices.saveDialog({ defaultPath: VideoWorkbench.downloadFileName(id), filters: [{ name: "视频", extensions: ["mp4"] }] })
        reply.finished.connect(path => {
            if (path)
                VideoWorkbench.saveVideo(id, path)
        })
        reply.failed.connect(error => Ui.Toast.error(GenerationLabels.downloadFailedPrefix + (error || GenerationLabels.retryLater)))
    }

    function retry(id) {
        if (VideoWorkbench.prepareRetry(id) === 1) {
            retryConfirm.recordId = id
            retryConfirm.open()
        }
    }

    Connections {
        target: VideoWorkbench
        function onCreditNeeded() { creditDialog.open() }
    }

    VideoSubmitCooldown { id: cooldown }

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

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Panel {
            objectName: "referenceColumn"
            Layout.preferredWidth: 260
            Layout.fillHeight: true
            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 14
                spacing: 10
                RowLayout {
                    SectionLabel { text: GenerationLabels.referenceMaterial }
                    Item { Layout.fillWidth: true }
                    Ui.IconButton { objectName: "clipboardButton"; iconName: "copy"; toolTip: GenerationLabels.readClipboard; onClicked: VideoWorkbench.readClipboard() }
                    Ui.IconButton { objectName: "assetImportButton"; iconName: "stacked-pictures"; toolTip: "从我的素材导入"; onClicked: assetPicker.open() }
                    Ui.IconButton { objectName: "uploadButton"; iconName: "upload"; toolTip: "上传"; onClicked: page.pickFiles() }
                }
                C.ScrollView {
                    id: referenceScroll
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    contentWidth: availableWidth
                    ColumnLayout {
                        width: referenceScroll.availableWidth
                        spacing: 12
                        Repeater {
                            model: page.kinds
                            delegate: ColumnLayout {
                                id: section
                                required property var modelData
                                visible: modelData.kind === 0 || modelData.limit > 0
                                Layout.fillWidth: true
                                spacing: 6
                                RowLayout {
                                    SectionLabel { text: section.modelData.title }
                                    Text {
                                        text: section.modelData.list.length + "/" + section.modelData.limit
                                        color: Ui.Theme.textSecondary
                                        font.pixelSize: Ui.Theme.fontSizeSmall
                                    }
                                }
                                Hint { visible: section.modelData.list.length === 0; text: section.modelData.empty }
                                GridLayout {
                                    Layout.fillWidth: true
                                    columns: section.modelData.kind === 0 ? 3 : 1
                                    columnSpacing: 6
                                    rowSpacing: 6
                                    Repeater {
                                        model: section.modelData.list
                                        delegate: Rectangle {
                                            id: tile
                                            required property var modelData
                                            required property int index
                                            readonly property int kind: section.modelData.kind
                                            Layout.fillWidth: kind !== 0
                                            Layout.preferredWidth: kind === 0 ? 72 : -1
                                            Layout.preferredHeight: kind === 0 ? 72 : kind === 1 ? 126 : 72
                                            radius: 6
                                            color: Ui.Theme.surfaceRaised
                                            border.color: Ui.Theme.border
                                            Accessible.role: Accessible.Graphic
                                            Accessible.name: "@" + section.modelData.prefix + "_" + (index + 1) + " " + (modelData.name || "")
                                            Image {
                                                anchors.fill: parent
                                                anchors.margins: 1
                                                visible: tile.kind === 0
                                                source: tile.kind === 0 ? (tile.modelData.dataUrl || "") : ""
                                                fillMode: Image.PreserveAspectCrop
                                                asynchronous: true
                                                sourceSize.width: 160
                                            }
                                            MediaPreview {
                                                anchors.fill: parent
                                                anchors.margins: 1
                                                anchors.topMargin: tile.kind === 2 ? 20 : 1
                                                visible: tile.kind > 0
                                                video: tile.kind === 1
                                                source: tile.kind > 0 ? (tile.modelData.url || "") : ""
                                            }
                                            Text {
                                                anchors.left: parent.left
                                                anchors.top: parent.top
                                                anchors.margins: 4
                                                text: "@" + section.modelData.prefix + "_" + (tile.index + 1) + (tile.kind === 2 ? " " + (tile.modelData.name || "") : "")
                                                color: "white"
                                                style: Text.Outline
                                                styleColor: "#80000000"
                                                font.pixelSize: 11
                                            }
                                            Row {
                                                anchors.right: parent.right
                                                anchors.bottom: parent.bottom
                                                // Four buttons fit a picture tile of the three-column grid only smaller.
                                                scale: tile.kind === 0 ? 0.6 : 1
                                                transformOrigin: Item.BottomRight
                                                Ui.IconButton { iconName: "chevron-left"; size: "small"; toolTip: GenerationLabels.moveLeft; enabled: tile.index > 0; onClicked: VideoWorkbench.moveReference(tile.kind, tile.index, -1) }
                                                Ui.IconButton { iconName: "chevron-right"; size: "small"; toolTip: GenerationLabels.moveRight; enabled: tile.index < section.modelData.list.length - 1; onClicked: VideoWorkbench.moveReference(tile.kind, tile.index, 1) }
                                                Ui.IconButton {
                                                    iconName: "bookmark"
                                                    size: "small"
                                                    toolTip: tile.kind === 2 ? "导入到我的素材（音频暂不支持）" : GenerationLabels.importToAssets
                                                    enabled: tile.kind !== 2
                                                    onClicked: VideoWorkbench.addReferenceToAssets(tile.kind, tile.index)
                                                }
                                                Ui.IconButton { iconName: "trash"; size: "small"; toolTip: section.modelData.remove; onClicked: VideoWorkbench.removeReference(tile.kind, tile.index) }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Hint {
                    Layout.fillWidth: true
                    text: "上限由当前模型决定：图片 " + VideoWorkbench.imageLimit + GenerationLabels.pictureCountSuffix
                          + (VideoWorkbench.videoLimit > 0 ? " · 视频 " + VideoWorkbench.videoLimit + " 个" : "")
                          + (VideoWorkbench.audioLimit > 0 ? " · 音频 " + VideoWorkbench.audioLimit + " 个" : "")
                }
            }
        }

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
                        Ui.Button { objectName: "videoTab"; text: GenerationLabels.videoGeneration; kind: "primary"; Accessible.role: Accessible.PageTab }
                        Ui.Button { objectName: "imageTab"; text: GenerationLabels.pictureGeneration; Accessible.role: Accessible.PageTab; onClicked: Router.navigate("/image") }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        SectionLabel { text: GenerationLabels.modelLabel }
                        ModelPicker {
                            Layout.fillWidth: true
                            config: ConfigStore.config
                            value: ConfigStore.config.videoModel || ConfigStore.config.model || "" // qmllint disable type
                            capability: "video"
                            accessibleName: "视频模型"
                            onChange: reference => ConfigStore.updateConfig("videoModel", reference)
                            onMissingConfig: ConfigStore.openConfigDialog(true)
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        SectionLabel { text: "视频提示词" }
                        Item { Layout.fillWidth: true }
                        Ui.Button { objectName: "promptLibraryButton"; text: GenerationLabels.promptLibrary; iconName: "text-document"; size: "small"; onClicked: promptDialog.open() }
                        Ui.Button { objectName: "clearPromptButton"; text: "清空"; size: "small"; enabled: VideoWorkbench.prompt !== ""; onClicked: VideoWorkbench.prompt = "" }
                    }
                    MentionPromptInput {
                        objectName: "promptInput"
                        Layout.fillWidth: true
                        value: VideoWorkbench.prompt
                        rows: 14
                        placeholder: "描述镜头运动、主体动作、场景氛围和画面风格…"
                        maxLength: 3000
                        imageReferences: VideoWorkbench.references
                        videoReferences: VideoWorkbench.videoReferences
                        audioReferences: VideoWorkbench.audioReferences
                        labelMode: "seedance"
                        accessibleName: "视频提示词"
                        onChanged: text => VideoWorkbench.prompt = text
                    }
                    RowLayout {
                        SectionLabel { text: GenerationLabels.durationLabel }
                        Text {
                            objectName: "durationText"
                            text: VideoWorkbench.durations.length === 1 ? "该模型固定时长 " + VideoWorkbench.durations[0] + "s" : VideoWorkbench.currentSeconds + "s"
                            color: Ui.Theme.textSecondary
                            font.pixelSize: Ui.Theme.fontSize
                        }
                    }
                    Ui.Slider {
                        objectName: "durationSlider"
                        Layout.fillWidth: true
                        visible: VideoWorkbench.durations.length > 1
                        accessibleName: GenerationLabels.durationLabel
                        from: VideoWorkbench.durations.length ? Math.min(...VideoWorkbench.durations) : 4
                        to: VideoWorkbench.durations.length ? Math.max(...VideoWorkbench.durations) : 15
                        stepSize: 1
                        value: VideoWorkbench.currentSeconds
                        onMoved: ConfigStore.updateConfig("videoSeconds", String(value))
                    }
                    SectionLabel { text: GenerationLabels.aspectRatio }
                    Ui.SegmentedChoice {
                        objectName: "ratioChoice"
                        accessibleName: GenerationLabels.aspectRatio
                        model: VideoWorkbench.ratios
                        currentValue: VideoWorkbench.currentRatio
                        onActivated: value => ConfigStore.updateConfig("size", value)
                    }
                    SectionLabel { text: GenerationLabels.resolution }
                    Ui.SegmentedChoice {
                        objectName: "resolutionChoice"
                        accessibleName: GenerationLabels.resolution
                        model: VideoWorkbench.resolutions.map(v => ({ value: v, label: v })) // qmllint disable type
                        currentValue: VideoWorkbench.currentResolution
                        onActivated: value => ConfigStore.updateConfig("vquality", value.replace(/p$/, ""))
                    }
                    Ui.Button {
                        objectName: "submitButton"
                        Layout.fillWidth: true
                        kind: "primary"
                        size: "large"
                        enabled: VideoWorkbench.prompt.trim() !== "" && !VideoWorkbench.submitting && !cooldown.cooling
                        loading: VideoWorkbench.submitting || cooldown.cooling
                        text: VideoWorkbench.submitting ? "提交中…"
                              : cooldown.cooling ? "请等待 " + cooldown.remainingSec + "s"
                              : VideoWorkbench.runningCount > 0 ? "提交生成（" + VideoWorkbench.runningCount + " 个生成中）"
                              : "提交生成"
                        onClicked: VideoWorkbench.submit()
                    }
                }
            }
        }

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
                    Text { objectName: "recordCount"; text: VideoWorkbench.recordCount; color: Ui.Theme.textSecondary; font.pixelSize: Ui.Theme.fontSizeSmall }
                    Item { Layout.fillWidth: true }
                    Ui.Button {
                        objectName: "deleteSelectionButton"
                        visible: VideoWorkbench.selection.length > 0
                        text: "删除 " + VideoWorkbench.selection.length
                        size: "small"
                        kind: "danger"
                        onClicked: deleteConfirm.open()
                    }
                    Ui.Button { objectName: "refreshButton"; text: GenerationLabels.refresh; size: "small"; iconName: "refresh"; onClicked: VideoWorkbench.reload() }
                }
                Hint { visible: VideoWorkbench.recordCount === 0; text: GenerationLabels.noRecordsToday; font.pixelSize: Ui.Theme.fontSize }
                ListView {
                    objectName: "recordList"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    clip: true
                    spacing: 10
                    model: VideoWorkbench.pageRecords
                    delegate: VideoCard {}
                }
                RowLayout {
                    visible: VideoWorkbench.pageCount > 1
                    Layout.alignment: Qt.AlignHCenter
                    Ui.IconButton { iconName: "chevron-left"; toolTip: GenerationLabels.previousPage; enabled: VideoWorkbench.page > 0; onClicked: VideoWorkbench.page = VideoWorkbench.page - 1 }
                    Text { text: (VideoWorkbench.page + 1) + " / " + VideoWorkbench.pageCount; color: Ui.Theme.text }
                    Ui.IconButton { iconName: "chevron-right"; toolTip: GenerationLabels.nextPage; enabled: VideoWorkbench.page < VideoWorkbench.pageCount - 1; onClicked: VideoWorkbench.page = VideoWorkbench.page + 1 }
                }
            }
        }
    }

    component VideoCard: Rectangle {
        id: card
        required property var modelData
        readonly property bool running: modelData.status === GenerationLabels.statusRunning
        readonly property var video: modelData.video || null
        width: ListView.view.width
        height: cardColumn.implicitHeight + 20
        radius: 8
        color: VideoWorkbench.activeRecordId === modelData.id ? Ui.Theme.optionSelectedBackground : Ui.Theme.surfaceRaised
        border.color: VideoWorkbench.selection.indexOf(modelData.id) >= 0 ? Ui.Theme.danger : Ui.Theme.border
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
                Text { text: (card.modelData.time || "").split(" ").slice(1).join(" "); color: Ui.Theme.textSecondary; font.pixelSize: Ui.Theme.fontSizeSmall }
                Ui.Spinner { visible: card.running; implicitWidth: 14; implicitHeight: 14 }
                Text {
                    objectName: "recordStatus"
                    text: card.running ? (card.modelData.phaseText || GenerationLabels.statusRunning) : card.modelData.status
                    color: card.running ? Ui.Theme.warning : card.modelData.status === GenerationLabels.statusSucceeded ? Ui.Theme.success : Ui.Theme.danger
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    font.weight: Font.DemiBold
                }
                Item { Layout.fillWidth: true }
                Text {
                    visible: card.video !== null
                    text: card.video ? Math.round((card.video.durationMs || 0) / 1000) + "s" : ""
                    color: Ui.Theme.textTertiary
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: (card.modelData.task && card.modelData.task.id) || card.modelData.id
                    elide: Text.ElideMiddle
                    color: Ui.Theme.textTertiary
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
                Ui.IconButton { iconName: "copy"; size: "small"; toolTip: "复制任务ID"; onClicked: VideoWorkbench.copyTaskId(card.modelData.id) }
            }
            Text { Layout.fillWidth: true; text: card.modelData.title; elide: Text.ElideRight; color: Ui.Theme.text; font.pixelSize: Ui.Theme.fontSize }
            Flow {
                Layout.fillWidth: true
                spacing: 4
                Ui.Button { text: GenerationLabels.details; size: "small"; onClicked: { detailsDialog.record = card.modelData; detailsDialog.open() } }
                Ui.Button { text: "预览视频"; size: "small"; visible: card.video !== null; onClicked: { previewDialog.record = card.modelData; previewDialog.open() } }
                Ui.Button { text: GenerationLabels.download; size: "small"; visible: card.video !== null; onClicked: page.download(card.modelData.id) }
                Ui.Button { text: GenerationLabels.reuseSettings; size: "small"; onClicked: VideoWorkbench.reuse(card.modelData.id) }
                Ui.IconButton { visible: card.modelData.status === GenerationLabels.statusFailed; iconName: "refresh"; size: "small"; toolTip: card.modelData.error || GenerationLabels.retry; onClicked: page.retry(card.modelData.id) }
                Ui.IconButton {
                    iconName: "trash"
                    size: "small"
                    toolTip: GenerationLabels.remove
                    onClicked: {
                        VideoWorkbench.select(card.modelData.id)
                        deleteConfirm.open()
                    }
                }
            }
        }
    }

    Ui.Dialog {
        id: previewDialog
        objectName: "videoPreviewDialog"
        property var record: ({})
        readonly property var video: record.video || ({})
        title: "视频预览"
        preferredWidth: 720
        onOpened: player.started = true
        onClosed: player.stop()
        ColumnLayout {
            width: previewDialog.availableWidth
            MediaPreview {
                id: player
                Layout.fillWidth: true
                Layout.preferredHeight: 380
                source: previewDialog.video.url || previewDialog.video.ossUrl || ""
            }
            Text {
                text: (previewDialog.record.seconds || "—") + "s · " + (previewDialog.record.size || "—") + " · " + (previewDialog.record.resolution || "720") + "p"
                      + (previewDialog.video.bytes ? " · " + (previewDialog.video.bytes / 1048576).toFixed(1) + " MB" : "")
                color: Ui.Theme.textSecondary
                font.pixelSize: Ui.Theme.fontSize
            }
        }
        buttons: [
            Ui.Button { text: "存素材"; onClicked: VideoWorkbench.addVideoToAssets(previewDialog.record.id) },
            Ui.Button { text: GenerationLabels.download; kind: "primary"; onClicked: page.download(previewDialog.record.id) }
        ]
    }

    Ui.Dialog {
        id: detailsDialog
        objectName: "videoRecordDetails"
        property var record: ({})
        readonly property var video: record.video || null
        title: GenerationLabels.generationDetails
        preferredWidth: 940
        onClosed: detailsPlayer.stop()
        component Field: RowLayout {
            id: fieldRow
            property string label
            property string value
            Layout.fillWidth: true
            Text { Layout.preferredWidth: 120; text: fieldRow.label; color: Ui.Theme.textSecondary; font.pixelSize: Ui.Theme.fontSize }
            Text {
                Layout.fillWidth: true
                text: fieldRow.value
                wrapMode: Text.WrapAnywhere
                color: Ui.Theme.text
                font.pixelSize: Ui.Theme.fontSize
                Accessible.role: Accessible.StaticText
                Accessible.name: fieldRow.label + " " + fieldRow.value
            }
        }
        RowLayout {
            width: detailsDialog.availableWidth
            spacing: 16
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                SectionLabel { text: GenerationLabels.fullPrompt }
                Text { Layout.fillWidth: true; text: detailsDialog.record.prompt || "—"; wrapMode: Text.WordWrap; color: Ui.Theme.text; font.pixelSize: Ui.Theme.fontSize }
                Field { label: GenerationLabels.modelLabel; value: detailsDialog.record.model ? VideoWorkbench.modelDisplayName(detailsDialog.record.model, "视频模型") : "—" }
                Field { label: GenerationLabels.statusLabel; value: detailsDialog.record.status || "" }
                Field { label: GenerationLabels.durationLabel; value: detailsDialog.record.seconds ? detailsDialog.record.seconds + "s" : "—" }
                Field { label: GenerationLabels.aspect; value: detailsDialog.record.size || "—" }
                Field { label: GenerationLabels.resolution; value: (detailsDialog.record.resolution || "720") + "p" }
                Field { label: GenerationLabels.timeLabel; value: detailsDialog.record.time || "" }
                Field { visible: detailsDialog.video !== null; label: "文件大小"; value: detailsDialog.video && detailsDialog.video.bytes ? (detailsDialog.video.bytes / 1048576).toFixed(1) + " MB" : "—" }
                RowLayout {
                    Field { label: "任务ID（报客服用）"; value: (detailsDialog.record.task && detailsDialog.record.task.id) || detailsDialog.record.id || "" }
                    Ui.Button { text: "复制"; size: "small"; onClicked: VideoWorkbench.copyTaskId(detailsDialog.record.id) }
                }
                SectionLabel { text: GenerationLabels.errorMessage; visible: detailsDialog.record.status === GenerationLabels.statusFailed }
                Text { Layout.fillWidth: true; visible: detailsDialog.record.status === GenerationLabels.statusFailed; text: detailsDialog.record.error || ""; wrapMode: Text.WordWrap; color: Ui.Theme.danger; font.pixelSize: Ui.Theme.fontSize }
            }
            ColumnLayout {
                Layout.preferredWidth: 380
                Layout.alignment: Qt.AlignTop
                SectionLabel { text: GenerationLabels.results }
                MediaPreview {
                    id: detailsPlayer
                    Layout.fillWidth: true
                    Layout.preferredHeight: 214
                    visible: detailsDialog.video !== null
                    source: detailsDialog.video ? (detailsDialog.video.url || detailsDialog.video.ossUrl || "") : ""
                }
                Repeater {
                    model: [
                        { title: "图片参考（%1 张）", list: detailsDialog.record.references || [], prefix: "@image_" },
                        { title: "视频参考（%1 个）", list: detailsDialog.record.videoReferences || [], prefix: "@video_" },
                        { title: "音频参考（%1 个）", list: detailsDialog.record.audioReferences || [], prefix: "@audio_" }
                    ]
                    delegate: ColumnLayout {
                        id: refGroup
                        required property var modelData
                        visible: modelData.list.length > 0
                        SectionLabel { text: refGroup.modelData.title.arg(refGroup.modelData.list.length) }
                        Text {
                            text: refGroup.modelData.list.map((r, i) => refGroup.modelData.prefix + (i + 1) + " " + (r.name || "")).join("\n")
                            color: Ui.Theme.textSecondary
                            font.pixelSize: Ui.Theme.fontSizeSmall
                        }
                    }
                }
            }
        }
        buttons: [
            Ui.Button { visible: detailsDialog.video !== null; text: GenerationLabels.download; onClicked: page.download(detailsDialog.record.id) },
            Ui.Button {
                objectName: "detailsReuseButton"
                kind: "primary"
                text: GenerationLabels.reuseSettings
                onClicked: {
                    VideoWorkbench.reuse(detailsDialog.record.id)
                    detailsDialog.close()
                }
            }
        ]
    }

    CreditDialog { id: creditDialog }

    Ui.ConfirmDialog {
        id: retryConfirm
        property string recordId: ""
        title: GenerationLabels.regenerate
        text: "将用原提示词和参数重新提交一次视频生成，会消耗积分。确定继续？"
        confirmText: GenerationLabels.regenerate
        onAccepted: VideoWorkbench.retry(recordId)
    }

    Ui.ConfirmDialog {
        id: deleteConfirm
        objectName: "deleteConfirm"
        title: "删除生成记录"
        text: "确定删除选中的 " + VideoWorkbench.selection.length + " 条生成记录吗？"
        confirmText: GenerationLabels.remove
        danger: true
        onAccepted: VideoWorkbench.deleteSelection()
    }

    AssetPickerModal {
        id: assetPicker
        onInsert: item => {
            VideoWorkbench.importAsset(item)
            assetPicker.close()
        }
    }

    PromptSelectDialog {
        id: promptDialog
        onSelect: prompt => VideoWorkbench.prompt = prompt
    }
}
