import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// One-of-several choice shown as joined segments. model: [{ value, label, enabled }, ...]; a
// segment whose `enabled` is false cannot be chosen.
// The group takes one Tab stop; Left/Right (or Up/Down) move the choice. The root is a plain
// item, not a Control, because Qt 6.4 reports a Control's built-in role to assistive tools
// instead of the one set here.
Item {
    id: control

    property var model: []
    property var currentValue
    property string accessibleName: ""

    // Emitted when the user picked a different value.
    signal activated(var value)

    function select(value) {
        if (value === undefined || value === currentValue)
            return
        if (model.some(option => option.value === value && option.enabled === false))
            return
        currentValue = value
        activated(value)
    }

    implicitWidth: row.implicitWidth + 6
    implicitHeight: 32
    activeFocusOnTab: true
    opacity: enabled ? 1 : 0.45

    Accessible.role: Accessible.PageTabList
    Accessible.name: accessibleName

    Keys.onLeftPressed: select(Options.step(model, currentValue, -1))
    Keys.onRightPressed: select(Options.step(model, currentValue, 1))
    Keys.onUpPressed: select(Options.step(model, currentValue, -1))
    Keys.onDownPressed: select(Options.step(model, currentValue, 1))

    Rectangle {
        anchors.fill: parent
        radius: Theme.radius
        color: Theme.menuItemActiveBackground

        FocusRing {
            visible: control.activeFocus
        }
    }

    Row {
        id: row

        anchors.fill: parent
        anchors.margins: 3
        spacing: 2

        Repeater {
            model: control.model

            delegate: T.AbstractButton {
                id: segment

                required property var modelData
                readonly property bool current: modelData.value === control.currentValue

                height: row.height // qmllint disable unqualified
                implicitWidth: label.implicitWidth + 24
                focusPolicy: Qt.NoFocus
                hoverEnabled: true
                enabled: modelData.enabled !== false
                opacity: enabled ? 1 : 0.4

                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Accessible.checkable: true
                Accessible.checked: current

                onClicked: control.select(modelData.value) // qmllint disable unqualified

                contentItem: Text {
                    id: label
                    text: segment.modelData.label
                    color: segment.current || segment.hovered ? Theme.text : Theme.textSecondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontFamily
                    font.pixelSize: Theme.fontSize
                    font.weight: segment.current ? Font.Medium : Font.Normal

                    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
                }

                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: segment.current ? Theme.segmentActive : "transparent"
                    border.width: segment.current && !Theme.dark ? 1 : 0
                    border.color: Theme.border

                    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }
                }
            }
        }
    }
}
