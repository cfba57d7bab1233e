pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Canvas

// The image tool dialogs of picture nodes. `imageTools` says which tool is open for which node;
// each dialog exists only while its tool is open, so it starts from its defaults every time.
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

    // Crop, split, upscale and super-resolution.
    Loader {
        objectName: "cropDialogLoader"
        active: imageTools.tool === "crop"
        sourceComponent: CropDialog {
            objectName: "cropDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            tools: localTools
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "splitDialogLoader"
        active: imageTools.tool === "split"
        sourceComponent: SplitDialog {
            objectName: "splitDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            tools: localTools
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "upscaleDialogLoader"
        active: imageTools.tool === "upscale"
        sourceComponent: UpscaleDialog {
            objectName: "upscaleDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            tools: localTools
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "superResolveDialogLoader"
        active: imageTools.tool === "superResolve"
        sourceComponent: SuperResolveDialog {
            objectName: "superResolveDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            Component.onCompleted: open()
        }
    }

    // Local edit and multi-angle.
    Loader {
        objectName: "maskEditDialogLoader"
        active: imageTools.tool === "maskEdit"
        sourceComponent: MaskEditDialog {
            objectName: "maskEditDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            generation: tools.generation
            Component.onCompleted: open()
        }
    }
    Loader {
        objectName: "angleDialogLoader"
        active: imageTools.tool === "angle"
        sourceComponent: AngleDialog {
            objectName: "angleDialog"
            nodeId: imageTools.nodeId
            host: imageTools
            generation: tools.generation
            Component.onCompleted: open()
        }
    }
}
