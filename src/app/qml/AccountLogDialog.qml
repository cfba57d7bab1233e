pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// AppLabels.recentLog: the account log, newest first, with "加载更多" while there are further pages.
Ui.Dialog {
    id: dialog

    required property AccountLogModel model

    title: AppLabels.recentLog
    preferredWidth: 600

    Item {
        width: dialog.availableWidth
        implicitHeight: dialog.model.count === 0 ? 200
                        : Math.min(list.contentHeight, (dialog.parent ? dialog.parent.height : 800) * 0.6)
                          + moreButton.height

        Ui.Spinner {
            anchors.centerIn: parent
            visible: dialog.model.loading && dialog.model.count === 0
            running: visible
            size: 24
        }

        Ui.EmptyState {
            objectName: "accountLogEmpty"
            anchors.centerIn: parent
            visible: !dialog.model.loading && dialog.model.count === 0
            iconName: "text-document"
            title: "暂无记录"
        }

        ListView {
            id: list
            objectName: "accountLogList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: moreButton.top
            visible: dialog.model.count > 0
            clip: true
            model: dialog.model
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Ui.ScrollBar {}
            Accessible.role: Accessible.List
            Accessible.name: AppLabels.recentLog

            delegate: Item {
                id: entry

                required property string title
                required property string detail
                required property string amountText
                required property bool gain
                required property string timeText

                width: ListView.view.width
                implicitHeight: 56
                Accessible.role: Accessible.ListItem
                Accessible.name: title + " " + amountText

                ColumnLayout {
                    anchors.left: parent.left
                    anchors.right: amountColumn.left
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: entry.title
                        color: Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                    Text {
                        Layout.fillWidth: true
                        visible: entry.detail !== ""
                        elide: Text.ElideRight
                        text: entry.detail
                        color: Ui.Theme.textTertiary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
                Column {
                    id: amountColumn
                    anchors.right: parent.right
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2

                    Text {
                        anchors.right: parent.right
                        text: entry.amountText
                        color: entry.gain ? Ui.Theme.success : Ui.Theme.danger
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                        font.weight: Font.DemiBold
                    }
                    Text {
                        anchors.right: parent.right
                        visible: entry.timeText !== ""
                        text: entry.timeText
                        color: Ui.Theme.textTertiary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Ui.Theme.border
                }
            }
        }

        Ui.Button {
            id: moreButton
            objectName: "accountLogMoreButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            visible: dialog.model.count > 0 && !dialog.model.atEnd
            height: visible ? implicitHeight + 8 : 0
            size: "small"
            kind: "text"
            text: "加载更多"
            loading: dialog.model.loading
            onClicked: dialog.model.loadMore()
        }
    }
}
