pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "引用该节点生成": what to make at the end of a connection dropped on empty canvas. It sits in
// the content layer at the drop point and scales with the board.
Rectangle {
    id: menu

    required property CanvasEditor editor

    width: 300
    height: column.implicitHeight + 16
    radius: 16
    color: editor.theme.panel
    border.width: 1
    border.color: editor.theme.stroke

    Accessible.role: Accessible.PopupMenu
    Accessible.name: "引用该节点生成"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Column {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8

        Item {
            width: parent.width
            height: 36

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "引用该节点生成"
                color: menu.editor.theme.muted
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.Medium
            }
            Ui.IconButton {
                objectName: "connectionMenuClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: "small"
                iconName: "close"
                iconColor: menu.editor.theme.muted
                toolTip: "关闭"
                onClicked: menu.editor.closeConnectionMenu()
            }
        }

        Repeater {
            model: [
                { type: "text", icon: "text-document", title: CanvasLabels.textGeneration, description: "脚本、广告词、品牌文案" },
                { type: "image", icon: "picture-plus", title: CanvasLabels.pictureGeneration, description: "" },
                { type: "video", icon: "video-camera", title: CanvasLabels.videoGeneration, description: "" },
                { type: "audio", icon: "music", title: "音频参考", description: "" },
                { type: "config", icon: "sliders", title: "配置节点", description: "模型、尺寸、数量和输入顺序" }
            ]

            Rectangle {
                id: entry
                required property var modelData

                objectName: "menuEntry-" + modelData.type
                width: column.width
                height: modelData.description !== "" ? 56 : 44
                radius: 10
                color: entryArea.containsMouse || entry.activeFocus ? menu.editor.theme.toolbarItemHover : "transparent"
                activeFocusOnTab: true

                Accessible.role: Accessible.MenuItem
                Accessible.name: modelData.title
                Accessible.description: modelData.description
                Accessible.onPressAction: menu.editor.chooseMenuEntry(entry.modelData.type)
                Keys.onReturnPressed: menu.editor.chooseMenuEntry(entry.modelData.type)
                Keys.onSpacePressed: menu.editor.chooseMenuEntry(entry.modelData.type)

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12

                    Rectangle {
                        width: 32
                        height: 32
                        radius: 8
                        anchors.verticalCenter: parent.verticalCenter
                        color: menu.editor.theme.fill

                        Ui.Icon {
                            anchors.centerIn: parent
                            name: entry.modelData.icon
                            size: 18
                            color: menu.editor.theme.label
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2

                        Text {
                            text: entry.modelData.title
                            color: menu.editor.theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: 14
                        }
                        Text {
                            visible: text !== ""
                            text: entry.modelData.description
                            color: menu.editor.theme.faint
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }

                MouseArea {
                    id: entryArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: menu.editor.chooseMenuEntry(entry.modelData.type)
                }
            }
        }
    }
}
