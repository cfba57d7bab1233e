pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui

// The short list of canvas shortcuts, opened from the zoom control.
Ui.Dialog {
    id: dialog

    title: "快捷键"
    preferredWidth: 420

    Column {
        width: parent.width
        spacing: 10
        bottomPadding: 8

        Repeater {
            model: [
                ["拖动画布", "平移视图"],
                ["滚轮", "缩放画布"],
                ["Ctrl / Cmd + 拖动", "框选多个节点"],
                ["Shift / Ctrl / Cmd + 点击", "追加选择节点"],
                ["Ctrl / Cmd + C / V", "复制 / 粘贴节点"],
                ["Delete / Backspace", "删除选中"]
            ]

            Item {
                id: row
                required property var modelData
                width: parent.width
                height: 28

                Rectangle {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: keys.implicitWidth + 16
                    height: 26
                    radius: 6
                    color: Ui.Theme.optionHoverBackground
                    border.width: 1
                    border.color: Ui.Theme.border

                    Text {
                        id: keys
                        anchors.centerIn: parent
                        text: row.modelData[0]
                        color: Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData[1]
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
        }
    }
}
