pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// The board library at /canvas: header with its actions, then the loading text, the empty state
// or the grid of cards. Everything it does goes through CanvasListController.
Item {
    id: page
    objectName: "canvasListPage"

    readonly property int columns: width >= 1280 ? 3 : width >= 640 ? 2 : 1
    readonly property var bundleFilters: [{ name: "画布压缩包", extensions: ["zip"] }]
    property alias controller: controller

    function exportBoards(ids) {
        const reply = HostServices.saveDialog({ defaultPath: controller.exportFileName(ids), filters: page.bundleFilters })
        reply.finished.connect(path => {
            if (path)
                controller.exportProjects(ids, path)
        })
    }

    function importBoards() {
        const reply = HostServices.openDialog({ filters: page.bundleFilters })
        reply.finished.connect(path => {
            if (path)
                controller.importBundle(path)
        })
    }

    CanvasListController {
        id: controller
    }

    // Boards are opened from here: the board page's types are compiled in the background once
    // the list is on screen, so that opening a board does not wait for them.
    property Component editorPage: null
    Timer {
        interval: 300
        running: true
        onTriggered: page.editorPage = Qt.createComponent("CanvasEditorPage.qml", Component.Asynchronous, page)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 24
        spacing: 20

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Column {
                Layout.fillWidth: true
                spacing: 4

                Text {
                    text: "画布库"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
                Text {
                    text: "云雀工坊"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeHeading
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
            }

            Ui.Button {
                objectName: "exportSelectedButton"
                visible: controller.selectedCount > 0
                enabled: controller.hydrated && !controller.busy
                iconName: "download"
                text: "导出选中"
                onClicked: page.exportBoards(controller.selectedIds())
            }
            Ui.Button {
                objectName: "deleteSelectedButton"
                visible: controller.selectedCount > 0
                enabled: controller.hydrated
                iconName: "trash"
                text: CanvasLabels.deleteSelected
                onClicked: controller.requestDeleteSelected()
            }
            Ui.Button {
                objectName: "deleteAllButton"
                visible: controller.count > 0
                enabled: controller.hydrated
                text: "删除全部"
                onClicked: controller.requestDeleteAll()
            }
            Ui.Button {
                objectName: "importButton"
                enabled: controller.hydrated && !controller.busy
                iconName: "upload"
                text: CanvasLabels.importBoardAction
                onClicked: page.importBoards()
            }
            Ui.Button {
                objectName: "createButton"
                kind: "primary"
                enabled: controller.hydrated
                iconName: "plus"
                text: CanvasLabels.newBoard
                onClicked: controller.createProject()
            }
        }

        RowLayout {
            objectName: "transferProgress"
            Layout.fillWidth: true
            visible: controller.busy
            spacing: 12

            Ui.Spinner { size: 16 }
            Text {
                text: controller.busyText + " " + Math.round(controller.progress * 100) + "%"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                Accessible.role: Accessible.ProgressBar
                Accessible.name: text
            }
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 4
                radius: 2
                color: Ui.Theme.track

                Rectangle {
                    width: parent.width * controller.progress
                    height: parent.height
                    radius: 2
                    color: Ui.Theme.primary
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Text {
                objectName: "loadingText"
                anchors.centerIn: parent
                visible: !controller.hydrated
                width: Math.min(parent.width - 48, 560)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                // A failed read is retried; the user sees why the boards are not there yet.
                text: controller.restoreError !== "" ? controller.restoreError : "正在加载画布..."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }

            Ui.EmptyState {
                objectName: "emptyState"
                anchors.centerIn: parent
                width: Math.min(parent.width, 420)
                visible: controller.hydrated && controller.count === 0
                iconName: "expand-arrows"
                title: "还没有画布"
                description: "新建一个画布后，就可以独立保存节点、连线和画布外观。"

                Ui.Button {
                    objectName: "emptyCreateButton"
                    kind: "primary"
                    iconName: "plus"
                    text: CanvasLabels.newBoard
                    onClicked: controller.createProject()
                }
            }

            GridView {
                id: grid
                objectName: "cardGrid"
                anchors.fill: parent
                // Each cell keeps a 16 pixel gap on its right; the last column's reaches past the edge.
                anchors.rightMargin: -16
                visible: controller.hydrated && controller.count > 0
                clip: true
                model: controller.model
                cellWidth: Math.floor(width / page.columns)
                cellHeight: 272
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {}

                delegate: Item {
                    id: cell

                    required property string projectId
                    required property string title
                    required property string countsText
                    required property string updatedText
                    required property bool selected
                    required property bool renaming

                    width: grid.cellWidth
                    height: grid.cellHeight

                    CanvasCard {
                        objectName: "card-" + cell.projectId
                        anchors.fill: parent
                        anchors.rightMargin: 16
                        anchors.bottomMargin: 16
                        projectId: cell.projectId
                        title: cell.title
                        countsText: cell.countsText
                        updatedText: cell.updatedText
                        selected: cell.selected
                        renaming: cell.renaming
                        renameDraft: controller.renameDraft
                        previews: controller.previews
                        onOpenRequested: controller.openProject(cell.projectId)
                        onSelectToggled: checked => controller.setSelected(cell.projectId, checked)
                        onExportRequested: page.exportBoards([cell.projectId])
                        onRenameRequested: controller.startRename(cell.projectId)
                        onDeleteRequested: controller.requestDelete([cell.projectId])
                        onRenameDraftEdited: text => controller.renameDraft = text
                        onRenameAccepted: controller.commitRename()
                        onRenameCancelled: controller.cancelRename()
                    }
                }
            }
        }
    }

    Ui.ConfirmDialog {
        id: confirmDelete
        objectName: "deleteConfirmDialog"
        title: "删除画布？"
        text: controller.deleteConfirmText
        confirmText: CanvasLabels.deleteAction
        danger: true
        onAccepted: controller.confirmDelete()
        onRejected: controller.cancelDelete()
    }

    Connections {
        target: controller
        function onPendingDeleteChanged() {
            if (controller.pendingDeleteCount > 0)
                confirmDelete.open()
            else
                confirmDelete.close()
        }
    }
}
