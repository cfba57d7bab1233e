pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Library

// "我的素材" at /assets: search, the type row, the cards of one page and the pager, with the
// details drawer, the add and edit dialog and the delete confirmation. Everything it does goes
// through AssetListController and AssetEditorController.
Item {
    id: page
    objectName: "assetsPage"

    readonly property int columns: width >= 1280 ? 4 : width >= 940 ? 3 : width >= 620 ? 2 : 1
    property alias controller: controller
    property alias editorDialog: editorDialog

    function downloadAsset(id) {
        const reply = HostServices.saveDialog({ defaultPath: controller.downloadFileName(id) })
        reply.finished.connect(path => {
            if (path)
                controller.download(id, path)
        })
    }

    AssetListController {
        id: controller
        onPendingDeleteChanged: {
            if (controller.pendingDeleteId !== "")
                confirmDelete.open()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 32
        anchors.rightMargin: 32
        anchors.topMargin: 24
        anchors.bottomMargin: 16
        spacing: 16

        Column {
            Layout.fillWidth: true
            spacing: 6

            Text {
                objectName: "heading"
                text: "我的素材"
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeHeading
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                text: "收藏常用图片、视频、音频素材，按类型、标题和标签快速查找。"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Ui.TextField {
                objectName: "searchField"
                Layout.preferredWidth: 520
                Layout.maximumWidth: 520
                Layout.fillWidth: true
                iconName: "search"
                clearable: true
                placeholderText: "搜索标题、内容、标签或来源"
                accessibleName: LibraryLabels.searchAssets
                onTextChanged: controller.search = text
            }
            Item { Layout.fillWidth: true }
            Ui.Button {
                objectName: "addButton"
                kind: "primary"
                iconName: "plus"
                text: LibraryLabels.addAssetTitle
                enabled: controller.hydrated
                onClicked: editorDialog.openNew()
            }
        }

        Row {
            objectName: "typeRow"
            spacing: 8

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: LibraryLabels.kind
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Repeater {
                model: controller.typeOptions
                delegate: Ui.Tag {
                    required property var modelData
                    objectName: "type-" + modelData.value
                    anchors.verticalCenter: parent.verticalCenter
                    checkable: true
                    checked: controller.type === modelData.value
                    text: modelData.label
                    onClicked: {
                        controller.type = modelData.value
                        checked = Qt.binding(() => controller.type === modelData.value)
                    }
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
                // A failed read is retried; the user sees why the assets are not there yet.
                text: controller.restoreError !== "" ? controller.restoreError : "正在加载素材..."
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
                visible: controller.hydrated && controller.total === 0
                iconName: "stacked-pictures"
                title: "没有找到素材"

                Ui.Button {
                    objectName: "emptyAddButton"
                    kind: "primary"
                    iconName: "plus"
                    text: LibraryLabels.addAssetTitle
                    onClicked: editorDialog.openNew()
                }
            }

            GridView {
                id: grid
                objectName: "cardGrid"
                anchors.fill: parent
                // Each cell keeps a 16 pixel gap on its right; the last column's reaches past the edge.
                anchors.rightMargin: -16
                visible: controller.hydrated && controller.total > 0
                clip: true
                model: controller.model
                cellWidth: Math.floor(width / page.columns)
                cellHeight: 416
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {}

                delegate: Item {
                    id: cell

                    required property string assetId
                    required property string kind
                    required property string kindLabel
                    required property string title
                    required property string sourceText
                    required property string coverUrl
                    required property string description
                    required property var tagsPreview
                    required property bool hasTags

                    width: grid.cellWidth
                    height: grid.cellHeight

                    AssetCard {
                        objectName: "card-" + cell.assetId
                        anchors.fill: parent
                        anchors.rightMargin: 16
                        anchors.bottomMargin: 16
                        assetId: cell.assetId
                        kind: cell.kind
                        kindLabel: cell.kindLabel
                        title: cell.title
                        sourceText: cell.sourceText
                        coverUrl: cell.coverUrl
                        description: cell.description
                        tagsPreview: cell.tagsPreview
                        hasTags: cell.hasTags
                        onViewRequested: {
                            controller.openDetails(cell.assetId)
                            detailsDrawer.open()
                        }
                        onEditRequested: editorDialog.openEdit(cell.assetId)
                        onDownloadRequested: page.downloadAsset(cell.assetId)
                        onDeleteRequested: controller.requestDelete(cell.assetId)
                    }
                }
            }
        }

        AssetPager {
            objectName: "pager"
            Layout.alignment: Qt.AlignRight
            visible: controller.total > 0
            page: controller.page
            pageCount: controller.pageCount
            total: controller.total
            pageSize: controller.pageSize
            pageSizeOptions: controller.pageSizeOptions
            onPageRequested: number => controller.page = number
            onPageSizeRequested: size => controller.pageSize = size
        }
    }

    AssetDetailsDrawer {
        id: detailsDrawer
        objectName: "detailsDrawer"
        details: controller.details
        onClosed: controller.closeDetails()
        onCopyRequested: id => controller.copyText(id)
        onDownloadRequested: id => page.downloadAsset(id)
    }

    AssetEditorDialog {
        id: editorDialog
        objectName: "editorDialog"
    }

    Ui.ConfirmDialog {
        id: confirmDelete
        objectName: "deleteConfirmDialog"
        title: "删除素材"
        text: controller.deleteConfirmText
        confirmText: LibraryLabels.remove
        danger: true
        onAccepted: controller.confirmDelete()
        onRejected: controller.cancelDelete()
    }
}
