pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Canvas

// The editor's bottom toolbar: selection, undo and redo, new nodes, uploads, the asset library,
// the appearance pop-over, deleting the selection (disabled without one) and clearing the board. It scrolls sideways
// when the window is too narrow to show it whole; presses inside it never reach the canvas.
Rectangle {
    id: bar

    required property CanvasEditor editor
    property bool appearanceOpen: false
    readonly property bool hasSelection: editor.selection.selectedNodeIds.length > 0
    // The palette button, for placing the pop-over above it.
    readonly property Item appearanceButton: appearanceButton

    signal uploadRequested()
    signal assetsRequested()
    signal appearanceToggled()

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 56
    radius: 16
    color: editor.theme.toolbarPanel
    border.width: 1
    border.color: editor.theme.toolbarBorder
    Accessible.role: Accessible.ToolBar
    Accessible.name: "画布工具栏"

    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    component Separator: Rectangle {
        y: (row.height - height) / 2
        width: 1
        height: 20
        color: bar.editor.theme.toolbarBorder
    }

    Flickable {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        contentWidth: row.implicitWidth
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Row {
            id: row
            height: parent.height
            spacing: 6

            ToolbarButton {
                objectName: "toolSelect"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: "移动/选择"
                iconName: "pointer"
                active: !bar.hasSelection
                onClicked: bar.editor.clearSelection()
            }
            ToolbarButton {
                objectName: "toolUndo"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: CanvasLabels.undo
                hint: CanvasLabels.keyHint("Mod+Z")
                iconName: "undo"
                enabled: bar.editor.canUndo
                onClicked: bar.editor.undo()
            }
            ToolbarButton {
                objectName: "toolRedo"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: CanvasLabels.redo
                hint: CanvasLabels.keyHint("Mod+Shift+Z|Mod+Y")
                iconName: "redo"
                enabled: bar.editor.canRedo
                onClicked: bar.editor.redo()
            }
            Separator {}
            Repeater {
                model: [
                    { type: "text", label: CanvasLabels.kindText, icon: "text-document" },
                    { type: "image", label: CanvasLabels.kindPicture, icon: "picture-plus" },
                    { type: "video", label: CanvasLabels.kindVideo, icon: "video-camera" },
                    { type: "audio", label: CanvasLabels.kindAudio, icon: "music" },
                    { type: "config", label: CanvasLabels.kindConfig, icon: "sliders" }
                ]
                ToolbarButton {
                    required property var modelData
                    objectName: "toolAdd-" + modelData.type
                    y: (row.height - height) / 2
                    theme: bar.editor.theme
                    label: modelData.label
                    iconName: modelData.icon
                    onClicked: bar.editor.addNode(modelData.type)
                }
            }
            ToolbarButton {
                objectName: "toolUpload"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: "上传素材"
                iconName: "upload"
                onClicked: bar.uploadRequested()
            }
            Separator {}
            ToolbarButton {
                objectName: "toolAssets"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: "我的素材"
                iconName: "folder"
                onClicked: bar.assetsRequested()
            }
            ToolbarButton {
                id: appearanceButton
                objectName: "toolAppearance"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: "画布外观"
                iconName: "palette"
                active: bar.appearanceOpen
                onClicked: bar.appearanceToggled()
            }
            // The slot of "删除选中" stays in place, so the buttons after it never move under
            // the pointer when the selection changes.
            Separator {}
            ToolbarButton {
                objectName: "toolDeleteSelection"
                y: (row.height - height) / 2
                enabled: bar.hasSelection
                theme: bar.editor.theme
                label: CanvasLabels.deleteSelected
                hint: "Delete"
                iconName: "trash"
                danger: true
                onClicked: bar.editor.deleteNodes(bar.editor.selection.selectedNodeIds)
            }
            Separator {}
            ToolbarButton {
                objectName: "toolClearBoard"
                y: (row.height - height) / 2
                theme: bar.editor.theme
                label: "清空画布"
                iconName: "eraser"
                danger: true
                onClicked: bar.editor.clearBoard()
            }
        }
    }
}
