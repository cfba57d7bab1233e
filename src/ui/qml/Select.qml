import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui

// Drop-down choice. model: [{ value, label }, ...]; `currentValue` is the chosen value.
// Space/Enter or a click opens the list; Up/Down change the choice while it is closed; in the list
// Up/Down move, Enter picks, Escape closes.
T.AbstractButton {
    id: control

    property var model: []
    property var currentValue
    property string placeholderText: "请选择"
    property string accessibleName: ""
    readonly property string currentLabel: Options.labelOf(model, currentValue)
    readonly property alias popup: popup

    // Emitted when the user picked a different value.
    signal activated(var value)

    function select(value) {
        if (value === undefined || value === currentValue)
            return
        currentValue = value
        activated(value)
    }

    implicitWidth: 200
    implicitHeight: 32
    leftPadding: 10
    rightPadding: 8
    focusPolicy: Qt.StrongFocus
    opacity: enabled ? 1 : 0.45
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleName || placeholderText
    Accessible.description: currentLabel

    onClicked: popup.opened ? popup.close() : popup.open()
    Keys.onUpPressed: select(Options.step(model, currentValue, -1))
    Keys.onDownPressed: select(Options.step(model, currentValue, 1))
    Keys.onReturnPressed: popup.open()
    Keys.onEnterPressed: popup.open()

    contentItem: RowLayout {
        spacing: 6

        Text {
            Layout.fillWidth: true
            text: control.currentLabel || control.placeholderText
            color: control.currentLabel ? Theme.text : Theme.placeholder
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Icon {
            name: "chevron-down"
            size: 16
            color: Theme.textTertiary
            rotation: popup.opened ? 180 : 0

            Behavior on rotation { NumberAnimation { duration: Theme.animationDuration } }
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.hovered && !popup.opened ? Theme.optionHoverBackground : Theme.windowBackground
        border.width: 1
        border.color: popup.opened ? Theme.borderStrong : Theme.border

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        FocusRing {
            visible: control.visualFocus
        }
    }

    T.Popup {
        id: popup

        y: control.height + 4
        width: control.width
        implicitHeight: Math.min(list.contentHeight + topPadding + bottomPadding, 280)
        padding: 4
        focus: true

        onOpened: {
            list.currentIndex = Math.max(0, Options.indexOf(control.model, control.currentValue))
            list.forceActiveFocus()
        }
        onClosed: control.forceActiveFocus()

        background: Rectangle {
            radius: Theme.radius
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.border
        }

        contentItem: ListView {
            id: list

            clip: true
            model: control.model
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: ScrollBar {}

            Keys.onReturnPressed: currentItem.pick() // qmllint disable type
            Keys.onEnterPressed: currentItem.pick() // qmllint disable type
            Keys.onSpacePressed: currentItem.pick() // qmllint disable type

            delegate: T.ItemDelegate {
                id: option

                required property var modelData
                required property int index
                readonly property bool selected: modelData.value === control.currentValue

                function pick() {
                    control.select(modelData.value) // qmllint disable unqualified
                    popup.close()
                }

                width: ListView.view.width
                implicitHeight: 32
                leftPadding: 8
                rightPadding: 8
                hoverEnabled: true
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus

                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.label
                Accessible.selectable: true
                Accessible.selected: selected

                onClicked: pick()

                contentItem: RowLayout {
                    spacing: 6

                    Text {
                        Layout.fillWidth: true
                        text: option.modelData.label
                        color: option.selected ? Theme.optionSelectedText : Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSize
                        font.weight: option.selected ? Font.Medium : Font.Normal
                        elide: Text.ElideRight
                    }
                    Icon {
                        visible: option.selected
                        name: "check"
                        size: 16
                        color: Theme.optionSelectedText
                    }
                }

                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: option.selected ? Theme.optionSelectedBackground
                         : option.hovered || option.highlighted ? Theme.optionHoverBackground
                         : "transparent"

                    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
                }
            }
        }
    }
}
