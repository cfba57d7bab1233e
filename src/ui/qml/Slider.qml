import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Horizontal slider; arrow keys move it by `stepSize`. `showValue` prints the value at the right,
// with `decimals` fraction digits and an optional `suffix`.
T.Slider {
    id: control

    property bool showValue: false
    property int decimals: 0
    property string suffix: ""
    property string accessibleName: ""
    readonly property string valueText: value.toFixed(decimals) + suffix

    implicitWidth: 200
    implicitHeight: 24
    leftPadding: 8
    rightPadding: showValue ? valueLabel.implicitWidth + 16 : 8
    stepSize: 1
    opacity: enabled ? 1 : 0.45
    focusPolicy: Qt.StrongFocus

    Accessible.role: Accessible.Slider
    Accessible.name: accessibleName

    background: Item {
        Rectangle {
            x: control.leftPadding
            y: (control.height - height) / 2
            width: control.availableWidth
            height: 4
            radius: 2
            color: Theme.track

            Rectangle {
                width: control.visualPosition * parent.width
                height: parent.height
                radius: 2
                color: Theme.primary
            }
        }

        Text {
            id: valueLabel
            visible: control.showValue
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: control.valueText
            color: Theme.textSecondary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }

    handle: Rectangle {
        x: control.leftPadding + control.visualPosition * control.availableWidth - width / 2
        y: (control.height - height) / 2
        width: 16
        height: 16
        radius: 8
        color: Theme.thumb
        border.width: 2
        border.color: control.pressed || control.hovered ? Theme.primaryHover : Theme.primary

        Behavior on border.color { ColorAnimation { duration: Theme.animationDuration } }

        FocusRing {
            visible: control.visualFocus
            radius_: 8
        }
    }
}
