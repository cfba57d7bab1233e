pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "🚦 实时队列" at the foot of the task list: the service's running and waiting counts, the
// user's own place and the first entries of the queue.
Column {
    id: section

    required property QueueStatus status
    required property CanvasTheme theme

    spacing: 6
    topPadding: 4

    Accessible.role: Accessible.Grouping
    Accessible.name: "实时队列"

    Rectangle {
        width: parent.width
        height: 1
        color: section.theme.toolbarBorder
    }

    Item {
        width: parent.width
        height: 22
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "🚦 实时队列"
            color: section.theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        Rectangle {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: chipText.implicitWidth + 12
            implicitHeight: 18
            radius: 9
            color: Qt.rgba(Ui.Theme.warning.r, Ui.Theme.warning.g, Ui.Theme.warning.b, 0.16)
            Text {
                id: chipText
                objectName: "queueChip"
                anchors.centerIn: parent
                text: section.status.chip
                color: section.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }

    Rectangle {
        id: mine
        objectName: "myQueueState"
        visible: section.status.myState !== "none"
        width: parent.width
        height: myColumn.implicitHeight + 12
        radius: 8
        readonly property color tint: section.status.myState === "processing" ? Ui.Theme.success : Ui.Theme.warning
        color: Qt.rgba(mine.tint.r, mine.tint.g, mine.tint.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(mine.tint.r, mine.tint.g, mine.tint.b, 0.5)
        Accessible.role: Accessible.StaticText
        Accessible.name: section.status.myTitle + " " + section.status.myDetail

        Column {
            id: myColumn
            x: 10
            y: 6
            width: parent.width - 20
            spacing: 2
            Text {
                objectName: "myQueueTitle"
                text: section.status.myTitle
                color: mine.tint
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "myQueueDetail"
                visible: text !== ""
                text: section.status.myDetail
                color: section.theme.muted
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 11
            }
        }
    }

    Repeater {
        model: section.status.rows

        Item {
            id: entry
            required property var modelData
            width: section.width
            height: 26
            Accessible.role: Accessible.StaticText
            Accessible.name: entry.modelData.marker + " " + entry.modelData.name

            Text {
                id: marker
                width: 26
                anchors.verticalCenter: parent.verticalCenter
                text: entry.modelData.marker
                color: entry.modelData.processing ? Ui.Theme.success : section.theme.muted
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 11
            }
            Rectangle {
                id: avatar
                x: 28
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                radius: 10
                clip: true
                color: section.theme.toolbarItemHover
                Ui.Icon {
                    anchors.centerIn: parent
                    visible: picture.status !== Image.Ready
                    name: "user"
                    size: 12
                    color: section.theme.muted
                }
                Image {
                    id: picture
                    anchors.fill: parent
                    source: entry.modelData.avatarUrl || ""
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    sourceSize.width: 40
                    sourceSize.height: 40
                }
            }
            Row {
                x: 54
                width: parent.width - x
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Text {
                    width: Math.min(implicitWidth, parent.width - (badge.visible ? badge.width + 4 : 0) - (model_.visible ? Math.min(model_.implicitWidth, 80) + 4 : 0))
                    text: entry.modelData.name
                    elide: Text.ElideRight
                    color: section.theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 12
                }
                Rectangle {
                    id: badge
                    visible: entry.modelData.freeUnlimited === true
                    width: badgeText.implicitWidth + 8
                    height: 16
                    radius: 8
                    color: Qt.rgba(Ui.Theme.warning.r, Ui.Theme.warning.g, Ui.Theme.warning.b, 0.18)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: "⚡无限生成"
                        color: Ui.Theme.warning
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: 10
                    }
                }
                Text {
                    id: model_
                    visible: text !== ""
                    width: Math.min(implicitWidth, 80)
                    text: entry.modelData.modelLabel || ""
                    elide: Text.ElideRight
                    color: section.theme.faint
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
    }
}
