import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Square icon-only button. `toolTip` is required: it is shown on hover and is the accessible name.
T.Button {
    id: control

    required property string toolTip
    property string iconName: ""
    property string kind: "text"
    property string size: "middle"
    property real iconSize: size === "small" ? 16 : size === "large" ? 20 : 18
    property color iconColor: kind === "primary" ? Theme.textOnPrimary : Theme.text

    implicitHeight: size === "small" ? 28 : size === "large" ? 40 : 32
    implicitWidth: implicitHeight
    padding: 0
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    display: T.AbstractButton.IconOnly

    Accessible.role: Accessible.Button
    Accessible.name: toolTip

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        Icon {
            anchors.centerIn: parent
            name: control.iconName
            size: control.iconSize
            color: control.iconColor
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.kind === "primary" ? (control.hovered ? Theme.primaryHover : Theme.primary)
             : control.down ? Theme.optionSelectedBackground
             : control.hovered ? Theme.optionHoverBackground
             : "transparent"
        border.width: control.kind === "default" ? 1 : 0
        border.color: Theme.border

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        FocusRing {
            visible: control.visualFocus
            radius_: Theme.radius
        }
    }

    // The tip is made on the first hover and kept, so its closing transition still plays.
    property ToolTip shownTip: null
    onHoveredChanged: {
        if (hovered && toolTip !== "" && !shownTip)
            shownTip = tipComponent.createObject(control) as ToolTip
    }

    Component {
        id: tipComponent
        ToolTip {
            text: control.toolTip // qmllint disable unqualified
            visible: control.toolTip !== "" && control.hovered // qmllint disable unqualified
        }
    }
}
