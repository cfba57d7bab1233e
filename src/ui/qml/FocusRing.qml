import QtQuick
import Yunque.Ui

// Keyboard focus indicator drawn just outside its parent control.
Rectangle {
    property Item target: parent
    property real radius_: Theme.radius

    anchors.fill: target
    anchors.margins: -3
    radius: radius_ + 3
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    visible: false
}
