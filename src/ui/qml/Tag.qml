import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Small chip. kind: "default" | "success" | "warning" | "danger" | "info"; `toneColor` tints it in
// any other colour.
// `closable` adds a remove button that emits closed(); `checkable` makes it a toggle chip.
T.AbstractButton {
    id: control

    property string kind: "default"
    property bool closable: false
    property string iconName: ""
    property string accessibleName: ""
    property color toneColor: "transparent"

    signal closed()

    readonly property bool toned: kind !== "default" || toneColor.a > 0
    readonly property color tone: toneColor.a > 0 ? toneColor
                                : kind === "success" ? Theme.success
                                : kind === "warning" ? Theme.warning
                                : kind === "danger" ? Theme.danger
                                : kind === "info" ? Theme.info
                                : Theme.text
    // Reading the mode makes the binding follow a theme switch.
    readonly property color foreground: checked ? Theme.textOnPrimary
                                      : !toned ? Theme.text
                                      : Theme.mode ? Theme.readableTone(tone) : tone

    implicitWidth: leftPadding + implicitContentWidth + rightPadding
    implicitHeight: 24
    leftPadding: 8
    rightPadding: closable ? 2 : 8
    topPadding: 0
    bottomPadding: 0
    focusPolicy: checkable ? Qt.StrongFocus : Qt.NoFocus
    hoverEnabled: checkable
    opacity: enabled ? 1 : 0.45
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeSmall
    font.weight: Font.Medium

    Accessible.role: checkable ? Accessible.CheckBox : Accessible.StaticText
    Accessible.name: accessibleName || text

    contentItem: Row {
        spacing: 4

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.iconName !== ""
            name: control.iconName
            size: 12
            color: control.foreground
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.foreground
        }
        IconButton {
            anchors.verticalCenter: parent.verticalCenter
            visible: control.closable
            width: 20
            height: 20
            iconSize: 12
            iconName: "close"
            iconColor: control.foreground
            toolTip: "移除“" + control.text + "”"
            onClicked: control.closed()
        }
    }

    background: Rectangle {
        radius: Theme.radiusSmall
        color: control.checked ? (control.hovered ? Theme.primaryHover : Theme.primary)
             : !control.toned ? (control.hovered ? Theme.optionSelectedBackground : Theme.menuItemActiveBackground)
             : Qt.rgba(control.tone.r, control.tone.g, control.tone.b, Theme.tagTintAlpha)
        border.width: 1
        border.color: control.checked ? "transparent"
                    : !control.toned ? Theme.border
                    : Qt.rgba(control.tone.r, control.tone.g, control.tone.b, 0.3)

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        FocusRing {
            visible: control.visualFocus
            radius_: Theme.radiusSmall
        }
    }
}
