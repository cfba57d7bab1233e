pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Library

// "提示词中心" at /prompts: search, the category and tag rows and the cards, loading further
// pages near the bottom. Packs that could not be read are named above the cards.
Item {
    id: page
    objectName: "promptsPage"

    property alias controller: controller
    readonly property int columns: width >= 1280 ? 4 : width >= 940 ? 3 : width >= 620 ? 2 : 1

    function importPack() {
        const reply = HostServices.openDialog({ filters: [{ name: "提示词包", extensions: ["json"] }] })
        reply.finished.connect(path => {
            if (path)
                controller.importPack(Array.isArray(path) ? path[0] : path)
        })
    }

    PromptListController {
        id: controller
        active: page.visible
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 24
        anchors.bottomMargin: 16
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Column {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "heading"
                    text: "提示词中心"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Text {
                    objectName: "summary"
                    text: LibraryLabels.totalPrefix + controller.total + " 条提示词，按标题、标签与分类快速查找灵感。"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
            Ui.Button {
                objectName: "importPackButton"
                iconName: "upload"
                text: "导入提示词包"
                toolTip: "把提示词包（JSON）复制到 " + controller.userFolder
                visible: controller.userFolder !== ""
                onClicked: page.importPack()
            }
        }

        Ui.Spinner {
            objectName: "firstLoadSpinner"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
            visible: !controller.started
            running: visible
            size: 32
            color: Ui.Theme.primary
        }

        PromptFilters {
            Layout.fillWidth: true
            visible: controller.started
            controller: controller
        }

        Rectangle {
            objectName: "packProblems"
            Layout.fillWidth: true
            visible: controller.started && controller.problems.length > 0
            implicitHeight: problemColumn.implicitHeight + 16
            radius: Ui.Theme.radius
            color: Qt.rgba(Ui.Theme.warning.r, Ui.Theme.warning.g, Ui.Theme.warning.b, 0.12)
            border.width: 1
            border.color: Ui.Theme.warning
            Accessible.role: Accessible.AlertMessage
            Accessible.name: "以下提示词包未能读取：" + controller.problems.join("；") // qmllint disable type
            Column {
                id: problemColumn
                x: 12
                y: 8
                width: parent.width - 24
                spacing: 2
                Text {
                    text: "以下提示词包未能读取，已跳过："
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    font.weight: Font.DemiBold
                }
                Repeater {
                    model: controller.problems
                    delegate: Text {
                        required property string modelData
                        width: problemColumn.width
                        text: modelData
                        wrapMode: Text.Wrap
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
            }
        }

        GridView {
            id: grid
            objectName: "promptGrid"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.rightMargin: -16
            visible: controller.started
            clip: true
            model: controller.items
            cellWidth: Math.floor(width / page.columns)
            cellHeight: 300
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
                width: grid.cellWidth
                height: grid.cellHeight

                PromptCard {
                    objectName: "prompt-" + cell.promptId
                    anchors.fill: parent
                    anchors.rightMargin: 16
                    anchors.bottomMargin: 16
                    title: cell.title
                    prompt: cell.prompt
                    coverUrl: cell.coverUrl
                    tags: cell.tags
                    date: cell.date
                    category: cell.category
                    tint: cell.tint
                    extraActionLabel: LibraryLabels.addToAssets
                    onAction: controller.copyPrompt(cell.index)
                    onExtraAction: controller.saveAsAsset(cell.index)
                    onOpen: {
                        detailsDialog.index = cell.index
                        detailsDialog.details = controller.details(cell.index)
                        detailsDialog.open()
                    }
                }
            }
        }

        // Below the grid rather than its footer: Qt 6.4 cannot build view footers in bound
        // components.
        Text {
            objectName: "noMatch"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: controller.started && controller.items.count === 0 && !controller.loading
            text: LibraryLabels.noMatchingPrompts
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
        // An empty library offers its one way to fill it.
        Ui.Button {
            objectName: "emptyImportButton"
            Layout.alignment: Qt.AlignHCenter
            kind: "primary"
            iconName: "upload"
            text: "导入提示词包"
            visible: controller.started && controller.total === 0 && !controller.loading
                     && controller.userFolder !== ""
            onClicked: page.importPack()
        }
        Text {
            objectName: "statusLine"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            visible: controller.started && text !== ""
            text: controller.loadingMore ? "加载中..."
                : controller.hasNextPage ? "继续向下滚动加载更多"
                : controller.items.count > 0 ? "已经到底了" : ""
            color: Ui.Theme.textTertiary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }
    }

    PromptDetailsDialog {
        id: detailsDialog
        objectName: "promptDetails"
        property int index: -1
        onCopyRequested: controller.copyPrompt(index)
        onSaveRequested: controller.saveAsAsset(index)
    }
}
