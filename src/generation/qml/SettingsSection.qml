import QtQuick
import Yunque.Ui as Ui

// A bordered box of the settings dialog: heading, explanation, then its children.
Rectangle {
    id: section

    required property string heading
    property string description: ""
    default property alias content: contentColumn.data

    implicitHeight: column.implicitHeight + 32
    radius: Ui.Theme.radius
    color: "transparent"
    border.width: 1
    border.color: Ui.Theme.border

    Accessible.role: Accessible.Grouping
    Accessible.name: heading

    Column {
        id: column

        x: 16
        y: 16
        width: section.width - 32
        spacing: 8

        Text {
            text: section.heading
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeLarge
            font.weight: Font.DemiBold
        }
        Text {
            visible: section.description !== ""
            width: parent.width
            text: section.description
            color: Ui.Theme.textSecondary
            wrapMode: Text.Wrap
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
        Column {
            id: contentColumn

            width: parent.width
            topPadding: 4
        }
    }
}
