pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Library

// LibraryLabels.addAssetTitle / "编辑素材": the form on the left, the preview on the right. Everything it does
// goes through AssetEditorController; the dialog only lays out.
Ui.Dialog {
    id: dialog

    property alias editor: editor

    function openNew() {
        editor.startNew()
        tagInput.text = ""
        open()
    }
    function openEdit(id) {
        if (!editor.startEdit(id))
            return
        tagInput.text = ""
        open()
    }
    function chooseFiles() {
        const reply = HostServices.openDialog({ multiple: true, filters: editor.fileFilters })
        reply.finished.connect(paths => {
            if (paths)
                editor.chooseFiles(paths)
        })
    }
    function save() {
        if (tagInput.text !== "") {
            editor.addTags(tagInput.text)
            tagInput.text = ""
        }
        editor.save()
    }

    title: editor.dialogTitle
    preferredWidth: 980
    onRejected: editor.cancel()
    onClosed: player.stop()

    AssetEditorController {
        id: editor
        onCloseRequested: dialog.close()
        onKindChanged: kindChoice.currentValue = editor.kind
    }

    component Label: Text {
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        font.weight: Font.Medium
    }

    RowLayout {
        width: dialog.availableWidth
        spacing: 24

        ColumnLayout {
            Layout.preferredWidth: dialog.availableWidth - 340 - 24
            Layout.alignment: Qt.AlignTop
            spacing: 14

            Column {
                Layout.fillWidth: true
                spacing: 6

                Label { text: LibraryLabels.kind }
                Ui.SegmentedChoice {
                    id: kindChoice
                    objectName: "kindChoice"
                    accessibleName: LibraryLabels.kind
                    enabled: !editor.busy
                    model: editor.kindOptions
                    currentValue: editor.kind
                    onActivated: value => editor.kind = value
                }
            }
            Ui.TextField {
                objectName: "titleField"
                Layout.fillWidth: true
                label: "标题"
                placeholderText: "选填，默认使用文件名"
                text: editor.title
                onTextChanged: editor.title = text
                onAccepted: dialog.save()
            }
            Column {
                Layout.fillWidth: true
                spacing: 6

                Ui.TextField {
                    id: tagInput
                    objectName: "tagInput"
                    width: parent.width
                    label: LibraryLabels.tags
                    placeholderText: "输入标签后回车"
                    onAccepted: {
                        editor.addTags(text)
                        text = ""
                    }
                }
                Flow {
                    objectName: "tagList"
                    width: parent.width
                    spacing: 6
                    visible: editor.tags.length > 0

                    Repeater {
                        model: editor.tags
                        delegate: Ui.Tag {
                            required property string modelData
                            text: modelData
                            closable: true
                            onClosed: editor.removeTag(modelData)
                        }
                    }
                }
            }
            Ui.TextField {
                objectName: "sourceField"
                Layout.fillWidth: true
                label: "来源"
                placeholderText: "手动添加 / 画布 / 提示词库"
                text: editor.source
                onTextChanged: editor.source = text
                onAccepted: dialog.save()
            }
            Ui.TextArea {
                objectName: "noteField"
                Layout.fillWidth: true
                label: LibraryLabels.note
                placeholderText: "可选"
                minHeight: 56
                maxHeight: 96
                text: editor.note
                onTextChanged: editor.note = text
            }
            Column {
                Layout.fillWidth: true
                spacing: 8

                Label { text: editor.fileLabel }
                Row {
                    spacing: 12

                    Ui.Button {
                        objectName: "chooseFileButton"
                        iconName: "upload"
                        text: editor.chooseButtonText
                        loading: editor.busy
                        onClicked: dialog.chooseFiles()
                    }
                    Text {
                        objectName: "statusText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: editor.statusText
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
                RowLayout {
                    objectName: "uploadProgress"
                    width: parent.width
                    visible: editor.busy
                    spacing: 12

                    Text {
                        text: editor.busyText + " " + Math.round(editor.progress * 100) + "%"
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                        Accessible.role: Accessible.ProgressBar
                        Accessible.name: text
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 4
                        radius: 2
                        color: Ui.Theme.track

                        Rectangle {
                            width: parent.width * editor.progress
                            height: parent.height
                            radius: 2
                            color: Ui.Theme.primary
                        }
                    }
                }
                Text {
                    objectName: "batchHint"
                    width: parent.width
                    text: editor.batchHint
                    wrapMode: Text.Wrap
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
        }

        ColumnLayout {
            Layout.preferredWidth: 340
            Layout.alignment: Qt.AlignTop
            spacing: 10

            Label { text: LibraryLabels.preview }
            Rectangle {
                objectName: "previewBox"
                Layout.fillWidth: true
                Layout.preferredHeight: 260
                radius: Ui.Theme.radius
                color: Ui.Theme.menuItemActiveBackground
                border.width: 1
                border.color: Ui.Theme.border
                clip: true

                Image {
                    objectName: "previewImage"
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: editor.kind === "image" && editor.previewUrl !== ""
                    source: visible ? editor.previewUrl : ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: LibraryLabels.picturePreview
                }
                MediaPreview {
                    id: player
                    objectName: "previewPlayer"
                    anchors.fill: parent
                    anchors.margins: 1
                    visible: editor.kind !== "image" && editor.previewUrl !== ""
                    source: visible ? editor.previewUrl : ""
                    video: editor.kind === "video"
                }
                Text {
                    anchors.centerIn: parent
                    visible: editor.previewUrl === ""
                    text: "暂无预览"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
            Text {
                objectName: "previewTitle"
                Layout.fillWidth: true
                text: editor.previewTitle
                elide: Text.ElideRight
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            Flow {
                Layout.fillWidth: true
                spacing: 6

                Repeater {
                    model: editor.tags
                    delegate: Ui.Tag {
                        required property string modelData
                        text: modelData
                    }
                }
                Text {
                    visible: editor.tags.length === 0
                    text: "未打标签"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "cancelButton"
            text: "取消"
            onClicked: dialog.reject()
        },
        Ui.Button {
            objectName: "saveButton"
            kind: "primary"
            text: "保存"
            loading: editor.busy
            onClicked: dialog.save()
        }
    ]
}
