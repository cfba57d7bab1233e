pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "AI 多角度": choose a turn, a tilt, a distance and the lens; the preview only shows the
// direction, "AI 生成" asks the service for the new view through the page's generation runner.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host
    // The page's CanvasGeneration.
    property var generation: null
    property int horizontalAngle: 0
    property int pitchAngle: 9
    property real cameraDistance: 4.8
    property bool wideAngle: false
    readonly property string description: texts.angleDescription(horizontalAngle, pitchAngle,
                                                                  cameraDistance, wideAngle)

    title: "AI 多角度"
    subtitle: "左侧只预览方向，结果会基于原图重新生成"
    preferredWidth: 860

    onClosed: dialog.host.close()

    function reset() {
        horizontalAngle = 0
        pitchAngle = 9
        cameraDistance = 4.8
        wideAngle = false
    }

    ImageToolActions {
        id: texts
    }

    Row {
        width: dialog.availableWidth
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.description
        spacing: 24

        Column {
            width: 260
            spacing: 12

            Rectangle {
                width: parent.width
                height: 240
                radius: Ui.Theme.radius
                color: Ui.Theme.surface
                border.width: 1
                border.color: Ui.Theme.border

                Item {
                    id: preview
                    objectName: "anglePreview"
                    anchors.centerIn: parent
                    width: 192
                    height: 192
                    transform: Matrix4x4 {
                        matrix: texts.anglePreview(dialog.horizontalAngle, dialog.pitchAngle,
                                                   dialog.cameraDistance, dialog.wideAngle,
                                                   preview.width, preview.height)
                    }
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "视角预览"

                    Image {
                        anchors.fill: parent
                        source: dialog.host.pictureUrl
                        fillMode: Image.PreserveAspectFit
                        asynchronous: true
                        smooth: true
                        sourceSize.width: 384
                        sourceSize.height: 384
                    }
                }
            }
            Ui.Button {
                objectName: "angleResetButton"
                text: "重置"
                onClicked: dialog.reset()
            }
        }

        Column {
            width: parent.width - 260 - parent.spacing
            spacing: 16

            component Labelled: Item {
                property string label
                property string valueText
                width: parent ? parent.width : 0
                height: labelText.implicitHeight
                Text {
                    id: labelText
                    text: parent.label
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
                Text {
                    anchors.right: parent.right
                    text: parent.valueText
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }

            Labelled {
                label: "左右角度"
                valueText: dialog.horizontalAngle + "deg"
            }
            Ui.Slider {
                objectName: "angleHorizontalSlider"
                width: parent.width
                from: -60
                to: 60
                stepSize: 1
                value: dialog.horizontalAngle
                accessibleName: "左右角度"
                onMoved: dialog.horizontalAngle = Math.round(value)
            }
            Labelled {
                label: "俯仰角度"
                valueText: dialog.pitchAngle + "deg"
            }
            Ui.Slider {
                objectName: "anglePitchSlider"
                width: parent.width
                from: -45
                to: 45
                stepSize: 1
                value: dialog.pitchAngle
                accessibleName: "俯仰角度"
                onMoved: dialog.pitchAngle = Math.round(value)
            }
            Labelled {
                label: "镜头距离"
                valueText: texts.distanceLabel(dialog.cameraDistance)
            }
            Ui.Slider {
                objectName: "angleDistanceSlider"
                width: parent.width
                from: 1
                to: 10
                stepSize: 0.1
                value: dialog.cameraDistance
                accessibleName: "镜头距离"
                onMoved: dialog.cameraDistance = Math.round(value * 10) / 10
            }
            Labelled {
                label: "广角镜头"
            }
            Ui.SegmentedChoice {
                objectName: "angleLensChoice"
                accessibleName: "广角镜头"
                model: [{ value: false, label: "标准" }, { value: true, label: "广角" }]
                currentValue: dialog.wideAngle
                onActivated: value => {
                    dialog.wideAngle = value
                    currentValue = Qt.binding(() => dialog.wideAngle)
                }
            }
            Text {
                objectName: "angleDescription"
                width: parent.width
                text: dialog.description
                wrapMode: Text.Wrap
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "angleSubmitButton"
            text: "AI 生成"
            kind: "primary"
            enabled: dialog.generation !== null
            onClicked: {
                if (dialog.generation.runMultiAngle(dialog.nodeId, dialog.horizontalAngle,
                                                    dialog.pitchAngle, dialog.cameraDistance,
                                                    dialog.wideAngle))
                    dialog.host.close()
            }
        }
    ]
}
