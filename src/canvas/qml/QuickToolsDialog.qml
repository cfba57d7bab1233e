pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Canvas

// "自定义工具栏": which items a picture node's toolbar shows and whether its buttons carry text.
// It starts from the stored setting every time it opens; "保存" stores and applies the choice.
Ui.Dialog {
    id: dialog

    required property NodeToolbarController controller
    property var chosen: []
    property bool labels: true
    readonly property var available: controller.choices.map(item => item.id) // qmllint disable type
    readonly property var previewItems: controller.choices.filter(item => chosen.indexOf(item.id) >= 0) // qmllint disable type

    title: "自定义工具栏"
    preferredWidth: 760
    onAboutToShow: {
        chosen = controller.settings.ids
        labels = controller.settings.showLabels
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 14

        Text {
            Layout.fillWidth: true
            text: "选择你想在图片节点编辑栏中使用的快捷工具。"
            color: Ui.Theme.textSecondary
            wrapMode: Text.Wrap
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: previewColumn.implicitHeight + 28
            radius: Ui.Theme.radiusLarge
            color: Ui.Theme.surface
            border.width: 1
            border.color: Ui.Theme.border

            Column {
                id: previewColumn
                x: 14
                y: 14
                width: parent.width - 28
                spacing: 10

                Text {
                    text: "节点预览"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
                Flickable {
                    id: previewScroll
                    width: parent.width
                    height: 48
                    contentWidth: Math.max(width, previewBar.width)
                    contentX: overflow > 0 ? scroller.value * overflow : 0
                    interactive: false
                    clip: true
                    readonly property real overflow: Math.max(0, previewBar.width - width)

                    Rectangle {
                        id: previewBar
                        x: previewScroll.overflow > 0 ? 0 : (previewScroll.width - width) / 2
                        width: previewRow.implicitWidth + 16
                        height: 48
                        radius: 18
                        color: "white"
                        border.width: 1
                        border.color: "#e5e3dd"

                        Row {
                            id: previewRow
                            anchors.centerIn: parent
                            spacing: 2

                            Repeater {
                                model: dialog.previewItems
                                NodeToolbarButton {
                                    required property var modelData
                                    item: modelData
                                    showLabel: dialog.labels
                                    enabled: false
                                }
                            }
                            NodeToolbarButton {
                                item: ({ id: "more", title: CanvasLabels.configureQuickTools, label: CanvasLabels.more, icon: "more",
                                         danger: false, pressed: true })
                                showLabel: dialog.labels
                                enabled: false
                            }
                        }
                    }
                }
                // Scrolls the preview when it is wider than the card.
                Item {
                    id: scroller
                    objectName: "previewScroller"
                    visible: previewScroll.overflow > 0
                    width: parent.width
                    height: visible ? 10 : 0
                    property real value: 0
                    readonly property real thumbWidth: Math.max(64, previewScroll.width / previewBar.width * width)

                    Rectangle {
                        anchors.fill: parent
                        radius: 5
                        color: Ui.Theme.track
                    }
                    Rectangle {
                        x: scroller.value * (scroller.width - width)
                        width: scroller.thumbWidth
                        height: parent.height
                        radius: 5
                        color: Ui.Theme.textTertiary
                    }
                    MouseArea {
                        anchors.fill: parent
                        function follow(x) {
                            scroller.value = Math.max(0, Math.min(1, (x - scroller.thumbWidth / 2)
                                                                      / Math.max(1, scroller.width - scroller.thumbWidth)))
                        }
                        onPressed: mouse => follow(mouse.x)
                        onPositionChanged: mouse => follow(mouse.x)
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 120
                    radius: 16
                    color: Ui.Theme.optionHoverBackground

                    Text {
                        anchors.centerIn: parent
                        text: "图片节点"
                        color: Ui.Theme.textTertiary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            Text {
                text: "快捷工具"
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                font.weight: Font.Medium
            }
            Ui.Tag {
                objectName: "chosenCount"
                text: dialog.chosen.filter(id => dialog.available.indexOf(id) >= 0).length
                      + "/" + dialog.available.length
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 3
            columnSpacing: 12
            rowSpacing: 10

            Repeater {
                model: dialog.controller.choices
                Ui.CheckBox {
                    required property var modelData
                    objectName: "choice-" + modelData.id
                    Layout.fillWidth: true
                    text: modelData.label
                    checked: dialog.chosen.indexOf(modelData.id) >= 0
                    onToggled: {
                        dialog.chosen = QuickToolSettings.toggled(dialog.chosen, modelData.id, checked)
                        checked = Qt.binding(() => dialog.chosen.indexOf(modelData.id) >= 0)
                    }
                }
            }
        }
    }

    buttons: [
        Ui.Switch {
            objectName: "showLabelsSwitch"
            anchors.verticalCenter: parent ? parent.verticalCenter : undefined
            text: "显示按钮文字"
            checked: dialog.labels
            onToggled: dialog.labels = checked
        },
        Item { width: 24; height: 1 },
        Ui.Button {
            objectName: "customiseCancel"
            text: "取消"
            onClicked: dialog.reject()
        },
        Ui.Button {
            objectName: "customiseSave"
            kind: "primary"
            text: "保存"
            onClicked: {
                dialog.controller.settings.save(dialog.chosen, dialog.labels)
                dialog.accept()
            }
        }
    ]
}
