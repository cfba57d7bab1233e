pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// The canvas shortcuts: the short list from the zoom control, or the full list (`full`) from
// the user status bar, whose keys are shown as separate caps joined by "+".
Ui.Dialog {
    id: dialog

    property bool full: false
    // Keys are written as caps joined by "+" ("Mod" is Ctrl, or ⌘ on macOS) and shown with this
    // platform's names.
    readonly property var shortRows: [
        [["拖动画布"], "平移视图"],
        [["滚轮"], "缩放画布"],
        [CanvasLabels.keyCaps("Mod+拖动"), "框选多个节点"],
        [CanvasLabels.keyCaps("Shift / Mod+点击"), "追加选择节点"],
        [CanvasLabels.keyCaps("Mod+C / V"), "复制 / 粘贴节点"],
        [CanvasLabels.keyCaps("Mod+Z"), CanvasLabels.undo],
        [CanvasLabels.keyCaps("Mod+Shift+Z"), CanvasLabels.redo],
        [["Delete / Backspace"], CanvasLabels.deleteSelected]
    ]
    readonly property var fullRows: [
        [["拖动画布"], "平移视图"],
        [["滚轮"], "缩放画布"],
        [["缩放滑杆"], "精确调整缩放"],
        [CanvasLabels.keyCaps("Mod+拖动"), "框选多个节点"],
        [CanvasLabels.keyCaps("Shift / Mod+点击"), "追加选择节点"],
        [CanvasLabels.keyCaps("Mod+A"), "全选节点"],
        [CanvasLabels.keyCaps("Mod+C / V"), "复制 / 粘贴节点，或粘贴剪切板文本/图片"],
        [CanvasLabels.keyCaps("Mod+Z"), CanvasLabels.undo],
        [CanvasLabels.keyCaps("Mod+Shift+Z"), CanvasLabels.redo],
        [CanvasLabels.keyCaps("Mod+Y"), CanvasLabels.redo],
        [CanvasLabels.keyCaps("Shift+1"), CanvasLabels.fitAll],
        [CanvasLabels.keyCaps("Shift+2"), CanvasLabels.fitSelection],
        [["Delete / Backspace"], CanvasLabels.deleteSelected],
        [["Esc"], "取消选择并关闭浮层"],
        [["Tab"], "进入选中节点的工具栏"],
        [["拖入图片/视频/音频"], "上传到画布"]
    ]

    title: CanvasLabels.shortcuts
    preferredWidth: full ? 560 : 420

    Column {
        width: parent.width
        spacing: 10
        bottomPadding: 8

        Repeater {
            model: dialog.full ? dialog.fullRows : dialog.shortRows

            Item {
                id: row
                required property var modelData
                width: parent.width
                height: 28

                Row {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Repeater {
                        model: row.modelData[0]
                        Row {
                            id: cap
                            required property string modelData
                            required property int index
                            spacing: 6

                            Text {
                                visible: cap.index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                text: "+"
                                color: Ui.Theme.textTertiary
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSizeSmall
                            }
                            Rectangle {
                                width: keys.implicitWidth + 16
                                height: 26
                                radius: 6
                                color: Ui.Theme.optionHoverBackground
                                border.width: 1
                                border.color: Ui.Theme.border

                                Text {
                                    id: keys
                                    anchors.centerIn: parent
                                    text: cap.modelData
                                    color: Ui.Theme.text
                                    font.family: Ui.Theme.fontFamily
                                    font.pixelSize: Ui.Theme.fontSizeSmall
                                }
                            }
                        }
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
