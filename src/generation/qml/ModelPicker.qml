pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Generation

// Chooses a model reference among those a capability offers: provider picture, label and tag
// chips, in the closed picker and in each option. Only one picker is open at a time.
T.AbstractButton {
    id: control

    property alias config: options.config
    property alias value: options.value
    property alias capability: options.capability
    property string placeholder: "选择模型"
    property bool fullWidth: false
    property string accessibleName: ""
    readonly property alias options: options
    readonly property alias popup: popup

    // A different model was picked.
    signal change(string reference)
    // The list was opened with nothing to choose from.
    signal missingConfig()

    function toggle() {
        if (popup.opened)
            popup.close()
        else
            popup.open()
    }

    function pick(reference) {
        popup.close()
        if (reference !== options.value) {
            options.value = reference
            control.change(reference)
        }
    }

    implicitWidth: fullWidth ? 320 : 240
    implicitHeight: 36
    leftPadding: 10
    rightPadding: 8
    focusPolicy: Qt.StrongFocus
    hoverEnabled: true
    opacity: enabled ? 1 : 0.45
    font.family: Ui.Theme.fontFamily
    font.pixelSize: Ui.Theme.fontSize

    Accessible.role: Accessible.ComboBox
    Accessible.name: accessibleName || placeholder
    Accessible.description: options.currentLabel

    onClicked: toggle()
    Keys.onReturnPressed: popup.open()
    Keys.onEnterPressed: popup.open()

    ModelOptionsModel {
        id: options
        config: ConfigStore.config
    }

    Connections {
        target: EventBus

        function onRaised(name: string, payload: var) {
            if (name === "model-picker-open" && payload !== options.pickerId)
                popup.close()
        }
    }

    contentItem: RowLayout {
        spacing: 8

        Image {
            visible: options.currentIconSource !== ""
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            source: options.currentIconSource
            sourceSize.width: 36
            sourceSize.height: 36
        }
        Text {
            Layout.fillWidth: true
            text: options.currentLabel || control.placeholder
            color: options.currentLabel ? Ui.Theme.text : Ui.Theme.placeholder
            font: control.font
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
        }
        Repeater {
            model: options.currentTags

            delegate: Ui.Tag {
                required property var modelData

                text: modelData.text
                toneColor: modelData.color
                // A chip is part of the picker: pressing it opens the list.
                onClicked: control.toggle()
            }
        }
        Ui.Icon {
            name: "chevron-down"
            size: 16
            color: Ui.Theme.textTertiary
            rotation: popup.opened ? 180 : 0

            Behavior on rotation { NumberAnimation { duration: Ui.Theme.animationDuration } }
        }
    }

    background: Rectangle {
        radius: Ui.Theme.radius
        color: control.hovered && !popup.opened ? Ui.Theme.optionHoverBackground : Ui.Theme.windowBackground
        border.width: 1
        border.color: popup.opened ? Ui.Theme.borderStrong : Ui.Theme.border

        Ui.FocusRing {
            visible: control.visualFocus
        }
    }

    Ui.ToolTip {
        text: options.currentLabel || control.placeholder
        visible: control.hovered && !popup.opened
    }

    T.Popup {
        id: popup
        objectName: "modelPickerPopup"

        y: control.height + 4
        width: Math.max(control.width, 280)
        implicitHeight: Math.min((list.count === 0 ? 32 : list.contentHeight) + topPadding + bottomPadding, 320)
        padding: 4
        focus: true

        onOpened: {
            EventBus.raise("model-picker-open", options.pickerId)
            if (list.count === 0)
                control.missingConfig()
            list.currentIndex = Math.max(0, options.indexOf(options.value))
            list.forceActiveFocus()
        }
        onClosed: control.forceActiveFocus()

        background: Rectangle {
            radius: Ui.Theme.radius
            color: Ui.Theme.surfaceRaised
            border.width: 1
            border.color: Ui.Theme.border
        }

        ListView {
            id: list

            anchors.fill: parent
            clip: true
            model: options
            keyNavigationEnabled: true
            highlightMoveDuration: 0
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: Ui.ScrollBar {}

            Keys.onReturnPressed: control.pick(options.referenceAt(currentIndex))
            Keys.onEnterPressed: control.pick(options.referenceAt(currentIndex))

            delegate: T.ItemDelegate {
                id: option

                required property int index
                required property string reference
                required property string label
                required property string iconSource
                required property var tags
                readonly property bool selected: reference === options.value

                width: ListView.view.width
                implicitHeight: 36
                leftPadding: 8
                rightPadding: 8
                hoverEnabled: true
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus

                Accessible.role: Accessible.ListItem
                Accessible.name: label
                Accessible.selectable: true
                Accessible.selected: selected

                onClicked: control.pick(reference)

                contentItem: RowLayout {
                    spacing: 8

                    Image {
                        Layout.preferredWidth: 18
                        Layout.preferredHeight: 18
                        source: option.iconSource
                        sourceSize.width: 36
                        sourceSize.height: 36
                    }
                    Text {
                        Layout.fillWidth: true
                        text: option.label
                        color: option.selected ? Ui.Theme.optionSelectedText : Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                        font.weight: option.selected ? Font.Medium : Font.Normal
                        elide: Text.ElideRight
                    }
                    Repeater {
                        model: option.tags

                        delegate: Ui.Tag {
                            id: chip

                            required property var modelData

                            text: modelData.text
                            toneColor: modelData.color
                            hoverEnabled: modelData.desc !== ""
                            onClicked: control.pick(option.reference)

                            Ui.ToolTip {
                                text: chip.modelData.desc
                                visible: chip.modelData.desc !== "" && chip.hovered
                            }
                        }
                    }
                    Ui.Icon {
                        visible: option.selected
                        name: "check"
                        size: 16
                        color: Ui.Theme.optionSelectedText
                    }
                }

                background: Rectangle {
                    radius: Ui.Theme.radiusSmall
                    color: option.selected ? Ui.Theme.optionSelectedBackground
                         : option.hovered || option.highlighted ? Ui.Theme.optionHoverBackground
                         : "transparent"
                }
            }
        }

        // The disabled row shown when there is nothing to choose.
        Text {
            objectName: "modelPickerEmptyText"
            visible: list.count === 0
            width: parent.width
            height: 32
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            text: options.emptyText
            color: Ui.Theme.placeholder
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
            Accessible.role: Accessible.ListItem
            Accessible.name: text
        }
    }
}
