import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Square check box with optional text to its right. Space toggles it; `accessibleName` names it
// when there is no text.
T.CheckBox {
    id: control

    property string accessibleName: ""

    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: Math.max(implicitContentHeight, implicitIndicatorHeight, 20)
    padding: 0
    spacing: 8
    leftPadding: indicator.width + (text !== "" ? spacing : 0)
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    Accessible.role: Accessible.CheckBox
    Accessible.name: accessibleName || text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: 0
        y: (control.height - height) / 2
        implicitWidth: 18
        implicitHeight: 18
        radius: Theme.radiusSmall
        color: control.checked ? (control.hovered ? Theme.primaryHover : Theme.primary) : Theme.windowBackground
        border.width: control.checked ? 0 : 1
        border.color: control.hovered ? Theme.primary : Theme.borderStrong

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        Icon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 14
            color: Theme.textOnPrimary
        }

        FocusRing {
            visible: control.visualFocus
            radius_: Theme.radiusSmall
        }
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.text
        verticalAlignment: Text.AlignVCenter
    }
}
