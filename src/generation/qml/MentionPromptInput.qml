pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as C
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Generation

// The prompt field with "@" mentions of the reference material: a menu at the caret after "@",
// the "@插入参考素材" picker, the length counter and one chip per mentioned reference.
ColumnLayout {
    id: root

    property string value: ""
    property int rows: 14
    property string placeholder: "描述内容…"
    property int maxLength: 0
    property var imageReferences: []
    property var videoReferences: []
    property var audioReferences: []
    property string labelMode: "image"
    property string accessibleName: GenerationLabels.prompt
    readonly property alias input: field.input
    readonly property alias menu: menu
    readonly property alias mentions: mentions

    signal changed(string text)

    property int atPosition: -1

    spacing: 8

    MentionPrompt {
        id: mentions
        images: root.imageReferences
        videos: root.videoReferences
        audios: root.audioReferences
    }

    // Edits go through remove() and insert() so that the field keeps following `value`.
    function choose(label) {
        const from = menu.visible ? root.atPosition : field.input.selectionStart
        const to = menu.visible ? field.input.cursorPosition : field.input.selectionEnd
        const result = mentions.insert(field.input.text, from, to, label)
        menu.close()
        picker.close()
        root.atPosition = -1
        field.input.remove(from, to)
        field.input.insert(from, "@" + label)
        field.input.cursorPosition = result.caret // qmllint disable type
        field.input.forceActiveFocus()
    }

    Ui.TextArea {
        id: field
        objectName: "mentionField"
        Layout.fillWidth: true
        minHeight: root.rows * 20
        maxHeight: root.rows * 20
        text: root.value
        placeholderText: root.placeholder
        accessibleName: root.accessibleName
        Connections {
            target: field.input
            function onTextChanged() {
                const text = field.input.text
                if (root.maxLength > 0 && text.length > root.maxLength) {
                    field.input.remove(root.maxLength, text.length)
                    return
                }
                if (text !== root.value)
                    root.changed(text)
                const caret = field.input.cursorPosition
                if (caret > 0 && text.charAt(caret - 1) === "@" && mentions.entries.length > 0) {
                    root.atPosition = caret - 1
                    const rect = field.input.cursorRectangle
                    const point = field.input.mapToItem(root.Window.contentItem, rect.x, rect.y + rect.height)
                    const win = root.Window.contentItem
                    menu.x = 0
                    menu.y = 0
                    const local = win.mapToItem(menu.parent, Math.max(8, Math.min(point.x, win.width - 248)),
                                                Math.max(8, Math.min(point.y, win.height - 260)))
                    menu.x = local.x
                    menu.y = local.y
                    menu.open()
                } else if (menu.visible && !mentions.menuStaysOpen(text, root.atPosition, caret)) {
                    menu.close()
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Ui.Button {
            objectName: "insertMentionButton"
            text: "@插入参考素材"
            size: "small"
            onClicked: picker.open()
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "mentionCounter"
            visible: root.maxLength > 0
            text: field.input.text.length + "/" + root.maxLength
            color: Ui.Theme.textTertiary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }
    }

    Flow {
        Layout.fillWidth: true
        spacing: 6
        visible: chips.count > 0
        Repeater {
            id: chips
            model: mentions.mentioned(field.input.text)
            delegate: Ui.Tag {
                required property var modelData
                text: "@" + modelData.label + (modelData.name ? " " + modelData.name : "")
            }
        }
    }

    component EntryRow: C.ItemDelegate {
        id: entry
        required property var modelData
        width: ListView.view ? ListView.view.width : 220
        height: 40
        Accessible.role: Accessible.MenuItem
        Accessible.name: "@" + modelData.label + " " + (modelData.name || "")
        onClicked: root.choose(modelData.label)
        contentItem: RowLayout {
            spacing: 8
            Rectangle {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 4
                color: Ui.Theme.surfaceRaised
                Image {
                    anchors.fill: parent
                    visible: entry.modelData.kind === "image"
                    source: entry.modelData.kind === "image" ? entry.modelData.url : ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Ui.Icon {
                    anchors.centerIn: parent
                    visible: entry.modelData.kind !== "image"
                    name: entry.modelData.kind === "video" ? "video-camera" : "music"
                    size: 16
                }
            }
            Text {
                text: "@" + entry.modelData.label
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Text {
                Layout.fillWidth: true
                text: entry.modelData.name || ""
                elide: Text.ElideRight
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }
        background: Rectangle { color: entry.hovered || entry.visualFocus ? Ui.Theme.optionHoverBackground : "transparent" }
    }

    C.Popup {
        id: menu
        objectName: "mentionMenu"
        parent: root.Window.contentItem
        width: 240
        height: Math.min(252, menuColumn.implicitHeight + 16)
        padding: 8
        closePolicy: C.Popup.CloseOnEscape | C.Popup.CloseOnPressOutside
        focus: false
        background: Rectangle {
            color: Ui.Theme.surface
            border.color: Ui.Theme.border
            radius: 8
        }
        ColumnLayout {
            id: menuColumn
            anchors.fill: parent
            Accessible.role: Accessible.PopupMenu
            Accessible.name: "选择参考素材"
            RowLayout {
                Text { text: "@"; color: Ui.Theme.primary; font.pixelSize: Ui.Theme.fontSize; font.weight: Font.DemiBold }
                Text { text: "选择参考素材"; color: Ui.Theme.textSecondary; font.family: Ui.Theme.fontFamily; font.pixelSize: Ui.Theme.fontSizeSmall }
            }
            ListView {
                objectName: "mentionMenuList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                implicitHeight: contentHeight
                clip: true
                model: mentions.entries
                delegate: EntryRow {}
            }
        }
    }

    Ui.Dialog {
        id: picker
        objectName: "mentionPicker"
        title: "@插入参考素材"
        preferredWidth: 420
        ColumnLayout {
            width: picker.availableWidth
            Text {
                visible: mentions.entries.length === 0
                text: "还没有上传参考素材"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Repeater {
                model: [{ kind: "image", title: GenerationLabels.pictureReference }, { kind: "video", title: GenerationLabels.videoReference }, { kind: "audio", title: GenerationLabels.audioReference }]
                delegate: ColumnLayout {
                    id: group
                    required property var modelData
                    readonly property var items: mentions.entries.filter(e => e.kind === group.modelData.kind) // qmllint disable type
                    visible: items.length > 0
                    Layout.fillWidth: true
                    Text {
                        text: group.modelData.title
                        color: Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: group.items
                        delegate: EntryRow { width: picker.availableWidth }
                    }
                }
            }
        }
    }
}
