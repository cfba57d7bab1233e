pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Yunque.Ui as Ui
import Yunque.Canvas

// "节点信息": the node's main facts (CanvasLabels.info) or the node as JSON. It shows CanvasLabels.info whenever it
// opens or the node changes, and follows changes of the node while open.
Ui.Dialog {
    id: dialog

    required property NodeActions actions
    property string nodeId: ""
    property string view: "info"
    property var rows: []
    property string json: ""
    property string errorDetails: ""

    title: "节点信息"
    preferredWidth: 560

    function show(id) {
        nodeId = id
        view = "info"
        refresh()
        open()
    }
    function refresh() {
        rows = actions.infoRows(nodeId)
        json = actions.infoJson(nodeId)
        errorDetails = actions.infoError(nodeId)
    }

    onNodeIdChanged: view = "info"

    Connections {
        target: dialog.actions.editor ? dialog.actions.editor.document : null
        enabled: dialog.opened
        function onContentChanged() {
            dialog.refresh()
            if (dialog.rows.length === 0)
                dialog.close()
        }
    }

    Column {
        width: dialog.availableWidth
        spacing: 12

        Ui.SegmentedChoice {
            objectName: "infoViewChoice"
            accessibleName: "显示方式"
            model: [{ value: "info", label: CanvasLabels.info }, { value: "json", label: "JSON" }]
            currentValue: dialog.view
            onActivated: value => {
                dialog.view = value
                currentValue = Qt.binding(() => dialog.view)
            }
        }

        Basic.ScrollView {
            width: parent.width
            height: Math.max(360, (dialog.parent ? dialog.parent.height : 900) * 0.56)
            clip: true

            Column {
                width: dialog.availableWidth
                spacing: 8
                visible: dialog.view === "info"

                Repeater {
                    model: dialog.view === "info" ? dialog.rows : []
                    Row {
                        id: infoRow
                        required property var modelData
                        width: parent.width
                        spacing: 12

                        Text {
                            width: 72
                            text: infoRow.modelData.label
                            color: Ui.Theme.textTertiary
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSize
                        }
                        TextEdit {
                            objectName: "infoValue-" + infoRow.modelData.label
                            width: parent.width - 84
                            text: infoRow.modelData.value
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            color: Ui.Theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSize
                            Accessible.role: Accessible.StaticText
                            Accessible.name: infoRow.modelData.label + " " + text
                        }
                    }
                }
                Rectangle {
                    visible: dialog.errorDetails !== ""
                    width: parent.width
                    height: errorText.implicitHeight + 20
                    radius: Ui.Theme.radius
                    color: Qt.rgba(0.94, 0.27, 0.27, 0.1)
                    border.width: 1
                    border.color: Ui.Theme.danger

                    Text {
                        id: errorText
                        objectName: "infoError"
                        x: 10
                        y: 10
                        width: parent.width - 20
                        text: dialog.errorDetails
                        color: Ui.Theme.danger
                        wrapMode: Text.Wrap
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
            }

            TextEdit {
                objectName: "infoJson"
                visible: dialog.view === "json"
                width: dialog.availableWidth
                text: dialog.json
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                color: Ui.Theme.text
                font.family: "monospace"
                font.pixelSize: 12
                Accessible.role: Accessible.EditableText
                Accessible.name: "节点 JSON"
            }
        }
    }
}
