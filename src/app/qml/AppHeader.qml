import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The 64-high header: logo and product name, navigation (a row, or a drawer on narrow
// windows) and the user status bar at the right end.
Rectangle {
    id: header

    // The header spans the window: a narrow one shows the navigation as a drawer.
    readonly property bool wide: width >= 1080

    implicitHeight: 64
    color: Ui.Theme.windowBackground

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Ui.Theme.border
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        spacing: 16

        Ui.IconButton {
            objectName: "navigationMenuButton"
            visible: !header.wide
            iconName: "menu"
            toolTip: "导航菜单"
            Accessible.name: "打开导航菜单"
            onClicked: drawer.open()
        }

        AbstractButton {
            id: homeLink
            objectName: "homeLink"
            Layout.fillHeight: true
            implicitWidth: brand.implicitWidth
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.Link
            Accessible.name: AppLabels.appName
            Accessible.description: AppLabels.backHome
            onClicked: Router.navigate("/")

            Row {
                id: brand
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 28
                    height: 28
                    source: "qrc:/icons/logo.svg"
                    sourceSize.width: 56
                    sourceSize.height: 56
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: AppLabels.appName
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 17
                    font.weight: Font.DemiBold
                }
            }

            Ui.FocusRing {
                target: homeLink
            }
        }

        NavigationBar {
            visible: header.wide
            Layout.fillHeight: true
            Layout.leftMargin: 16
        }

        Item {
            Layout.fillWidth: true
        }

        UserStatusActions {
            objectName: "userStatusActions"
            Layout.alignment: Qt.AlignVCenter
        }
    }

    NavigationDrawer {
        id: drawer
    }
}
