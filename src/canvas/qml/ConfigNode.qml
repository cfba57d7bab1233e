pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Generation
import Yunque.Canvas

// A configuration node: the mode switch, the counts of what is connected into it, the model
// of the mode, the parameter button of the mode and "生成" (a red "停止" while it runs). Every
// write goes through NodeParameters as one undoable edit of this node; the controls take their
// own presses, so the board does not start a drag under them.
NodeFrame {
    id: node

    // The generation runner and the composition of the board; parts that need one are hidden
    // while it is missing.
    property var generation: null
    property var composition: null
    // The page's composer panel: whether there is one, whether it is open on this node, and
    // the request to open or close it.
    property bool composerAvailable: false
    property bool composerOpen: false
    signal composerToggled()

    readonly property var counters: {
        if (!composition)
            return ({ text: 0, image: 0, video: 0, audio: 0 })
        return composition.revision >= 0 ? composition.counters(nodeId) : ({})
    }
    readonly property bool running: generation ? generation.runningNodeIds.indexOf(nodeId) >= 0 : false
    readonly property string promptText: parameters.revision >= 0 ? parameters.promptText(nodeId) : ""
    // A non-blank composer text or prompt, or anything connected.
    readonly property bool canGenerate: composition ? composition.revision >= 0 && composition.canGenerate(nodeId) : promptText.trim() !== ""
    readonly property var panelConfig: parameters.revision >= 0 ? parameters.panelConfig(nodeId, ConfigStore.config) : ({})
    readonly property string modelValue: {
        if (model !== "")
            return model
        const config = ConfigStore.config
        const byMode = generationMode === "video" ? config.videoModel : generationMode === "text" ? config.textModel : config.imageModel
        return byMode || config.model || ""
    }

    NodeParameters {
        id: parameters
        editor: node.editor
    }
    ImageSettingsModel {
        id: imageSummary
        config: node.panelConfig
    }
    VideoSettingsModel {
        id: videoSummary
        config: node.panelConfig
    }

    component Counter: Column {
        id: counter
        required property string label
        required property string value
        width: (body.width - 24) / 4
        spacing: 2
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " " + value
        Text {
            text: counter.label
            color: node.theme.faint
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 11
        }
        Text {
            text: counter.value
            color: node.theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    Column {
        id: body
        x: 16
        y: 14
        width: node.width - 32
        spacing: 9

        Item {
            width: parent.width
            height: 28

            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Ui.Icon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "sliders"
                    size: 16
                    color: node.theme.label
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "生成配置"
                    color: node.theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                }
            }

            Ui.SegmentedChoice {
                objectName: "modeSwitch"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                height: 28
                accessibleName: "生成模式"
                model: [{ value: "image", label: "生图" }, { value: "text", label: "文本" }, { value: "video", label: "视频" }]
                currentValue: node.generationMode !== "" ? node.generationMode : "image"
                onActivated: value => {
                    parameters.setMode(node.nodeId, value)
                    // The choice follows the node again, so an undo shows in the switch.
                    currentValue = Qt.binding(() => node.generationMode !== "" ? node.generationMode : "image")
                }
            }
        }

        Row {
            objectName: "inputCounters"
            visible: node.composition !== null
            width: parent.width
            spacing: 8
            Counter { objectName: "textCounter"; label: "提示词"; value: node.counters.text + " 个" }
            Counter { objectName: "imageCounter"; label: "参考图"; value: node.counters.image + " 张" }
            Counter { objectName: "videoCounter"; label: "参考视频"; value: node.counters.video + " 个" }
            Counter { objectName: "audioCounter"; label: "参考音频"; value: node.counters.audio + " 个" }
        }

        Ui.Button {
            objectName: "composerButton"
            visible: node.composerAvailable
            width: parent.width
            size: "small"
            iconName: "edit"
            text: "组装提示词"
            checkable: true
            checked: node.composerOpen
            onClicked: node.composerToggled()
        }

        ModelPicker {
            objectName: "configModelPicker"
            width: parent.width
            height: 32
            config: ConfigStore.config
            value: node.modelValue
            capability: node.generationMode === "video" ? "video" : node.generationMode === "text" ? "text" : "image"
            accessibleName: "模型"
            onChange: reference => parameters.setModel(node.nodeId, reference)
            onMissingConfig: ConfigStore.openConfigDialog(true)
        }

        Ui.Button {
            id: parameterButton
            objectName: "parameterButton"
            visible: node.generationMode !== "text"
            width: parent.width
            size: "small"
            iconName: "sliders"
            contentAlignment: Qt.AlignLeft
            text: node.generationMode === "video" ? videoSummary.summary : imageSummary.summary
            accessibleName: (node.generationMode === "video" ? "视频参数：" : "图片参数：") + text
            onClicked: {
                const video = node.generationMode === "video"
                const popover = video ? videoPopover : imagePopover
                if (popover.status === Loader.Null) {
                    popover.setSource(video ? "VideoParameterPopover.qml" : "ImageParameterPopover.qml", {
                        objectName: video ? "videoParameterPopover" : "imageParameterPopover",
                        editor: node.editor
                    })
                    // A reused delegate's pop-over follows the node it now shows.
                    popover.item.nodeId = Qt.binding(() => node.nodeId)
                }
                popover.item.openBelow(parameterButton)
            }
        }

        Ui.Button {
            objectName: "generateButton"
            visible: node.generation !== null
            width: parent.width
            height: 36
            kind: node.running ? "danger" : "primary"
            text: node.running ? "停止" : "生成"
            accessibleName: node.running ? "停止生成" : "生成"
            enabled: node.running || node.canGenerate
            onClicked: {
                if (node.running)
                    node.generation.requestStop(node.nodeId)
                else
                    node.generation.runNodeGeneration(node.nodeId, node.generationMode !== "" ? node.generationMode : "image", node.promptText)
            }

            Ui.Spinner {
                visible: node.running
                running: visible
                size: 14
                color: Ui.Theme.textOnDanger
                anchors.verticalCenter: parent.verticalCenter
                // Left of the centred "停止".
                x: parent.width / 2 - 40
            }
        }
    }

    // The pop-overs hold whole parameter panels: made on first use, not with every node.
    Loader {
        id: imagePopover
    }

    Loader {
        id: videoPopover
    }
}
