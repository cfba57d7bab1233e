import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Numeric input: integer when `decimals` is 0, else decimal. Up/Down (and the stepper buttons)
// move by `stepSize`, Page Up/Down by ten steps; typed text is taken on Enter or focus loss and
// clamped to [from, to].
FocusScope {
    id: root

    property alias value: number.value
    property alias from: number.minimum
    property alias to: number.maximum
    property alias stepSize: number.step
    property alias decimals: number.decimals
    property string label: ""
    property string suffix: ""
    property string accessibleName: ""

    // Emitted when the user changed the value (typing, keys or stepper buttons).
    signal valueModified()

    function stepBy(steps) {
        const before = number.value
        number.commitText(input.text)
        number.stepBy(steps)
        if (number.value !== before)
            root.valueModified()
    }

    implicitWidth: 160
    implicitHeight: column.implicitHeight
    opacity: enabled ? 1 : 0.45

    NumberValue {
        id: number
    }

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
            text: number.text
            leftPadding: 10
            rightPadding: 30 + (suffixText.visible ? suffixText.implicitWidth + 4 : 0)
            topPadding: 0
            bottomPadding: 0
            verticalAlignment: TextInput.AlignVCenter
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            validator: RegularExpressionValidator { regularExpression: number.inputPattern }
            color: Theme.text
            selectionColor: Theme.primary
            selectedTextColor: Theme.textOnPrimary
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize

            Accessible.role: Accessible.SpinBox
            Accessible.name: root.accessibleName || root.label

            Keys.onUpPressed: root.stepBy(1)
            Keys.onDownPressed: root.stepBy(-1)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_PageUp || event.key === Qt.Key_PageDown) {
                    root.stepBy(event.key === Qt.Key_PageUp ? 10 : -10)
                    event.accepted = true
                }
            }
            onEditingFinished: {
                const before = number.value
                if (!number.commitText(input.text))
                    input.text = number.text
                else if (number.value !== before)
                    root.valueModified()
            }

            background: Rectangle {
                radius: Theme.radius
                color: Theme.windowBackground
                border.width: 1
                border.color: input.activeFocus ? Theme.borderStrong : Theme.border

                Behavior on border.color { ColorAnimation { duration: Theme.animationDuration } }

                FocusRing {
                    visible: input.activeFocus
                }
            }

            Text {
                id: suffixText
                visible: root.suffix !== ""
                anchors.right: stepper.left
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter
                text: root.suffix
                color: Theme.textTertiary
                font: input.font
            }

            Column {
                id: stepper
                anchors.right: parent.right
                anchors.rightMargin: 4
                anchors.verticalCenter: parent.verticalCenter

                IconButton {
                    width: 22
                    height: 12
                    iconSize: 12
                    iconName: "chevron-up"
                    iconColor: Theme.textSecondary
                    toolTip: "增加"
                    focusPolicy: Qt.NoFocus
                    enabled: !number.atMaximum
                    onClicked: root.stepBy(1)
                }
                IconButton {
                    width: 22
                    height: 12
                    iconSize: 12
                    iconName: "chevron-down"
                    iconColor: Theme.textSecondary
                    toolTip: "减少"
                    focusPolicy: Qt.NoFocus
                    enabled: !number.atMinimum
                    onClicked: root.stepBy(-1)
                }
            }
        }
    }
}
