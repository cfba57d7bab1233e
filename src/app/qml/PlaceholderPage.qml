import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// Stands in for a page that is not built yet: its heading, nothing else.
Item {
    objectName: "placeholderPage"

    Text {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 32
        text: Router.pageTitle
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSizeHeading
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
}
