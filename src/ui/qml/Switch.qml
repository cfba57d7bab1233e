import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// On/off toggle with optional text to its right. Space toggles it.
T.Switch {
    id: control

    property string accessibleName: ""

    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight, 24)
    padding: 0
    spacing: 8
    leftPadding: indicator.width + (text !== "" ? spacing : 0)
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName || text

    indicator: Rectangle {
        x: 0
        y: (control.height - height) / 2
        implicitWidth: 36
        implicitHeight: 20
        radius: height / 2
        color: control.checked ? (control.hovered ? Theme.primaryHover : Theme.primary) : Theme.track

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Rectangle {
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            width: 16
            height: 16
            radius: 8
            color: control.checked ? Theme.textOnPrimary : Theme.thumb
            // A white knob on a light grey track needs an edge to be seen.
            border.width: !control.checked && !Theme.dark ? 1 : 0
            border.color: Theme.borderStrong

            Behavior on x { NumberAnimation { duration: Theme.animationDuration; easing.type: Easing.OutCubic } }
            Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
        }

        FocusRing {
            visible: control.visualFocus
            radius_: height / 2
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.text
        verticalAlignment: Text.AlignVCenter
    }
}
