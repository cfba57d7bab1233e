import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Themed tooltip. Declare it inside the control it explains:
//     Ui.ToolTip { text: "保存"; visible: parent.hovered }
// Button and IconButton already carry one through their `toolTip` property.
T.ToolTip {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    width: Math.min(implicitWidth, 320)
    x: parent ? (parent.width - width) / 2 : 0
    y: -height - 6
    // Keeps the tip inside the window: it slides along the edge, and one that has no room above
    // its control flips below it rather than covering the control's label.
    margins: 6
    delay: 500
    timeout: -1
    padding: 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 5
    bottomPadding: 5
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSizeSmall

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.textOnPrimary
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        radius: Theme.radiusSmall
        color: Theme.primary
    }

    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 120 } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 } }
}
