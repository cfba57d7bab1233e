pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Canvas

// One board in the list: check box, title (or its rename field), counts, update time, a
// miniature of the board and the export, rename and delete buttons. Clicking anywhere else opens
// the board.
Rectangle {
    id: card

    required property string projectId
    required property string title
    required property string countsText
    required property string updatedText
    required property bool selected
    required property bool renaming
    required property string renameDraft
    property BoardPreviews previews: null

    signal openRequested()
    signal selectToggled(bool checked)
    signal exportRequested()
    signal renameRequested()
    signal deleteRequested()
    signal renameDraftEdited(string text)
    signal renameAccepted()
    signal renameCancelled()

    implicitHeight: 148 + preview.height + 8
    radius: Ui.Theme.radiusLarge
    color: hover.hovered && !renaming ? Ui.Theme.surfaceRaised : Ui.Theme.surface
    border.width: 1
    border.color: selected ? Ui.Theme.primary : activeFocus ? Ui.Theme.borderStrong : Ui.Theme.border
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: card.title
    Accessible.description: card.countsText + "，" + card.updatedText

    Keys.onReturnPressed: if (!card.renaming) card.openRequested()
    Keys.onEnterPressed: if (!card.renaming) card.openRequested()

    Behavior on color { ColorAnimation { duration: Ui.Theme.animationDuration } }

    HoverHandler { id: hover }

    MouseArea {
        objectName: "cardArea"
        anchors.fill: parent
        enabled: !card.renaming
        cursorShape: Qt.PointingHandCursor
        onClicked: card.openRequested()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            Ui.CheckBox {
                objectName: "selectBox"
                checked: card.selected
                accessibleName: "选择 " + card.title
                onToggled: card.selectToggled(checked)
            }

            Text {
                objectName: "cardTitle"
                Layout.fillWidth: true
                visible: !card.renaming
                text: card.title
                elide: Text.ElideRight
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Ui.TextField {
                id: renameField
                objectName: "renameField"
                Layout.fillWidth: true
                visible: card.renaming
                accessibleName: CanvasLabels.boardName
                text: card.renameDraft
                onTextEdited: card.renameDraftEdited(text)
                // Handled here, so the key does not travel on to the card and open the board.
                Keys.onReturnPressed: card.renameAccepted()
                Keys.onEnterPressed: card.renameAccepted()
                Keys.onEscapePressed: card.renameCancelled()
                onVisibleChanged: {
                    if (visible) {
                        text = card.renameDraft
                        input.selectAll()
                        forceActiveFocus()
                    }
                }
            }

            Ui.IconButton {
                objectName: "saveNameButton"
                visible: card.renaming
                size: "small"
                iconName: "check"
                toolTip: "保存名称"
                onClicked: card.renameAccepted()
            }

            Ui.IconButton {
                objectName: "cancelRenameButton"
                visible: card.renaming
                size: "small"
                iconName: "close"
                toolTip: "取消重命名"
                onClicked: card.renameCancelled()
            }
        }

        Text {
            objectName: "countsText"
            Layout.fillWidth: true
            text: card.countsText
            elide: Text.ElideRight
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }

        Text {
            objectName: "updatedText"
            Layout.fillWidth: true
            text: card.updatedText
            elide: Text.ElideRight
            color: Ui.Theme.textTertiary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: preview.height
            radius: Ui.Theme.radius
            color: Ui.Theme.windowBackground
            Accessible.ignored: true

            BoardPreviewItem {
                id: preview
                objectName: "boardPreview"
                anchors.left: parent.left
                anchors.right: parent.right
                height: 96
                previews: card.previews
                projectId: card.projectId
                dark: Ui.Theme.dark
            }
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 4

            Ui.IconButton {
                objectName: "exportButton"
                size: "small"
                iconName: "download"
                toolTip: "导出"
                onClicked: card.exportRequested()
            }
            Ui.IconButton {
                objectName: "renameButton"
                size: "small"
                iconName: "edit"
                toolTip: "重命名"
                onClicked: card.renameRequested()
            }
            Ui.IconButton {
                objectName: "deleteButton"
                size: "small"
                iconName: "trash"
                iconColor: Ui.Theme.danger
                toolTip: CanvasLabels.deleteAction
                onClicked: card.deleteRequested()
            }
        }
    }
}
