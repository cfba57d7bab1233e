import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Modal dialog centred over the window on a dimmed scrim. Children form the body; `buttons`
// fills the footer row (right-aligned); `subtitle` is a smaller line beside the title. Escape and
// the close button reject it; Tab stays inside.
T.Dialog {
    id: control

    property real preferredWidth: 440
    property bool showCloseButton: true
    property string subtitle: ""
    property alias buttons: buttonRow.data

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(preferredWidth, parent ? parent.width - 48 : preferredWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape
    leftPadding: 20
    rightPadding: 20
    topPadding: 4
    bottomPadding: 8
    font.family: Theme.fontFamily
    font.pixelSize: Theme.fontSize

    T.Overlay.modal: Rectangle {
        color: Theme.overlay

        Behavior on opacity { NumberAnimation { duration: Theme.animationDuration } }
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: Theme.animationDuration }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: Theme.animationDuration; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 100 }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 6
            anchors.bottomMargin: -6
            radius: Theme.radiusLarge
            color: Theme.shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: Theme.radiusLarge
            color: Theme.surfaceRaised
            border.width: 1
            border.color: Theme.border
        }
    }

    header: Item {
        implicitHeight: 56

        Row {
            anchors.left: parent.left
            anchors.leftMargin: 20
            anchors.right: closeButton.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10

            Text {
                id: titleText
                width: Math.min(implicitWidth, parent.width)
                text: control.title
                color: Theme.text
                elide: Text.ElideRight
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            Text {
                anchors.baseline: titleText.baseline
                visible: control.subtitle !== ""
                text: control.subtitle
                color: Theme.textTertiary
                font.family: Theme.fontFamily
                font.pixelSize: Theme.fontSizeSmall
            }
        }
        IconButton {
            id: closeButton
            visible: control.showCloseButton
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            size: "small"
            iconName: "close"
            iconColor: Theme.textSecondary
            toolTip: UiLabels.close
            onClicked: control.reject()
        }
    }

    footer: Item {
        implicitHeight: buttonRow.children.length > 0 ? buttonRow.implicitHeight + 36 : 12

        Row {
            id: buttonRow
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 2
            spacing: 8
        }
    }
}
