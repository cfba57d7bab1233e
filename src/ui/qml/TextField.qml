import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Single-line input with optional label above, leading icon, clear button and error message below.
// A non-empty `errorText` marks the field invalid and is read out as its description. `revealable`
// masks the text and adds a button that shows or hides it (for passwords).
FocusScope {
    id: root

    property alias text: input.text
    property alias placeholderText: input.placeholderText
    property alias echoMode: input.echoMode
    property alias readOnly: input.readOnly
    property alias validator: input.validator
    property alias maximumLength: input.maximumLength
    property string label: ""
    property string errorText: ""
    property string iconName: ""
    property bool clearable: false
    property bool revealable: false
    property string accessibleName: ""
    readonly property alias input: input

    signal accepted()
    signal textEdited()

    implicitWidth: 240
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

        T.TextField {
            id: input

            width: parent.width
            implicitHeight: 32
            focus: true
            leftPadding: root.iconName !== "" ? 32 : 10
            rightPadding: root.clearable || root.revealable ? 32 : 10
            echoMode: root.revealable && !revealButton.revealed ? TextInput.Password : TextInput.Normal
            // The default mask U+25CF and the bullet U+2022 are full-width circles in the CJK
            // interface font; the bullet operator is drawn at the width of a Latin letter.
            passwordCharacter: "\u2219"
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            color: Theme.text
            placeholderTextColor: Theme.placeholder
            selectionColor: Theme.primary
            selectedTextColor: Theme.textOnPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize

            Accessible.role: Accessible.EditableText
            Accessible.name: root.accessibleName || root.label || root.placeholderText
            Accessible.description: root.errorText

            onAccepted: root.accepted()
            onTextEdited: root.textEdited()

            background: Rectangle {
                radius: Theme.radius
                color: Theme.windowBackground
                border.width: 1
                border.color: root.errorText !== "" ? Theme.danger
                            : input.activeFocus ? Theme.borderStrong : Theme.border

                Behavior on border.color { ColorAnimation { duration: Theme.animationDuration } }

                FocusRing {
                    visible: input.activeFocus
                    border.color: root.errorText !== "" ? Theme.danger : Theme.focusRing
                }
            }

            Text {
                x: input.leftPadding
                width: input.width - input.leftPadding - input.rightPadding
                height: input.height
                verticalAlignment: Text.AlignVCenter
                visible: input.length === 0 && input.preeditText === ""
                text: input.placeholderText
                color: input.placeholderTextColor
                font: input.font
                elide: Text.ElideRight
            }

            Icon {
                visible: root.iconName !== ""
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                name: root.iconName
                size: 16
                color: Theme.textTertiary
            }

            IconButton {
                id: revealButton

                property bool revealed: false

                visible: root.revealable
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                size: "small"
                width: 24
                height: 24
                iconSize: 14
                iconName: revealed ? "eye-off" : "eye"
                iconColor: Theme.textTertiary
                toolTip: revealed ? "隐藏密码" : "显示密码"
                focusPolicy: Qt.NoFocus
                onClicked: revealed = !revealed
            }

            IconButton {
                visible: root.clearable && input.text !== "" && !input.readOnly
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                size: "small"
                width: 24
                height: 24
                iconSize: 14
                iconName: "close"
                iconColor: Theme.textTertiary
                toolTip: "清除"
                focusPolicy: Qt.NoFocus
                onClicked: {
                    input.clear()
                    input.forceActiveFocus()
                    root.textEdited()
                }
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
