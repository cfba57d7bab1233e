import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Push button. kind: "primary" | "default" | "danger" | "text"; size: "small" | "middle" | "large".
// `loading` shows a spinner and disables the button; if you bind `enabled` yourself, include
// `!loading` in the binding. `iconName` picks a tinted pictogram from the icon set; `icon.source`
// shows any other image as is.
T.Button {
    id: control

    property string kind: "default"
    property string size: "middle"
    property bool loading: false
    property string iconName: ""
    property string toolTip: ""
    property string accessibleName: ""
    // Qt.AlignHCenter, or Qt.AlignLeft for list-like uses such as navigation.
    property int contentAlignment: Qt.AlignHCenter

    readonly property color foreground: kind === "primary" ? Theme.textOnPrimary
                                      : kind === "danger" ? Theme.textOnDanger
                                      : Theme.text
    readonly property color fill: {
        if (kind === "primary")
            return control.down ? Theme.primary : control.hovered ? Theme.primaryHover : Theme.primary
        if (kind === "danger")
            return control.hovered || control.down ? Theme.dangerFillHover : Theme.dangerFill
        if (control.down)
            return Theme.optionSelectedBackground
        if (control.hovered)
            return Theme.optionHoverBackground
        return kind === "text" ? "transparent" : Theme.windowBackground
    }

    enabled: !loading
    implicitHeight: size === "small" ? 28 : size === "large" ? 40 : 32
    implicitWidth: Math.max(implicitHeight, implicitContentWidth + leftPadding + rightPadding)
    leftPadding: size === "small" ? 10 : size === "large" ? 18 : 14
    rightPadding: leftPadding
    topPadding: 0
    bottomPadding: 0
    spacing: 6
    opacity: enabled || loading ? 1 : 0.45
    focusPolicy: Qt.StrongFocus
    font.family: Theme.fontFamily
    font.pixelSize: size === "large" ? Theme.fontSizeLarge : size === "small" ? Theme.fontSizeSmall : Theme.fontSize
    font.weight: Font.Medium

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName || text || toolTip

    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            x: control.contentAlignment === Qt.AlignLeft ? 0 : (parent.width - width) / 2
            anchors.verticalCenter: parent.verticalCenter
            spacing: control.spacing

            // Made only while loading: a board shows hundreds of buttons that never load. The
            // control is reached unqualified: Qt 6.4 cannot make a bound component inside the
            // deferred contentItem.
            Loader {
                anchors.verticalCenter: parent.verticalCenter
                active: control.loading
                visible: active
                sourceComponent: Spinner {
                    size: control.font.pixelSize // qmllint disable unqualified
                    color: control.foreground // qmllint disable unqualified
                }
            }
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.loading && control.iconName !== ""
                name: control.iconName
                size: control.font.pixelSize + 2
                color: control.foreground
            }
            Image {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.loading && control.iconName === "" && control.icon.source.toString() !== "" // qmllint disable type
                source: control.icon.source
                sourceSize.width: control.font.pixelSize + 2
                sourceSize.height: control.font.pixelSize + 2
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.text !== ""
                text: control.text
                font: control.font
                color: control.foreground
                elide: Text.ElideRight
            }
        }
    }

    background: Rectangle {
        radius: Theme.radius
        color: control.fill
        border.width: control.kind === "default" ? 1 : 0
        border.color: Theme.border

        Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

        FocusRing {
            visible: control.visualFocus
            radius_: Theme.radius
        }
    }

    // The tip is made on the first hover and kept, so its closing transition still plays.
    property ToolTip shownTip: null
    onHoveredChanged: {
        if (hovered && toolTip !== "" && !shownTip)
            shownTip = tipComponent.createObject(control) as ToolTip
    }

    Component {
        id: tipComponent
        ToolTip {
            text: control.toolTip // qmllint disable unqualified
            visible: control.toolTip !== "" && control.hovered // qmllint disable unqualified
        }
    }
}
