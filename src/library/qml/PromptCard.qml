pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// One prompt: cover, title, date, three lines of the prompt, its tags and the action. The
// action defaults to "复制" as a plain text button; `extraActionLabel` adds a second one.
Rectangle {
    id: card

    property string title: ""
    property string prompt: ""
    property string coverUrl: ""
    property string category: ""
    property color tint: Ui.Theme.menuItemActiveBackground
    property var tags: []
    property string date: ""
    property string actionLabel: "复制"
    property string actionIcon: "copy"
    property string actionType: "text"
    property string extraActionLabel: ""

    signal open()
    signal action()
    signal extraAction()

    radius: Ui.Theme.radiusLarge
    color: Ui.Theme.surface
    border.width: 1
    border.color: Ui.Theme.border
    clip: true
    Accessible.role: Accessible.Grouping
    Accessible.name: card.title

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        T.AbstractButton {
            id: cover
            objectName: "promptCover"
            Layout.fillWidth: true
            Layout.preferredHeight: 96
            Accessible.role: Accessible.Button
            Accessible.name: LibraryLabels.viewPrefix + card.title
            onClicked: card.open()
            background: Rectangle {
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, Ui.Theme.dark ? 0.28 : 0.35) }
                    GradientStop { position: 1; color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, Ui.Theme.dark ? 0.08 : 0.12) }
                }
                Ui.FocusRing { visible: cover.visualFocus; radius_: 0 }
            }
            contentItem: Item {
                Image {
                    id: coverImage
                    anchors.fill: parent
                    visible: status === Image.Ready
                    source: card.coverUrl
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 480
                }
                Text {
                    anchors.centerIn: parent
                    width: parent.width - 24
                    visible: coverImage.status !== Image.Ready
                    horizontalAlignment: Text.AlignHCenter
                    text: card.category
                    elide: Text.ElideRight
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeLarge
                    font.weight: Font.DemiBold
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 12
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Text {
                    objectName: "promptTitle"
                    Layout.fillWidth: true
                    text: card.title
                    elide: Text.ElideRight
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    font.weight: Font.DemiBold
                }
                Text {
                    visible: card.date !== ""
                    text: card.date
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            T.AbstractButton {
                id: textButton
                Layout.fillWidth: true
                implicitHeight: promptText.implicitHeight
                Accessible.role: Accessible.Button
                Accessible.name: card.title + "：" + card.prompt
                onClicked: card.open()
                background: Item {
                    Ui.FocusRing { visible: textButton.visualFocus }
                }
                contentItem: Text {
                    id: promptText
                    text: card.prompt
                    wrapMode: Text.Wrap
                    maximumLineCount: 3
                    elide: Text.ElideRight
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    lineHeight: 1.15
                }
            }
            Flow {
                Layout.fillWidth: true
                Layout.maximumHeight: 52
                clip: true
                spacing: 4
                Repeater {
                    model: card.tags
                    delegate: Ui.Tag {
                        required property string modelData
                        text: modelData
                        accessibleName: "标签 " + modelData
                    }
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                Ui.Button {
                    objectName: "promptAction"
                    Layout.fillWidth: card.actionType === "primary"
                    kind: card.actionType
                    size: "small"
                    iconName: card.actionIcon
                    text: card.actionLabel
                    accessibleName: card.actionLabel + " " + card.title
                    onClicked: card.action()
                }
                Ui.Button {
                    objectName: "promptExtraAction"
                    visible: card.extraActionLabel !== ""
                    kind: "text"
                    size: "small"
                    iconName: "bookmark"
                    text: card.extraActionLabel
                    accessibleName: card.extraActionLabel + " " + card.title
                    onClicked: card.extraAction()
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
}
