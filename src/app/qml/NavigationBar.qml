pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Yunque.Ui as Ui
import Yunque.App

// The navigation entries as a horizontal row; the active one is stronger and underlined.
Row {
    id: bar

    spacing: 4
    Accessible.role: Accessible.PageTabList
    Accessible.name: AppLabels.navigation

    Repeater {
        model: Router.navigationEntries

        delegate: AbstractButton {
            id: entry

            required property var modelData
            readonly property bool active: Router.activeSlug === entry.modelData.slug

            objectName: "nav-" + entry.modelData.slug
            height: bar.height
            implicitWidth: content.implicitWidth + 24
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.PageTab
            Accessible.name: entry.modelData.label
            Accessible.selected: active
            onClicked: Router.navigate(entry.modelData.path)

            Row {
                id: content
                anchors.centerIn: parent
                spacing: 6

                Ui.Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: entry.modelData.icon
                    size: 16
                    color: label.color
                }
                Text {
                    id: label
                    anchors.verticalCenter: parent.verticalCenter
                    text: entry.modelData.label
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    font.weight: entry.active ? Font.DemiBold : Font.Normal
                    color: entry.active || entry.hovered ? Ui.Theme.text : Ui.Theme.textSecondary

                    Behavior on color {
                        ColorAnimation {
                            duration: 150
                        }
                    }
                }
            }

            Rectangle {
                visible: entry.active
                anchors.bottom: parent.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                width: content.width
                height: 1
                color: Ui.Theme.text
            }

            Ui.FocusRing {
                target: entry
            }
        }
    }
}
