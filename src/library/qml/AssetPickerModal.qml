pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Library

// "选择素材": text, picture and video assets to insert elsewhere. A click emits insert() with
// the insertion item (see AssetPickerController); closing is left to the caller:
//   AssetPickerModal { id: picker; onInsert: item => { use(item); picker.close() } }
Ui.Dialog {
    id: dialog

    property alias controller: controller

    signal insert(var item)

    title: "选择素材"
    preferredWidth: 860
    onAboutToShow: {
        controller.reset()
        searchField.text = ""
    }

    AssetPickerController {
        id: controller
        onInserted: item => dialog.insert(item)
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Ui.TextField {
                id: searchField
                objectName: "pickerSearch"
                Layout.preferredWidth: 240
                iconName: "search"
                clearable: true
                placeholderText: LibraryLabels.searchAssets
                accessibleName: LibraryLabels.searchAssets
                onTextChanged: controller.search = text
            }
            Row {
                spacing: 6

                Repeater {
                    model: controller.typeOptions
                    delegate: Ui.Tag {
                        required property var modelData
                        objectName: "pickerType-" + modelData.value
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
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(400, grid.contentHeight)

            Ui.EmptyState {
                objectName: "pickerEmpty"
                anchors.centerIn: parent
                visible: controller.total === 0
                title: "没有素材"
            }

            GridView {
                id: grid
                objectName: "pickerGrid"
                anchors.fill: parent
                anchors.rightMargin: -12
                visible: controller.total > 0
                interactive: false
                model: controller.model
                cellWidth: Math.floor(width / 4)
                cellHeight: 200

                delegate: Item {
                    id: cell

                    required property string assetId
                    required property string kind
                    required property string kindLabel
                    required property string title
                    required property string coverUrl

                    width: grid.cellWidth
                    height: grid.cellHeight

                    Rectangle {
                        objectName: "pickerCard-" + cell.assetId
                        anchors.fill: parent
                        anchors.rightMargin: 12
                        anchors.bottomMargin: 12
                        radius: Ui.Theme.radius
                        color: Ui.Theme.surface
                        border.width: 1
                        border.color: hover.hovered || cardButton.activeFocus ? Ui.Theme.primary : Ui.Theme.border
                        clip: true

                        HoverHandler { id: hover }

                        Column {
                            anchors.fill: parent
                            anchors.margins: 8
                            spacing: 6

                            Rectangle {
                                width: parent.width
                                height: 120
                                radius: Ui.Theme.radiusSmall
                                color: Ui.Theme.menuItemActiveBackground
                                clip: true

                                Ui.RoundedPicture {
                                    anchors.fill: parent
                                    source: cell.coverUrl
                                    radius: parent.radius
                                    backdrop: Ui.Theme.surface
                                    sourceSize.width: 320
                                }
                                Text {
                                    anchors.fill: parent
                                    anchors.margins: 8
                                    visible: cell.coverUrl === ""
                                    text: cell.title
                                    wrapMode: Text.Wrap
                                    elide: Text.ElideRight
                                    horizontalAlignment: Text.AlignHCenter
                                    verticalAlignment: Text.AlignVCenter
                                    color: Ui.Theme.textSecondary
                                    font.family: Ui.Theme.fontFamily
                                    font.pixelSize: Ui.Theme.fontSizeSmall
                                }
                                Rectangle {
                                    objectName: "insertOverlay"
                                    anchors.fill: parent
                                    visible: hover.hovered || cardButton.activeFocus
                                    color: Qt.rgba(0, 0, 0, 0.45)

                                    Text {
                                        anchors.centerIn: parent
                                        text: "插入"
                                        color: "white"
                                        font.family: Ui.Theme.fontFamily
                                        font.pixelSize: Ui.Theme.fontSizeLarge
                                        font.weight: Font.DemiBold
                                    }
                                }
                            }
                            Text {
                                width: parent.width
                                text: cell.title
                                elide: Text.ElideRight
                                color: Ui.Theme.text
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSize
                            }
                            Ui.Tag {
                                kind: "info"
                                text: cell.kindLabel
                            }
                        }

                        MouseArea {
                            id: cardButton
                            objectName: "pickerCardButton"
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: "插入 " + cell.title
                            onClicked: controller.choose(cell.assetId)
                            Keys.onReturnPressed: controller.choose(cell.assetId)
                            Keys.onEnterPressed: controller.choose(cell.assetId)
                        }
                    }
                }
            }
        }

        AssetPager {
            objectName: "pickerPager"
            Layout.alignment: Qt.AlignRight
            visible: controller.pagerVisible
            page: controller.page
            pageCount: controller.pageCount
            total: controller.total
            onPageRequested: number => controller.page = number
        }
    }
}
