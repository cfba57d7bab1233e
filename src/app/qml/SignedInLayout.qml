import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// The sign-in gate around the window's content. While nobody is signed in, a gated page shows
// only the sign-in card; once signed in it shows the content with the window-wide notices
// (maintenance overlay, announcement), the payment dialog and the settings dialog (placed by
// the shell), each mounted once.
Item {
    id: layout

    // False for the not-found page, which stays outside the gate.
    required property bool gated
    readonly property bool open: !gated || AuthStore.isAuthenticated
    // True from the first time the content opens on; what is made for it then stays.
    property bool opened: false
    default property alias content: contentArea.data

    onOpenChanged: if (open) opened = true
    Component.onCompleted: if (open) opened = true

    Item {
        id: contentArea

        anchors.fill: parent
        visible: layout.open
    }

    // A stored sign-in waits for the credential store; the window is already up and says so.
    Loader {
        objectName: "restoringSignIn"
        anchors.fill: parent
        active: layout.gated && !AuthStore.hydrated && AuthStore.restoring
        sourceComponent: Item {
            Row {
                anchors.centerIn: parent
                spacing: 10

                Ui.Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: 18
                    color: Ui.Theme.textSecondary
                    accessibleName: AppLabels.restoringSignIn
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLabels.restoringSignIn
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
    }

    Loader {
        objectName: "signInCardLoader"
        anchors.fill: parent
        active: layout.gated && AuthStore.hydrated && !AuthStore.isAuthenticated
        source: "qrc:/Yunque/App/SignInCard.qml"
    }

    Loader {
        objectName: "signedInNotices"
        active: layout.gated && AuthStore.isAuthenticated
        sourceComponent: Item {
            Component.onCompleted: AnnouncementController.showOnce()

            MaintenanceWatcher {
                id: maintenance
                active: true
            }

            MaintenanceOverlay {
                watcher: maintenance
            }

            AnnouncementDialog {}

            PaymentDialog {}

            Loader {
                objectName: "settingsDialogLoader"
                source: Router.partUrl("settingsDialog")
            }
        }
    }
}
