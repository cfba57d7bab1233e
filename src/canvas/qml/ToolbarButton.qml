import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// A 32 x 32 icon button of the editor's bottom toolbar: its label shows in a small tip above it
// on hover (with its shortcut `hint`, when it has one), it is drawn at 35 % opacity while disabled
// and in red when `danger`.
T.AbstractButton {
    id: control

    required property CanvasTheme theme
    required property string label
    property string iconName: ""
    property string hint: ""
    property bool danger: false
    property bool active: false

    readonly property color foreground: danger ? theme.danger
                                      : active ? theme.toolbarActiveText : theme.toolbarItem

    implicitWidth: 32
    implicitHeight: 32
    opacity: enabled ? 1 : 0.35
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.description: hint
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: 8
        color: control.active ? control.theme.toolbarActiveBg
             : control.hovered || control.down ? control.theme.toolbarItemHover
             : "transparent"

        Ui.FocusRing {
            visible: control.visualFocus
            radius_: 8
        }
    }

    contentItem: Item {
        Ui.Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: 18
            color: control.foreground
        }
    }

    Ui.ToolTip {
        text: control.hint ? control.label + "  " + control.hint : control.label
        visible: control.hovered
        delay: 0
    }
}
