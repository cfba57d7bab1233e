pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// Everything the editor shows over the board that does not scale with it: the title bar, the
// bottom toolbar with the appearance pop-over, the floating node toolbar, file drops and their
// progress, and the dialogs of the node actions. It fills the canvas area; only its controls
// catch the pointer.
Item {
    id: chrome

    required property CanvasEditor editor
    // The user status bar's place in the title bar.
    property alias statusBar: titleBar.statusBar
    property alias importer: importer
    property alias nodeActions: actions
    property alias toolbarController: toolbarController
    property alias imageTools: imageTools
    // The page's CanvasGeneration: local edit and multi-angle run through it.
    property var generation: null
    // Where the bottom toolbar's band starts: right of the zoom control, at least 300 pixels in.
    property real leftReserve: 300
    // The bottom toolbar does not fit beside the zoom control: it takes the bottom row alone and
    // the bottom-left overlays rise by `bottomLift`.
    readonly property bool stacked: bottomToolbar.implicitWidth > width - leftReserve - 16
    readonly property real bottomLift: stacked ? bottomToolbar.implicitHeight + 12 : 0

    // Shows a picture in "图片详情".
    function showPicture(address) {
        viewer.show(address)
    }

    function openShortcuts(full) {
        shortcuts.full = full
        shortcuts.open()
    }

    // The file chooser: into a node, or (nodeId "") new nodes around the view centre.
    function chooseFiles(nodeId) {
        const reply = HostServices.openDialog({ multiple: nodeId === "", filters: importer.fileFilters })
        reply.finished.connect(result => {
            if (!result)
                return
            if (nodeId === "")
                importer.importPaths(result)
            else
                importer.importIntoNode(nodeId, result)
        })
    }

    function download(nodeId) {
        const reply = HostServices.saveDialog({ defaultPath: actions.downloadFileName(nodeId) })
        reply.finished.connect(path => {
            if (path)
                actions.download(nodeId, path)
        })
    }

    function runTool(itemId, nodeId) {
        switch (itemId) {
        case "info": infoDialog.show(nodeId); break
        case "delete": editor.deleteNodes([nodeId]); break
        case "retry": editor.requestRetry(nodeId); break
        case "generateImage": editor.requestTextToImage(nodeId); break
        case "edit":
        case "config":
            if (editor.panelNodeId === nodeId)
                editor.closePanel()
            else
                editor.openPanel(nodeId)
            break
        case "saveAsset": actions.saveToAssets(nodeId); break
        case "download": download(nodeId); break
        case "editText":
            editor.selectOnly(nodeId)
            editor.openPanel(nodeId)
            editor.beginTextEdit(nodeId)
            break
        case "decreaseFont": actions.stepFontSize(nodeId, -1); break
        case "increaseFont": actions.stepFontSize(nodeId, 1); break
        case "uploadImage":
        case "uploadVideo":
        case "uploadAudio":
        case "replace": chooseFiles(nodeId); break
        case "copyPrompt": actions.copyPrompt(nodeId); break
        case "resize": actions.toggleFreeResize(nodeId); break
        case "view": viewer.show(actions.mediaAddress(nodeId)); break
        case "crop":
        case "split":
        case "upscale":
        case "superResolve": imageTools.open(itemId, nodeId); break
        case "maskEdit":
        case "angle": imageTools.open(itemId, nodeId); break
        case "reversePrompt": aiTools.reversePrompt(nodeId); break
        }
    }

    MediaImporter {
        id: importer
        editor: chrome.editor
    }

    NodeActions {
        id: actions
        editor: chrome.editor
    }

    NodeToolbarController {
        id: toolbarController
        editor: chrome.editor
        customising: quickTools.visible
        onNodeLeft: quickTools.close()
    }

    Connections {
        target: chrome.editor
        function onPictureViewRequested(nodeId) { viewer.show(actions.mediaAddress(nodeId)) }
        function onToolbarFocusRequested(nodeId) {
            toolbarController.showNode(nodeId)
            nodeToolbar.enter()
        }
        function onOverlaysDismissed() {
            toolbarController.dismiss()
            infoDialog.close()
        }
        function onBoardCleared() {
            infoDialog.close()
            viewer.close()
        }
        function onNodesDeleted(ids) {
            if (ids.indexOf(infoDialog.nodeId) >= 0)
                infoDialog.close()
        }
    }

    DropArea {
        objectName: "canvasDropArea"
        anchors.fill: parent
        onEntered: drag => drag.accept(Qt.CopyAction)
        onDropped: drop => {
            if (!drop.hasUrls)
                return
            drop.accept(Qt.CopyAction)
            chrome.importer.importFiles(drop.urls,
                                        chrome.editor.viewport.screenToWorld(Qt.point(drop.x, drop.y)))
        }
    }

    NodeToolbar {
        id: nodeToolbar
        objectName: "nodeToolbar"
        controller: toolbarController
        customising: quickTools.visible
        onTriggered: (itemId, nodeId) => chrome.runTool(itemId, nodeId)
        onCustomiseRequested: quickTools.visible ? quickTools.close() : quickTools.open()
    }

    EditorTitleBar {
        id: titleBar
        objectName: "editorTitleBar"
        anchors.left: parent.left
        anchors.right: parent.right
        editor: chrome.editor
        onImportRequested: chrome.chooseFiles("")
    }

    BottomToolbar {
        id: bottomToolbar
        objectName: "bottomToolbar"
        // Beside the zoom control when it fits whole there; otherwise centred in the full width
        // with the zoom control lifted above it (see bottomLift), so the two never overlap.
        readonly property real sideBand: chrome.width - chrome.leftReserve - 16
        readonly property real band: chrome.stacked ? chrome.width - 32 : sideBand
        readonly property real bandLeft: chrome.stacked ? 16 : chrome.leftReserve
        x: bandLeft + Math.max(0, (band - width) / 2)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 20
        width: Math.max(120, Math.min(implicitWidth, band))
        editor: chrome.editor
        appearanceOpen: appearance.opened
        onUploadRequested: chrome.chooseFiles("")
        onAssetsRequested: picker.open()
        onAppearanceToggled: appearance.opened ? appearance.close() : appearance.open()
    }

    AppearancePopover {
        id: appearance
        objectName: "appearancePopover"
        parent: bottomToolbar.appearanceButton
        x: (parent.width - width) / 2
        y: -height - 24
        editor: chrome.editor
    }

    // Progress of files being put on the board.
    Rectangle {
        objectName: "importProgress"
        visible: importer.busy
        anchors.horizontalCenter: parent.horizontalCenter
        y: 72
        width: progressRow.implicitWidth + 28
        height: 36
        radius: 18
        color: chrome.editor.theme.toolbarPanel
        border.width: 1
        border.color: chrome.editor.theme.toolbarBorder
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
                text: "正在放入文件 " + importer.finished + "/" + importer.total
                color: chrome.editor.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
            }
        }
    }

    NodeInfoDialog {
        id: infoDialog
        objectName: "nodeInfoDialog"
        actions: actions
    }

    ImageToolDialogs {
        id: imageTools
        objectName: "imageToolDialogs"
        anchors.fill: parent
        editor: chrome.editor
        generation: chrome.generation
    }

    // "反推提示词".
    ImageToolActions {
        id: aiTools
        editor: chrome.editor
    }

    PictureViewer {
        id: viewer
        objectName: "pictureViewer"
    }

    QuickToolsDialog {
        id: quickTools
        objectName: "quickToolsDialog"
        controller: toolbarController
    }

    ShortcutsDialog {
        id: shortcuts
        objectName: "fullShortcutsDialog"
        full: true
    }

    // The asset library's picker, placed here by the shell and loaded on first use.
    Loader {
        id: picker
        objectName: "assetPickerLoader"
        active: false
        source: Router.partUrl("assetPicker")
        onLoaded: {
            item.objectName = "assetPicker"
            item.insert.connect(choice => { // qmllint disable type
                chrome.importer.insertAsset(choice)
                item.close()
            })
            item.open()
        }

        function open() {
            if (item)
                item.open() // qmllint disable type
            else
                active = true
        }
    }
}
