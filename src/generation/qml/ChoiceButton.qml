import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui

// A selectable option of a parameter panel: a label, an optional second line and an optional
// shape preview of a ratio (`ratioWidth` : `ratioHeight`).
T.AbstractButton {
    id: control

    property bool selected: false
    property string detail: ""
    property real ratioWidth: 0
    property real ratioHeight: 0

    implicitWidth: Math.max(56, content.implicitWidth + 16)
    implicitHeight: content.implicitHeight + 12
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true

    Accessible.role: Accessible.RadioButton
    Accessible.name: detail !== "" ? text + " " + detail : text
    Accessible.checkable: true
    Accessible.checked: selected

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    background: Rectangle {
        radius: Ui.Theme.radiusSmall
        color: control.selected ? Ui.Theme.optionSelectedBackground
             : control.hovered ? Ui.Theme.optionHoverBackground : "transparent"
        border.width: 1
        border.color: control.selected ? Ui.Theme.primary : Ui.Theme.border

        Ui.FocusRing {
            visible: control.visualFocus
            radius_: Ui.Theme.radiusSmall
        }
    }

    contentItem: Item {
        implicitWidth: content.implicitWidth
        implicitHeight: content.implicitHeight

        Column {
            id: content

            anchors.centerIn: parent
            spacing: 3

            Rectangle {
                visible: control.ratioWidth > 0 && control.ratioHeight > 0
                anchors.horizontalCenter: parent.horizontalCenter
                readonly property real scale: 14 / Math.max(control.ratioWidth, control.ratioHeight)
                width: Math.max(4, control.ratioWidth * scale)
                height: Math.max(4, control.ratioHeight * scale)
                radius: 2
                color: "transparent"
                border.width: 1.5
                border.color: control.selected ? Ui.Theme.primary : Ui.Theme.textSecondary
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: control.text
                color: control.selected ? Ui.Theme.optionSelectedText : Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Text {
                visible: control.detail !== ""
                anchors.horizontalCenter: parent.horizontalCenter
                text: control.detail
                color: Ui.Theme.textTertiary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }
    }
}
