pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// "画布外观": the application theme, the board's background pattern and the image information
// badge. Opened above the bottom toolbar's palette button.
T.Popup {
    id: popover

    required property CanvasEditor editor
    readonly property CanvasTheme theme: editor.theme

    width: 248
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    padding: 14
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent

    background: Rectangle {
        radius: 14
        color: popover.theme.toolbarPanel
        border.width: 1
        border.color: popover.theme.toolbarBorder
    }

    component Heading: Text {
        color: popover.theme.muted
        font.family: Ui.Theme.fontFamily
        font.pixelSize: 12
    }

    component ThemeButton: T.AbstractButton {
        id: themeButton
        required property string mode
        readonly property bool current: (Ui.Theme.dark ? "dark" : "light") === mode
        readonly property bool light: !Ui.Theme.dark

        implicitWidth: 104
        implicitHeight: 32
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.description: toolTipText
        property string toolTipText: ""
        onClicked: ThemeStore.setTheme(mode)
        Keys.onReturnPressed: clicked()

        background: Rectangle {
            radius: 8
            color: themeButton.current ? (themeButton.light ? "#111111" : popover.theme.toolbarActiveBg)
                 : themeButton.hovered ? popover.theme.toolbarItemHover : "transparent"
            border.width: 1
            border.color: popover.theme.toolbarBorder

            Ui.FocusRing {
                visible: themeButton.visualFocus
                radius_: 8
            }
        }
        contentItem: Item {
            Row {
                anchors.centerIn: parent
                spacing: 6

                Ui.Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: themeButton.mode === "light" ? "sun" : "moon"
                    size: 15
                    color: label.color
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: themeButton.text
                    color: themeButton.current ? (themeButton.light ? "white" : popover.theme.toolbarActiveText)
                                               : popover.theme.toolbarItem
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }

        Ui.ToolTip {
            text: themeButton.toolTipText
            visible: themeButton.hovered
        }
    }

    contentItem: Column {
        spacing: 10

        Heading { text: "主题模式" }
        Row {
            spacing: 8
            ThemeButton {
                objectName: "themeLight"
                mode: "light"
                text: "浅色"
                toolTipText: "切换到浅色主题"
            }
            ThemeButton {
                objectName: "themeDark"
                mode: "dark"
                text: "深色"
                toolTipText: "切换到深色主题"
            }
        }

        Heading { text: "网格样式" }
        Ui.SegmentedChoice {
            objectName: "backgroundChoice"
            width: parent.width
            accessibleName: "网格样式"
            model: [
                { value: "dots", label: "点" },
                { value: "lines", label: "线" },
                { value: "blank", label: "空白" }
            ]
            currentValue: popover.editor.backgroundMode
            onActivated: value => {
                popover.editor.setBackgroundMode(value)
                // Undo may change the mode again: follow the board, not the last click.
                currentValue = Qt.binding(() => popover.editor.backgroundMode)
            }
        }

        Item {
            width: parent.width
            height: 28

            Heading {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: "图片信息"
            }
            Ui.Switch {
                objectName: "imageInfoSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                accessibleName: "图片信息"
                checked: popover.editor.showImageInfo
                onToggled: {
                    popover.editor.setShowImageInfo(checked)
                    checked = Qt.binding(() => popover.editor.showImageInfo)
                }
            }
        }
    }
}
