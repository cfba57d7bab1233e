import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// The membership level as a pill in its tier's colours: nothing without a level; the name is cut
// beyond 72 units and then shown whole as tooltip.
Rectangle {
    id: badge

    // The user record's membershipLevel.
    property var level
    // "sm" or "md".
    property string size: "sm"

    MembershipTier {
        id: tier
        level: badge.level
    }

    readonly property bool large: size === "md"

    visible: tier.shown
    implicitWidth: tier.shown ? content.implicitWidth + (large ? 16 : 12) : 0
    implicitHeight: large ? 22 : 18
    radius: height / 2
    border.width: 1
    border.color: tier.outline
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: tier.gradientFrom }
        GradientStop { position: 1; color: tier.gradientTo }
    }
    Accessible.role: Accessible.StaticText
    Accessible.name: "会员等级：" + tier.name

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 2

        Text {
            visible: tier.crown
            text: "👑"
            font.pixelSize: badge.large ? 12 : 10
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            id: nameText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 72)
            elide: Text.ElideRight
            text: tier.name
            color: "#ffffff"
            font.family: Ui.Theme.fontFamily
            font.pixelSize: badge.large ? 12 : 11
            font.weight: Font.DemiBold
        }
    }

    HoverHandler {
        id: hover
    }

    Ui.ToolTip {
        text: tier.name
        visible: hover.hovered && nameText.truncated
    }
}
