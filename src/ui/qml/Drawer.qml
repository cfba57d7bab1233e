import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Panel sliding in from the left or right edge (edge: Qt.LeftEdge | Qt.RightEdge) over a scrim.
// Children form the body under the title bar; Escape, a click outside or the close button close it.
// Without a `title` there is no title bar: the body starts at the top and the close button floats
// over its top-right corner.
T.Drawer {
    id: control

    property string title: ""
    // The pane's accessible name when it has no title.
    property string accessibleName: ""
    default property alias content: body.data

    edge: Qt.RightEdge
    width: 360
    height: parent ? parent.height : 0
    modal: true
    focus: true
    dragMargin: 0
    padding: 0
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    T.Overlay.modal: Rectangle {
        color: Theme.overlay
    }

    // The template leaves the slide to the transitions: they animate `position` from 0 to 1.
    enter: Transition { SmoothedAnimation { velocity: 5 } }
    exit: Transition { SmoothedAnimation { velocity: 5 } }

    background: Rectangle {
        color: Theme.surfaceRaised

        Rectangle {
            x: control.edge === Qt.LeftEdge ? parent.width - width : 0
            width: 1
            height: parent.height
            color: Theme.border
        }
    }

    contentItem: FocusScope {
        Accessible.role: Accessible.Pane
        Accessible.name: control.title || control.accessibleName

        Item {
            id: titleBar
            z: 1
            width: parent.width
            height: control.title !== "" ? 56 : 0

            Text {
                anchors.left: parent.left
                anchors.leftMargin: 20
                anchors.right: closeButton.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: control.title
                color: Theme.text
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            IconButton {
                id: closeButton
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.top: parent.top
                anchors.topMargin: control.title !== "" ? (56 - height) / 2 : 10
                size: "small"
                iconName: "close"
                iconColor: Theme.textSecondary
                toolTip: UiLabels.close
                focus: true
                onClicked: control.close()
            }
        }
        Rectangle {
            anchors.top: titleBar.bottom
            visible: control.title !== ""
            width: parent.width
            height: 1
            color: Theme.border
        }
        Item {
            id: body
            anchors.top: titleBar.bottom
            anchors.topMargin: control.title !== "" ? 1 : 20
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 20
        }
    }
}
