pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// "提示词库": picks one prompt. select() receives the prompt text and the dialog closes:
//   PromptSelectDialog { id: prompts; onSelect: text => composer.text = text }
// It is modal, so the wheel and keys stay inside; canvasNoZoom tells the editor's shortcuts
// to leave its keys alone.
Ui.Dialog {
    id: dialog

    property alias controller: controller
    readonly property bool canvasNoZoom: true

    signal select(string prompt)

    function choose(index) {
        dialog.select(controller.promptText(index))
        dialog.close()
    }

    title: "提示词库"
    preferredWidth: 1040

    PromptListController {
        id: controller
        active: dialog.opened
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12

        PromptFilters {
            Layout.fillWidth: true
            controller: controller
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(520, Math.max(160, list.contentHeight))

            Ui.Spinner {
                anchors.centerIn: parent
                visible: controller.loading && controller.items.count === 0
                running: visible
                size: 28
                color: Ui.Theme.primary
            }
            Text {
                objectName: "dialogNoMatch"
                anchors.centerIn: parent
                visible: !controller.loading && controller.items.count === 0
                text: LibraryLabels.noMatchingPrompts
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            GridView {
                id: list
                objectName: "dialogGrid"
                anchors.fill: parent
                anchors.rightMargin: -12
                clip: true
                model: controller.items
                cellWidth: Math.floor(width / (width >= 900 ? 3 : 2))
                cellHeight: 290
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {}
                onContentYChanged: {
                    if (contentY + height >= contentHeight - 160)
                        controller.loadMore()
                }

                delegate: Item {
                    id: cell
                    required property int index
                    required property string promptId
                    required property string title
                    required property string prompt
                    required property string coverUrl
                    required property var tags
                    required property string date
                    required property string category
                    required property color tint
                    width: list.cellWidth
                    height: list.cellHeight
                    PromptCard {
                        objectName: "pick-" + cell.promptId
                        anchors.fill: parent
                        anchors.rightMargin: 12
                        anchors.bottomMargin: 12
                        title: cell.title
                        prompt: cell.prompt
                        coverUrl: cell.coverUrl
                        tags: cell.tags
                        date: cell.date
                        category: cell.category
                        tint: cell.tint
                        actionLabel: "使用此提示词"
                        actionIcon: "check"
                        actionType: "primary"
                        onAction: dialog.choose(cell.index)
                        onOpen: dialog.choose(cell.index)
                    }
                }
            }
        }
        Ui.Spinner {
            Layout.alignment: Qt.AlignHCenter
            visible: controller.loadingMore
            running: visible
            size: 16
        }
    }
}
