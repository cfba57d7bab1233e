pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Generation
import Yunque.Canvas

// The panel of a text, image or video node: a modal 720 wide with the node's references as
// thumbnails, the mention field editing `draftPrompt` (the node already holds content) or
// `prompt`, the model picker of the mode and the send button ("生成", "停止" while the node runs,
// "请等待 <s>s" during the video cooldown). Closing it closes the node's panel.
Ui.Dialog {
    id: dialog

    required property CanvasEditor editor
    required property CanvasComposition composition
    // The page's CanvasGeneration, when there is one.
    property var generation: null
    property string nodeId: ""

    readonly property string nodeType: { composition.revision; return composition.nodeType(nodeId) }
    readonly property string mode: nodeType === "text" ? "text" : nodeType === "video" ? "video" : "image"
    readonly property bool hasContent: { composition.revision; return composition.nodeText(nodeId, "content") !== "" }
    readonly property string field: hasContent && nodeType !== "video" ? "draftPrompt" : "prompt"
    readonly property var references: { composition.revision; return composition.mentionReferences(nodeId) }
    readonly property bool running: generation ? generation.runningNodeIds.indexOf(nodeId) >= 0 : false
    property int cooldownMs: 0
    readonly property bool cooling: mode === "video" && cooldownMs > 0
    readonly property bool canSend: running || (!cooling && mention.text.trim() !== "")
    readonly property alias mention: mention

    readonly property var panelConfig: parameters.revision >= 0 ? parameters.panelConfig(nodeId, ConfigStore.config) : ({})

    // The node's generation was asked for with the trimmed text.
    signal sendRequested(string nodeId, string mode, string prompt)

    function refreshCooldown() {
        cooldownMs = generation && typeof generation.videoCooldownRemainingMs === "function"
                   ? generation.videoCooldownRemainingMs() : 0
    }

    function send() {
        if (running) {
            if (generation)
                generation.requestStop(nodeId)
            return
        }
        const prompt = mention.text.trim()
        if (prompt === "" || cooling)
            return
        if (generation)
            generation.runNodeGeneration(nodeId, mode, prompt)
        sendRequested(nodeId, mode, prompt)
        mention.text = ""
    }

    title: mode === "text" ? "文本提示词" : mode === "video" ? "视频提示词" : "图片提示词"
    preferredWidth: 720
    // While a parameter pop-over is open, Escape and outside presses belong to it.
    closePolicy: imagePopover.visible || videoPopover.visible ? T.Popup.NoAutoClose
                                                              : T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    function loadText() {
        if (nodeId !== "")
            mention.text = composition.nodeText(nodeId, field)
    }

    onNodeIdChanged: loadText()
    Component.onCompleted: loadText()
    onOpened: {
        refreshCooldown()
        mention.input.forceActiveFocus()
        mention.input.cursorPosition = mention.text.length
    }
    onClosed: if (editor.panelNodeId === nodeId) editor.closePanel()

    NodeParameters {
        id: parameters
        editor: dialog.editor
    }
    ImageSettingsModel {
        id: imageSummary
        config: dialog.panelConfig
    }
    VideoSettingsModel {
        id: videoSummary
        config: dialog.panelConfig
    }

    Connections {
        target: dialog.generation
        ignoreUnknownSignals: true
        function onCooldownChanged() { dialog.refreshCooldown() }
    }

    Column {
        width: dialog.availableWidth
        spacing: 12

        Text {
            objectName: "promptReferenceHint"
            visible: dialog.references.length > 0
            text: "输入 @ 可引用参考素材，点击缩略图直接插入"
            color: Ui.Theme.textTertiary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeSmall
        }

        Flow {
            objectName: "promptThumbnails"
            visible: dialog.references.length > 0
            width: parent.width
            spacing: 8

            Repeater {
                model: dialog.references

                Column {
                    id: thumb
                    required property var modelData
                    readonly property bool picture: modelData.kind === "image"
                    spacing: 4

                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.label + " " + modelData.title
                    activeFocusOnTab: true
                    Keys.onReturnPressed: dialog.mention.insertLabel(modelData.label)
                    Keys.onSpacePressed: dialog.mention.insertLabel(modelData.label)

                    Rectangle {
                        width: 64
                        height: 64
                        radius: 8
                        color: Ui.Theme.surface
                        border.width: thumb.activeFocus ? 2 : 1
                        border.color: thumb.activeFocus ? Ui.Theme.focusRing : Ui.Theme.border
                        clip: true

                        Image {
                            anchors.fill: parent
                            anchors.margins: 1
                            visible: thumb.picture
                            source: thumb.picture ? thumb.modelData.previewUrl : ""
                            sourceSize.width: 128
                            sourceSize.height: 128
                            fillMode: Image.PreserveAspectCrop
                            asynchronous: true
                        }
                        Ui.Icon {
                            anchors.centerIn: parent
                            visible: !thumb.picture
                            name: thumb.modelData.kind === "video" ? "video-camera"
                                : thumb.modelData.kind === "audio" ? "music" : "text-document"
                            size: 24
                            color: Ui.Theme.textSecondary
                        }
                        TapHandler { onTapped: dialog.mention.insertLabel(thumb.modelData.label) }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                    }
                    Text {
                        width: 64
                        horizontalAlignment: Text.AlignHCenter
                        text: thumb.modelData.label
                        elide: Text.ElideRight
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }
            }
        }

        MentionField {
            id: mention
            objectName: "promptField"
            width: parent.width
            fieldHeight: 320
            composition: dialog.composition
            references: dialog.references
            sendEnabled: dialog.canSend && !dialog.running
            accessibleName: dialog.title
            placeholder: dialog.mode === "video" ? "描述要生成的视频内容"
                       : dialog.mode === "image" ? (dialog.hasContent ? "请输入你想要把这张图修改成什么" : "描述要生成的图片内容")
                       : (dialog.hasContent ? "请输入你想要将本段文本修改成什么" : "请输入你想要生成的文本内容")
            onTextChanged: if (dialog.nodeId !== "" && input.activeFocus) dialog.composition.setNodeText(dialog.nodeId, dialog.field, text)
            onSendRequested: dialog.send()
            onEscapePressed: {
                if (imagePopover.visible || videoPopover.visible) {
                    imagePopover.close()
                    videoPopover.close()
                } else {
                    dialog.close()
                }
            }
        }

        Row {
            width: parent.width
            spacing: 8
            layoutDirection: Qt.RightToLeft

            Ui.Button {
                objectName: "promptSend"
                kind: dialog.running ? "danger" : "primary"
                text: dialog.running ? "停止" : dialog.cooling ? "请等待 " + Math.ceil(dialog.cooldownMs / 1000) + "s" : "生成"
                accessibleName: dialog.running ? "停止生成" : text
                enabled: dialog.canSend
                onClicked: dialog.send()
            }

            // The picture or video parameters of this node, as on a configuration node.
            Ui.Button {
                id: parameterButton
                objectName: "promptParameterButton"
                visible: dialog.mode !== "text"
                iconName: "sliders"
                text: dialog.mode === "video" ? videoSummary.summary : imageSummary.summary
                accessibleName: (dialog.mode === "video" ? "视频参数：" : "图片参数：") + text
                onClicked: {
                    if (dialog.mode === "video")
                        videoPopover.openBelow(parameterButton)
                    else
                        imagePopover.openBelow(parameterButton)
                }
            }

            ModelPicker {
                objectName: "promptModelPicker"
                width: 260
                config: ConfigStore.config
                capability: dialog.mode
                value: {
                    dialog.composition.revision
                    const own = dialog.composition.nodeText(dialog.nodeId, "model")
                    const config = ConfigStore.config // qmllint disable type
                    return own || config[dialog.mode + "Model"] || config.model || ""
                }
                accessibleName: "模型"
                onChange: reference => dialog.composition.setNodeText(dialog.nodeId, "model", reference)
                onMissingConfig: ConfigStore.openConfigDialog(true)
            }
        }
    }

    ImageParameterPopover {
        id: imagePopover
        objectName: "promptImageParameters"
        editor: dialog.editor
        nodeId: dialog.nodeId
    }

    VideoParameterPopover {
        id: videoPopover
        objectName: "promptVideoParameters"
        editor: dialog.editor
        nodeId: dialog.nodeId
    }
}
