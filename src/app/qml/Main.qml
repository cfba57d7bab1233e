import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The one main window: the sign-in gate around the header and the page of the current route,
// toasts, and the theme reveal.
ApplicationWindow {
    id: window

    width: 1400
    height: 900
    visible: true
    title: AppLabels.appName
    color: Ui.Theme.windowBackground
    font.family: Ui.Theme.fontFamily
    font.pixelSize: Ui.Theme.fontSize

    Binding {
        target: Ui.Theme
        property: "mode"
        value: ThemeStore.theme
    }

    Shortcut {
        sequences: [StandardKey.Back] // qmllint disable unqualified
        enabled: Router.canGoBack
        onActivated: Router.back()
    }

    // The frame paints its own background so that the theme reveal's snapshot is opaque.
    Rectangle {
        id: frame

        anchors.fill: parent
        color: Ui.Theme.windowBackground

        SignedInLayout {
            id: signedInLayout

            anchors.fill: parent
            gated: Router.signInRequired

            ColumnLayout {
                anchors.fill: parent
                spacing: 0

                AppHeader {
                    id: header
                    Layout.fillWidth: true
                    visible: Router.headerVisible
                    wide: window.width >= 1080
                }

                Loader {
                    id: page
                    objectName: "pageLoader"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: signedInLayout.open
                    source: Router.pageUrl
                    focus: true
                }
            }
        }
    }

    Connections {
        target: EventBus
        function onRaised(name, payload) {
            if (name === "toggle-theme")
                themeReveal.reveal(payload, ThemeStore.theme === "dark" ? "light" : "dark")
        }
    }

    Ui.ToastHost {
        topMargin: header.visible ? header.height + 12 : 16
    }

    ThemeReveal {
        id: themeReveal
        objectName: "themeReveal"

        anchors.fill: parent
        source: frame
        z: 1000
        onRevealRequested: theme => ThemeStore.setTheme(theme)
    }
}
