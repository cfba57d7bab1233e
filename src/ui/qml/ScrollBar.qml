import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Thin themed scroll bar, shown while there is something to scroll.
T.ScrollBar {
    id: control

    implicitWidth: 8
    implicitHeight: 8
    padding: 1
    minimumSize: 0.1
    visible: control.size < 1.0
    policy: T.ScrollBar.AsNeeded

    contentItem: Rectangle {
        implicitWidth: 6
        implicitHeight: 6
        radius: 3
        color: control.pressed ? Theme.textTertiary : Theme.borderStrong
        opacity: control.active || control.hovered ? 1 : 0.6
    }
}
