pragma ComponentBehavior: Bound
import QtQuick
import Qt.labs.qmlmodels
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// The board at /canvas/edit?id=…: the skeleton while it loads, then the canvas area with its
// layers (background, connections, nodes, connection menu) and overlays (title, zoom control,
// minimap). An id that is not in the store leads back to the list.
Item {
    id: page
    objectName: "canvasEditorPage"

    readonly property CanvasEditor editor: editorObject
    // The title bar with the user status bar, the toolbars and the node dialogs.
    readonly property alias chrome: chrome
    // Runs, retry, stop and text-to-image on this board.
    readonly property alias generation: generation
    // Inputs, references, badges and the composer's value of the board.
    readonly property CanvasComposition composition: compositionObject
    // The configuration node whose composer "组装提示词" is open: the composer is the panel of
    // a configuration node ("" for none).
    readonly property string composerNodeId: {
        composition.revision
        const id = editor.panelNodeId
        return id !== "" && composition.nodeType(id) === "config" ? id : ""
    }
    // The text, image or video node whose prompt dialog is open ("" for none).
    readonly property string promptNodeId: {
        composition.revision
        const id = editor.panelNodeId
        const type = id !== "" ? composition.nodeType(id) : ""
        return type === "text" || type === "image" || type === "video" ? id : ""
    }

    // "组装提示词" of a configuration node: opens its composer, or closes it when it is open.
    function toggleComposer(nodeId) {
        if (composerNodeId === nodeId)
            editor.closePanel()
        else
            editor.openPanel(nodeId)
    }

    focus: true

    CanvasEditor {
        id: editorObject
        // Later, not while the page is still being loaded by the router's own change.
        onNotFound: Qt.callLater(Router.navigate, "/canvas", true)
        onClearBoardRequested: clearBoardDialog.open()
    }

    CanvasComposition {
        id: compositionObject
        editor: page.editor
    }

    CanvasGeneration {
        id: generation
        objectName: "generation"
        editor: page.editor
        onStopConfirmationRequested: nodeId => {
            stopDialog.nodeId = nodeId
            stopDialog.open()
        }
    }

    Connections {
        target: page.editor
        function onRetryRequested(nodeId) { generation.retryNodeGeneration(nodeId) }
        function onTextToImageRequested(nodeId) { generation.textToImage(nodeId) }
        // A zoom through the board leaves the scene graph's staging buffers, pipelines and
        // recycled batches at the size of its busiest frames. Rebuilding the pipelines can take a
        // quarter of a second where shaders are compiled on the processor: the frame drawn right
        // away pays for it while the view still stands, rather than the user's next move.
        function onViewSettled() {
            SceneGraphCaches.release(page.Window.window)
        }
    }

    EditorKeyFilter {
        editor: page.editor
    }

    CanvasTaskListModel {
        id: taskList
        projectId: page.editor.document.projectId
    }

    Binding {
        target: page.editor.theme
        property: "dark"
        value: Ui.Theme.dark
    }

    Component.onCompleted: editor.open(Router.query.id ?? "") // qmllint disable type

    Connections {
        target: Router
        function onChanged() {
            if (Router.route === "canvasEdit" && (Router.query.id ?? "") !== page.editor.document.projectId) // qmllint disable type
                page.editor.open(Router.query.id ?? "")
        }
    }

    Rectangle {
        id: canvasArea
        objectName: "canvasArea"
        anchors.fill: parent
        color: page.editor.theme.background
        clip: true
        visible: page.editor.loaded

        onWidthChanged: page.editor.viewport.setArea(width, height)
        onHeightChanged: page.editor.viewport.setArea(width, height)
        Component.onCompleted: page.editor.viewport.setArea(width, height)

        CanvasBackground {
            objectName: "canvasBackground"
            anchors.fill: parent
            editor: page.editor
        }

        ConnectionLayer {
            objectName: "connectionLayer"
            anchors.fill: parent
            editor: page.editor
        }

        NodeSilhouettes {
            anchors.fill: parent
            editor: page.editor
        }

        CanvasInputArea {
            objectName: "canvasInput"
            anchors.fill: parent
            editor: page.editor
        }

        // World units: translate(x, y) then scale(k) about the top-left corner.
        Item {
            id: content
            objectName: "contentLayer"
            x: page.editor.viewport.x
            y: page.editor.viewport.y
            scale: page.editor.viewport.k
            transformOrigin: Item.TopLeft

            Repeater {
                model: page.editor.nodes
                delegate: DelegateChooser {
                    role: "kind"

                    DelegateChoice { roleValue: "text"; TextNode { editor: page.editor } }
                    DelegateChoice { roleValue: "image"; ImageNode { editor: page.editor } }
                    DelegateChoice { roleValue: "group"; GroupNode { editor: page.editor } }
                    DelegateChoice { roleValue: "video"; VideoNode { editor: page.editor } }
                    DelegateChoice { roleValue: "audio"; AudioNode { editor: page.editor } }
                    DelegateChoice {
                        roleValue: "config"
                        ConfigNode {
                            id: configNode
                            editor: page.editor
                            composition: page.composition
                            generation: page.generation
                            composerAvailable: true
                            composerOpen: page.composerNodeId === configNode.nodeId
                            onComposerToggled: page.toggleComposer(configNode.nodeId)
                        }
                    }
                    DelegateChoice {
                        roleValue: "loading"
                        NodeFrame {
                            id: loadingNode
                            editor: page.editor
                            LoadingFace { theme: loadingNode.theme }
                        }
                    }
                    DelegateChoice {
                        roleValue: "error"
                        NodeFrame {
                            id: errorNode
                            editor: page.editor
                            ErrorFace {
                                theme: errorNode.theme
                                message: errorNode.errorDetails
                                onRetry: page.editor.requestRetry(errorNode.nodeId)
                            }
                        }
                    }
                    DelegateChoice { UnknownNode { editor: page.editor } }
                }
            }

            Rectangle {
                objectName: "selectionBox"
                visible: page.editor.selection.boxVisible
                x: page.editor.selection.box.x
                y: page.editor.selection.box.y
                width: page.editor.selection.box.width
                height: page.editor.selection.box.height
                z: 1e8
                color: page.editor.theme.selectionFill
                border.width: 1 / page.editor.viewport.k
                border.color: page.editor.theme.selectionStroke
            }

            ConnectionMenu {
                objectName: "connectionMenu"
                visible: page.editor.draft.menuOpen
                x: page.editor.draft.menuPosition.x
                y: page.editor.draft.menuPosition.y
                z: 1e8
                editor: page.editor
            }
        }

        // Below the chrome, so a node's floating toolbar near the top left is drawn over it.
        TaskListPanel {
            objectName: "taskListPanel"
            x: 20
            y: 76
            editor: page.editor
            tasks: taskList
        }

        EditorChrome {
            id: chrome
            objectName: "editorChrome"
            anchors.fill: parent
            editor: page.editor
            generation: page.generation
            leftReserve: Math.max(300, zoomControl.x + zoomControl.width + 16)

            statusBar: UserStatusActions {
                objectName: "editorStatusActions"
                variant: "canvas"
                tint: page.editor.theme.text
                shortcutsAvailable: true
                onOpenShortcuts: chrome.openShortcuts(true)
            }
        }

        // Under its configuration node, in screen units, kept inside the board's area.
        ComposerPanel {
            id: composerPanel
            objectName: "composerPanel"
            readonly property rect box: { page.composition.revision; return page.composition.nodeBox(page.composerNodeId) }
            readonly property real k: page.editor.viewport.k
            visible: page.composerNodeId !== ""
            x: Math.max(8, Math.min(parent.width - width - 8, page.editor.viewport.x + (box.x + box.width / 2) * k - width / 2))
            y: Math.max(8, Math.min(parent.height - height - 8, page.editor.viewport.y + (box.y + box.height) * k + 12))
            editor: page.editor
            composition: page.composition
            nodeId: page.composerNodeId
            onCloseRequested: page.editor.closePanel()
            onPictureRequested: address => page.chrome.showPicture(address)
        }

        MinimapPanel {
            objectName: "minimapPanel"
            visible: page.editor.minimapVisible
            x: 24
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 96 + chrome.bottomLift
            editor: page.editor
        }

        NodeContextMenu {
            objectName: "nodeContextMenu"
            editor: page.editor
        }

        ZoomControl {
            id: zoomControl
            objectName: "zoomControl"
            x: 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 20 + chrome.bottomLift
            editor: page.editor
            onShortcutsRequested: shortcuts.open()
        }
    }

    EditorSkeleton {
        objectName: "editorSkeleton"
        anchors.fill: parent
        visible: !page.editor.loaded
        theme: page.editor.theme
    }

    // Loaded by address when first needed: the dialog brings the generation module's model
    // picker with it. It opens one double-click interval after the panel does, so a
    // double-click on a picture shows the picture instead.
    Loader {
        id: promptLoader
        objectName: "promptDialogLoader"
        readonly property string nodeId: page.promptNodeId
        // The picture a double-click just showed: the clicks around it open no dialog.
        property string viewedNodeId: ""
        onNodeIdChanged: {
            if (nodeId === "") {
                promptDelay.stop()
                source = ""
            } else if (nodeId === viewedNodeId) {
                closeLater.start()
            } else if (item) {
                item.nodeId = nodeId
            } else {
                promptDelay.restart()
            }
        }
        onLoaded: item.open() // qmllint disable type

        Timer {
            id: promptDelay
            interval: Qt.styleHints.mouseDoubleClickInterval // qmllint disable type
            onTriggered: promptLoader.setSource("PromptDialog.qml", {
                objectName: "promptDialog",
                editor: page.editor,
                composition: page.composition,
                generation: page.generation,
                nodeId: promptLoader.nodeId
            })
        }

        // Closes the panel once the click that opened it has been handled.
        Timer {
            id: closeLater
            interval: 0
            onTriggered: page.editor.closePanel()
        }

        Timer {
            id: viewedReset
            interval: Qt.styleHints.mouseDoubleClickInterval * 2 // qmllint disable type
            onTriggered: promptLoader.viewedNodeId = ""
        }

        Connections {
            target: page.editor
            function onPictureViewRequested(nodeId) {
                promptLoader.viewedNodeId = nodeId
                viewedReset.restart()
                if (page.editor.panelNodeId === nodeId)
                    page.editor.closePanel()
            }
        }
    }

    ShortcutsDialog {
        id: shortcuts
        objectName: "shortcutsDialog"
    }

    Ui.ConfirmDialog {
        id: clearBoardDialog
        objectName: "clearBoardDialog"
        title: "清空画布？"
        text: "这会删除当前画布上的所有节点和连线。"
        confirmText: "清空"
        danger: true
        onAccepted: page.editor.confirmClearBoard()
    }

    Ui.ConfirmDialog {
        id: stopDialog
        objectName: "stopGenerationDialog"
        property string nodeId: ""
        title: "停止生成？"
        text: "当前生成请求会被中断，已经生成完成的内容会保留。"
        confirmText: "停止"
        cancelText: "继续生成"
        danger: true
        onAccepted: generation.stopNodeGeneration(nodeId)
    }
}
