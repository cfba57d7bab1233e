import QtQuick
import QtQuick.Templates as T
import Yunque.Ui

// Shows the Toast service's messages centred at the top of the window, above dialogs, newest at
// the bottom. Put one anywhere in the window; each toast is announced as an alert.
Item {
    id: host

    // Distance from the window's top; a window with a header sets it below the header so that
    // toasts never cover its navigation.
    property real topMargin: 16

    // Looked up here, where the host sits in the window, for the layer below to move onto.
    readonly property Item overlay: T.Overlay.overlay

    // A layer on the window's overlay rather than a popup: opening a popup would take the scrim
    // away from a dialog or drawer that is open underneath.
    Item {
        id: layer
        objectName: "toastLayer"

        parent: host.overlay
        anchors.top: parent ? parent.top : undefined
        anchors.topMargin: host.topMargin
        anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined
        width: column.implicitWidth
        height: column.implicitHeight
        z: 1000
        visible: Toast.model.count > 0

        Column {
            id: column
            spacing: 8

            Repeater {
                model: Toast.model

                delegate: Rectangle {
                    id: toast

                    readonly property int toastId: model.id // qmllint disable unqualified
                    readonly property string kind: model.kind // qmllint disable unqualified
                    readonly property string message: model.text // qmllint disable unqualified
                    readonly property color tone: kind === "success" ? Theme.success
                                                : kind === "error" ? Theme.danger
                                                : kind === "warning" ? Theme.warning
                                                : Theme.info

                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(Math.max(280, body.implicitWidth + 88), 480)
                    height: Math.max(44, body.implicitHeight + 24)
                    radius: Theme.radius
                    color: Theme.surfaceRaised
                    border.width: 1
                    border.color: Theme.border

                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: message

                    Rectangle {
                        z: -1
                        anchors.fill: parent
                        anchors.topMargin: 4
                        anchors.bottomMargin: -4
                        radius: parent.radius
                        color: Theme.shadow
                    }
                    Icon {
                        x: 14
                        anchors.verticalCenter: parent.verticalCenter
                        name: toast.kind === "success" ? "check" : toast.kind
                        size: 18
                        color: toast.tone
                    }
                    Text {
                        id: body
                        x: 42
                        width: parent.width - 42 - 40
                        anchors.verticalCenter: parent.verticalCenter
                        text: toast.message
                        color: Theme.text
                        wrapMode: Text.Wrap
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSize
                    }
                    IconButton {
                        anchors.right: parent.right
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        size: "small"
                        iconSize: 14
                        iconName: "close"
                        iconColor: Theme.textTertiary
                        toolTip: "关闭通知"
                        focusPolicy: Qt.NoFocus
                        onClicked: Toast.dismiss(toast.toastId)
                    }

                    NumberAnimation on opacity { from: 0; to: 1; duration: Theme.animationDuration }
                }
            }
        }
    }
}
