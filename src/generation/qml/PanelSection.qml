import QtQuick
import Yunque.Ui as Ui

// One titled section of a parameter panel: a small heading above its controls.
Column {
    id: section

    required property string heading
    default property alias content: body.data

    spacing: 6

    Accessible.role: Accessible.Grouping
    Accessible.name: heading

    Text {
        text: section.heading
        color: Ui.Theme.textSecondary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSizeSmall
    }
    Column {
        id: body

        width: section.width
        spacing: 6
    }
}
