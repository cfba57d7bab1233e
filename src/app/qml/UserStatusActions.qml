import QtQuick
import QtQuick.Controls
import Yunque.Ui as Ui
import Yunque.App

// The user status bar at the right of the header and of the editor's title bar: the user button
// (opens the user centre), the new-version badge's place, the settings button, the theme toggle
// and, when the owner offers it, the shortcuts button. A mounted, visible bar opens its drawer on
// the window event "open-user-center".
Row {
    id: bar

    property bool showConfig: true
    // "default", or "canvas": the controls take the board's node text colour (`tint`).
    property string variant: "default"
    property color tint: Ui.Theme.text
    // Shows the shortcuts button, which emits openShortcuts().
    property bool shortcutsAvailable: false
    // The new-version badge goes here.
    property alias updateBadge: updateBadgeSlot.data
    readonly property alias drawer: drawer
    readonly property alias center: userCenter
    readonly property color foreground: variant === "canvas" ? tint : Ui.Theme.text

    signal openShortcuts()

    spacing: 4

    UserCenter {
        id: userCenter
    }

    Connections {
        target: EventBus
        function onRaised(name) {
            if (name === "open-user-center" && bar.visible && AuthStore.isAuthenticated)
                drawer.open()
        }
    }

    AbstractButton {
        id: userButton
        objectName: "userButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: AuthStore.isAuthenticated
        implicitHeight: 32
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        leftPadding: 8
        rightPadding: 8
        topPadding: 0
        bottomPadding: 0
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        Accessible.role: Accessible.Button
        Accessible.name: AppLabels.userCenter
        Accessible.description: userCenter.displayName
        onClicked: drawer.open()
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: Ui.Theme.radius
            color: userButton.hovered ? Qt.rgba(bar.foreground.r, bar.foreground.g, bar.foreground.b, 0.08) : "transparent"
        }

        contentItem: Row {
            spacing: 6

            UserAvatar {
                anchors.verticalCenter: parent.verticalCenter
                size: 22
                source: userCenter.avatarUrl
                tint: bar.foreground
            }
            Text {
                objectName: "userButtonName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 72)
                elide: Text.ElideRight
                text: userCenter.displayName
                color: bar.foreground
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            MembershipBadge {
                objectName: "userButtonBadge"
                anchors.verticalCenter: parent.verticalCenter
                level: userCenter.membershipLevel
            }
        }

        Ui.ToolTip {
            text: AppLabels.userCenter
            visible: userButton.hovered
        }

        Ui.FocusRing {
            target: userButton
            visible: userButton.visualFocus
        }
    }

    // Filled by the update feature; empty (and taking no room) until a newer version is known.
    Row {
        id: updateBadgeSlot
        objectName: "updateBadgeSlot"
        anchors.verticalCenter: parent.verticalCenter

        UpdateBadge {
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Ui.IconButton {
        objectName: "configButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.showConfig
        iconName: "gear"
        iconColor: bar.foreground
        toolTip: "配置"
        onClicked: EventBus.raise("open-config-dialog", false)
    }

    ThemeToggle {
        anchors.verticalCenter: parent.verticalCenter
        iconColor: bar.foreground
        onToggled: EventBus.raise("toggle-theme", this)
    }

    Ui.IconButton {
        objectName: "statusShortcutsButton"
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.shortcutsAvailable
        iconName: "keyboard"
        iconColor: bar.foreground
        toolTip: "快捷键"
        onClicked: bar.openShortcuts()
    }

    UserCenterDrawer {
        id: drawer
        objectName: "userCenterDrawer"
        center: userCenter
    }
}
