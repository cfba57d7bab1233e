import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Multi-line input that grows with its text from `minHeight` up to `maxHeight`, then scrolls.
FocusScope {
    id: root

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias readOnly: area.readOnly
    property string label: ""
    property string errorText: ""
    property real minHeight: 64
    property real maxHeight: 160
    property string accessibleName: ""
    readonly property alias input: area

    implicitWidth: 320
    implicitHeight: column.implicitHeight
    opacity: enabled ? 1 : 0.45

    Column {
        id: column
        width: parent.width
        spacing: 6

        Text {
            visible: root.label !== ""
            text: root.label
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
            font.weight: Font.Medium
        }

        Rectangle {
            id: frame

            width: parent.width
            height: Math.min(root.maxHeight, Math.max(root.minHeight, area.contentHeight + area.topPadding + area.bottomPadding + 2))
            radius: Theme.radius
            color: Theme.windowBackground
            border.width: 1
            border.color: root.errorText !== "" ? Theme.danger
                        : area.activeFocus ? Theme.borderStrong : Theme.border

            Behavior on border.color { ColorAnimation { duration: Theme.animationDuration } }

            Flickable {
                id: flick

                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: ScrollBar {}

                T.TextArea.flickable: T.TextArea {
                    id: area

                    focus: true
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 7
                    bottomPadding: 7
                    wrapMode: TextEdit.Wrap
                    color: Theme.text
                    placeholderTextColor: Theme.placeholder
                    selectionColor: Theme.primary
                    selectedTextColor: Theme.textOnPrimary
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize

                    Accessible.role: Accessible.EditableText
                    Accessible.name: root.accessibleName || root.label || root.placeholderText
                    Accessible.description: root.errorText

                    Text {
                        x: area.leftPadding
                        y: area.topPadding
                        width: area.width - area.leftPadding - area.rightPadding
                        visible: area.length === 0 && area.preeditText === ""
                        text: area.placeholderText
                        color: area.placeholderTextColor
                        font: area.font
                        wrapMode: Text.Wrap
                    }
                }
            }

            FocusRing {
                visible: area.activeFocus
                border.color: root.errorText !== "" ? Theme.danger : Theme.focusRing
            }
        }

        Text {
            visible: root.errorText !== ""
            width: parent.width
            text: root.errorText
            color: Theme.danger
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeSmall
        }
    }
}
