import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// One button of a node's floating toolbar: an icon, its label beside it when labels are shown,
// and its title as a tooltip after 0.2 s, in the colours of the canvas theme's toolbar.
T.AbstractButton {
    id: control

    required property var item
    property bool showLabel: true
    property CanvasTheme theme: null

    // Red reads on both surfaces: the theme's light red on the dark bar, a deeper one on white.
    readonly property color foreground: item.danger ? (theme && theme.dark ? theme.danger : "#dc2626")
                                      : item.pressed && theme ? theme.toolbarActiveText
                                      : theme ? theme.toolbarItem : "#242529"

    implicitWidth: Math.max(32, row.implicitWidth + 16)
    implicitHeight: 32
    hoverEnabled: true
    // Only the keyboard puts the focus here (the bar's enter()), so a click leaves the editor's
    // keys with the board; Tab inside the bar is the bar's.
    focusPolicy: Qt.NoFocus
    checkable: false
    Accessible.role: Accessible.Button
    Accessible.name: item.title
    Accessible.checkable: item.pressed
    Accessible.checked: item.pressed
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 10
        color: control.item.pressed ? (control.theme ? control.theme.toolbarActiveBg : "#e7e5df")
             : control.hovered || control.down ? (control.theme ? control.theme.toolbarItemHover : "#f1f0ec")
             : "transparent"

        Ui.FocusRing {
            visible: control.visualFocus
            radius_: 10
        }
    }

    contentItem: Item {
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 5

            Ui.Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: control.item.icon
                size: 17
                color: control.foreground
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.showLabel
                text: control.item.label
                color: control.foreground
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    T.ToolTip {
        id: tip
        visible: control.hovered
        delay: 200
        text: control.item.title
        y: -height - 8
        x: (control.width - width) / 2
        padding: 6
        leftPadding: 10
        rightPadding: 10
        background: Rectangle {
            radius: 8
            color: control.theme ? control.theme.panel : "white"
            border.width: 1
            border.color: control.theme ? control.theme.toolbarBorder : "#e5e3dd"
        }
        contentItem: Text {
            text: tip.text
            color: control.theme ? control.theme.text : "#242529"
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 12
        }
    }
}
