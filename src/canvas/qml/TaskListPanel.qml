pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// The board's generation tasks, top-left: a "任务" button with the running count when
// collapsed; open, the tasks of this board (newest first) with their state, and the live queue
// at the foot. A row centres the board on its node and selects it.
Item {
    id: panel

    required property CanvasEditor editor
    // The board's task list (roles taskId, nodeId, kind, title, status, error, completed,
    // total; properties runningCount and hasFinished).
    required property var tasks
    property bool open: true
    readonly property CanvasTheme theme: editor.theme
    readonly property int runningCount: tasks ? tasks.runningCount : 0
    readonly property alias queue: queueStatus

    width: open ? 268 : collapsed.implicitWidth
    height: open ? frame.height : collapsed.implicitHeight

    QueueStatus {
        id: queueStatus
        active: panel.visible && panel.open
    }

    component Chip: Rectangle {
        id: chip
        property alias text: chipText.text
        property color tint: panel.theme.muted
        implicitWidth: chipText.implicitWidth + 12
        implicitHeight: 18
        radius: 9
        color: Qt.rgba(chip.tint.r, chip.tint.g, chip.tint.b, 0.14)
        Text {
            id: chipText
            anchors.centerIn: parent
            color: chip.tint
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 11
        }
    }

    Ui.Button {
        id: collapsed
        objectName: "expandTasks"
        visible: !panel.open
        size: "small"
        iconName: "stacked-pictures"
        text: panel.runningCount > 0 ? "任务 " + panel.runningCount : "任务"
        accessibleName: "展开任务列表"
        onClicked: panel.open = true
    }

    Rectangle {
        id: frame
        visible: panel.open
        width: parent.width
        height: Math.min(column.implicitHeight + 20, panel.parent ? panel.parent.height - panel.y - 120 : 640)
        radius: 12
        color: panel.theme.panel
        border.width: 1
        border.color: panel.theme.toolbarBorder
        clip: true

        Accessible.role: Accessible.Pane
        Accessible.name: "生成任务"

        Flickable {
            anchors.fill: parent
            anchors.margins: 10
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: column
                width: parent.width
                spacing: 8

                Item {
                    width: parent.width
                    height: 28

                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "生成任务"
                            color: panel.theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                        }
                        Chip {
                            anchors.verticalCenter: parent.verticalCenter
                            text: String(panel.runningCount)
                            tint: panel.runningCount > 0 ? Ui.Theme.primary : panel.theme.muted
                        }
                    }

                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Ui.Button {
                            objectName: "clearFinishedTasks"
                            visible: panel.tasks ? panel.tasks.hasFinished : false
                            kind: "text"
                            size: "small"
                            text: "清除已完成"
                            accessibleName: "清除已完成任务"
                            onClicked: panel.tasks.clearFinished()
                        }
                        Ui.IconButton {
                            objectName: "collapseTasks"
                            size: "small"
                            iconName: "chevron-up"
                            toolTip: "收起任务列表"
                            onClicked: panel.open = false
                        }
                    }
                }

                Text {
                    objectName: "noTasks"
                    visible: !panel.tasks || panel.tasks.count === 0
                    width: parent.width
                    topPadding: 6
                    bottomPadding: 6
                    horizontalAlignment: Text.AlignHCenter
                    text: "还没有生成任务"
                    color: panel.theme.faint
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 12
                }

                Repeater {
                    model: panel.tasks

                    T.AbstractButton {
                        id: row
                        objectName: "taskRow"
                        required property string taskId
                        required property string nodeId
                        required property string kind
                        required property string title
                        required property string status
                        required property string error
                        required property int completed
                        required property int total
                        readonly property bool finished: status !== "running"
                        readonly property string statusText: TaskRowTexts.statusLine(status, error, completed, total)

                        width: column.width
                        implicitHeight: rowColumn.implicitHeight + 16
                        focusPolicy: Qt.StrongFocus
                        hoverEnabled: true
                        Accessible.role: Accessible.Button
                        Accessible.name: TaskRowTexts.kindLabel(kind) + " " + title + " " + statusText
                        Keys.onReturnPressed: clicked()
                        Keys.onEnterPressed: clicked()
                        onClicked: panel.editor.focusNode(nodeId)

                        background: Rectangle {
                            radius: 8
                            color: row.hovered ? panel.theme.toolbarItemHover : "transparent"
                            border.width: row.visualFocus ? 2 : 0
                            border.color: Ui.Theme.focusRing
                        }

                        Item {
                            id: statusIcon
                            x: 8
                            y: 10
                            width: 16
                            height: 16
                            Ui.Spinner {
                                anchors.centerIn: parent
                                visible: !row.finished
                                running: visible
                                size: 14
                                color: Ui.Theme.primary
                            }
                            Ui.Icon {
                                anchors.centerIn: parent
                                visible: row.finished
                                name: row.status === "success" ? "check" : "close"
                                size: 15
                                color: row.status === "success" ? Ui.Theme.success : Ui.Theme.danger
                            }
                        }

                        Column {
                            id: rowColumn
                            x: 32
                            y: 8
                            width: row.width - x - (removeButton.visible ? 34 : 8)
                            spacing: 4

                            Row {
                                width: parent.width
                                spacing: 6
                                Chip {
                                    text: TaskRowTexts.kindLabel(row.kind)
                                    tint: row.kind === "video" ? "#8b5cf6" : row.kind === "text" ? "#0ea5e9" : Ui.Theme.primary
                                }
                                Text {
                                    width: parent.width - 50
                                    text: row.title
                                    elide: Text.ElideRight
                                    color: panel.theme.text
                                    font.family: Ui.Theme.fontFamily
                                    font.pixelSize: 13
                                }
                            }
                            Text {
                                objectName: "taskStatus"
                                width: parent.width
                                text: row.statusText
                                wrapMode: Text.Wrap
                                maximumLineCount: 3
                                elide: Text.ElideRight
                                color: row.status === "error" ? Ui.Theme.danger : panel.theme.muted
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: 12
                            }
                            Rectangle {
                                objectName: "taskProgress"
                                visible: TaskRowTexts.showsProgress(row.status, row.total)
                                width: parent.width
                                height: 4
                                radius: 2
                                color: Ui.Theme.track
                                Rectangle {
                                    width: parent.width * TaskRowTexts.progress(row.completed, row.total)
                                    height: parent.height
                                    radius: 2
                                    color: Ui.Theme.primary
                                }
                            }
                        }

                        Ui.IconButton {
                            id: removeButton
                            objectName: "removeTask"
                            visible: row.finished
                            anchors.right: parent.right
                            anchors.rightMargin: 4
                            y: 6
                            size: "small"
                            iconName: "close"
                            iconSize: 13
                            toolTip: "移除任务"
                            onClicked: panel.tasks.removeTask(row.taskId)
                        }
                    }
                }

                QueueSection {
                    objectName: "queueSection"
                    visible: queueStatus.shown
                    width: parent.width
                    status: queueStatus
                    theme: panel.theme
                }
            }
        }
    }
}
