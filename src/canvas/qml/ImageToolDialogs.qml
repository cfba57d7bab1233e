import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// The image tool dialogs of picture nodes. `imageTools` says which tool is open for which node;
// each dialog exists only while its tool is open, so it starts from its defaults every time.
// Qt 6.4 cannot create a Loader's inline component as a bound component, so the dialogs reach the
// host unqualified.
Item {
    id: tools

    required property CanvasEditor editor
    property alias host: imageTools
    property alias localTools: localTools
    // The page's CanvasGeneration, for the tools that ask the service.
    property var generation: null

    function open(tool, nodeId) {
        return imageTools.open(tool, nodeId)
    }

    ImageToolHost {
        id: imageTools
        editor: tools.editor
    }

    // Crop, split and upscale jobs; they outlive the dialog that started them.
    LocalPictureTools {
        id: localTools
        host: imageTools
    }

    // Progress of a running job, under the title bar (split and upscale close their dialog at
    // once).
    Rectangle {
        objectName: "imageToolProgress"
        visible: localTools.busy
        anchors.horizontalCenter: parent.horizontalCenter
        y: 72
        width: progressRow.implicitWidth + 28
        height: 36
        radius: 18
        color: tools.editor.theme.toolbarPanel
        border.width: 1
        border.color: tools.editor.theme.toolbarBorder
        Accessible.role: Accessible.ProgressBar
        Accessible.name: progressText.text

        Row {
            id: progressRow
            anchors.centerIn: parent
            spacing: 8

            Ui.Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: 16
            }
            Text {
                id: progressText
                anchors.verticalCenter: parent.verticalCenter
                text: "正在处理图片 " + Math.round(100 * localTools.done / Math.max(1, localTools.total)) + "%"
                color: tools.editor.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    // Crop, split, upscale and super-resolution.
    Loader {
        objectName: "cropDialogLoader"
        active: imageTools.tool === "crop"
        sourceComponent: CropDialog {
            objectName: "cropDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            tools: localTools // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "splitDialogLoader"
        active: imageTools.tool === "split"
        sourceComponent: SplitDialog {
            objectName: "splitDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            tools: localTools // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "upscaleDialogLoader"
        active: imageTools.tool === "upscale"
        sourceComponent: UpscaleDialog {
            objectName: "upscaleDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            tools: localTools // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "superResolveDialogLoader"
        active: imageTools.tool === "superResolve"
        sourceComponent: SuperResolveDialog {
            objectName: "superResolveDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }

    // Local edit and multi-angle.
    Loader {
        objectName: "maskEditDialogLoader"
        active: imageTools.tool === "maskEdit"
        sourceComponent: MaskEditDialog {
            objectName: "maskEditDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            generation: tools.generation // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "angleDialogLoader"
        active: imageTools.tool === "angle"
        sourceComponent: AngleDialog {
            objectName: "angleDialog"
            nodeId: imageTools.nodeId // qmllint disable unqualified
            host: imageTools // qmllint disable unqualified
            generation: tools.generation // qmllint disable unqualified
            Component.onCompleted: open()
        }
    }
}
