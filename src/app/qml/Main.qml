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

                // Made the first time the content opens, and kept: the sign-in card and the
                // note while the sign-in is restored have no header.
                Loader {
                    id: header
                    Layout.fillWidth: true
                    visible: Router.headerVisible
                    active: signedInLayout.opened
                    source: "qrc:/Yunque/App/AppHeader.qml"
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
            if (name !== "toggle-theme")
                return
            // Loaded by address, so that the window's own load does not read its type.
            if (!themeReveal.item)
                themeReveal.setSource("qrc:/Yunque/App/ThemeReveal.qml", { source: frame })
            themeReveal.item.reveal(payload, ThemeStore.theme === "dark" ? "light" : "dark") // qmllint disable type
        }
    }

    Connections {
        target: themeReveal.item
        function onRevealRequested(theme) {
            ThemeStore.setTheme(theme)
        }
    }

    Ui.ToastHost {
        topMargin: header.visible ? header.height + 12 : 16
    }

    // Made at the first switch of theme, and kept: the first frame has no use for it.
    Loader {
        id: themeReveal

        anchors.fill: parent
        z: 1000
    }
}
