import QtQuick
import Yunque.Ui

// Placeholder for a view with nothing to show: icon, title, description and optional actions
// (children go into a centred row below the text).
Item {
    id: root

    property string iconName: "stacked-pictures"
    property string title: ""
    property string description: ""
    default property alias actions: actionRow.data

    implicitWidth: 320
    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: column
        width: parent.width
        spacing: 8

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 48
            height: 48
            radius: Theme.radiusLarge
            color: Theme.menuItemActiveBackground

            Icon {
                anchors.centerIn: parent
                name: root.iconName
                size: 24
                color: Theme.textSecondary
            }
        }
        Item {
            width: 1
            height: 4
        }
        Text {
            width: parent.width
            visible: root.title !== ""
            text: root.title
            color: Theme.text
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLarge
            font.weight: Font.Medium
        }
        Text {
            width: parent.width
            visible: root.description !== ""
            text: root.description
            color: Theme.textSecondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            lineHeight: 1.3
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSize
        }
        Item {
            width: 1
            height: actionRow.children.length > 0 ? 8 : 0
        }
        Row {
            id: actionRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 8
        }
    }
}
