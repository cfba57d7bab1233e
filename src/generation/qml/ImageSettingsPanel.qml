import QtQuick
import Yunque.Ui as Ui
import Yunque.Generation

// The image parameter panel: quality, resolution, ratio, custom size with 16-alignment, output
// format and number of images. It writes nothing itself: every choice is reported through
// changeRequested(field, value) for the caller to apply.
FocusScope {
    id: panel

    // The configuration as JSON fields (ConfigStore.config or a node's overlay).
    property var config: ({})
    property bool showTitle: true
    property int maxImages: 10
    // Edges entered by hand are rounded up to multiples of 16; on whenever the panel opens.
    property bool alignTo16: true

    signal changeRequested(string field, string value)

    function writeCustomSize() {
        panel.changeRequested("size", settings.customSizeValue(String(widthField.value),
                                                                String(heightField.value),
                                                                panel.alignTo16))
    }

    implicitWidth: 380
    implicitHeight: column.implicitHeight + 32

    Accessible.role: Accessible.Pane
    Accessible.name: "图像设置"

    ImageSettingsModel {
        id: settings

        config: panel.config
        maxImages: panel.maxImages
    }

    Rectangle {
        anchors.fill: parent
        radius: Ui.Theme.radiusLarge
        color: Ui.Theme.surfaceRaised
        border.width: 1
        border.color: Ui.Theme.border
    }

    Column {
        id: column

        x: 16
        y: 16
        width: panel.width - 32
        spacing: 14

        Text {
            visible: panel.showTitle
            text: "图像设置"
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeLarge
            font.weight: Font.DemiBold
        }

        PanelSection {
            width: parent.width
            heading: GenerationLabels.quality

            Ui.SegmentedChoice {
                objectName: "qualityChoice"
                model: settings.qualityOptions
                currentValue: settings.currentQuality
                accessibleName: GenerationLabels.quality
                onActivated: value => panel.changeRequested("quality", value)
            }
        }

        PanelSection {
            width: parent.width
            heading: GenerationLabels.resolution

            Ui.SegmentedChoice {
                objectName: "resolutionChoice"
                model: settings.resolutionOptions
                currentValue: settings.currentResolution
                accessibleName: GenerationLabels.resolution
                onActivated: value => panel.changeRequested("imageResolution", value)
            }
        }

        PanelSection {
            width: parent.width
            heading: GenerationLabels.aspect

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.ratioOptions

                    ChoiceButton {
                        required property var modelData

                        objectName: "ratio-" + modelData.value
                        text: modelData.label
                        selected: modelData.value === settings.currentRatio && !settings.customSize
                        ratioWidth: modelData.shape === "portrait" ? 9 : modelData.shape === "landscape" ? 16 : 12
                        ratioHeight: modelData.shape === "landscape" ? 9 : modelData.shape === "portrait" ? 16 : 12
                        onClicked: panel.changeRequested("size", modelData.value) // qmllint disable unqualified
                    }
                }
            }
        }

        PanelSection {
            width: parent.width
            heading: "尺寸（自定义）"

            Row {
                spacing: 8

                Ui.NumberField {
                    id: widthField

                    objectName: "widthField"
                    width: 104
                    label: "W"
                    accessibleName: GenerationLabels.widthLabel
                    from: 1
                    to: 100000
                    enabled: settings.customSize
                    value: settings.shownWidth
                    onValueModified: panel.writeCustomSize()
                }
                Ui.NumberField {
                    id: heightField

                    objectName: "heightField"
                    width: 104
                    label: "H"
                    accessibleName: GenerationLabels.heightLabel
                    from: 1
                    to: 100000
                    enabled: settings.customSize
                    value: settings.shownHeight
                    onValueModified: panel.writeCustomSize()
                }
                Ui.Button {
                    objectName: "customSizeButton"
                    anchors.bottom: parent.bottom
                    visible: !settings.customSize
                    size: "small"
                    text: "自定义"
                    toolTip: "以当前尺寸为起点手动输入宽高"
                    onClicked: panel.changeRequested("size", settings.shownWidth + "x" + settings.shownHeight)
                }
            }
            Ui.Switch {
                id: alignSwitch

                objectName: "alignSwitch"
                text: "16倍数对齐"
                checked: panel.alignTo16
                onToggled: panel.alignTo16 = checked

                Ui.ToolTip {
                    text: "输入完成后自动向上补成 16 的倍数"
                    visible: alignSwitch.hovered
                }
            }
        }

        PanelSection {
            width: parent.width
            heading: "输出格式"

            Ui.SegmentedChoice {
                objectName: "formatChoice"
                model: settings.formatOptions
                currentValue: settings.currentFormat
                accessibleName: "输出格式"
                onActivated: value => panel.changeRequested("imageOutputFormat", value)
            }
        }

        PanelSection {
            width: parent.width
            heading: "生成张数"

            Row {
                width: parent.width
                spacing: 10

                Ui.Slider {
                    id: countSlider

                    objectName: "countSlider"
                    width: parent.width - countLabel.width - 10
                    from: 1
                    to: settings.maxImages
                    stepSize: 1
                    snapMode: Ui.Slider.SnapAlways
                    value: settings.count
                    accessibleName: "生成张数"
                    onMoved: panel.changeRequested("count", String(Math.round(value)))
                }
                Text {
                    id: countLabel

                    anchors.verticalCenter: parent.verticalCenter
                    text: Math.round(countSlider.value) + GenerationLabels.pictureCountSuffix
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
        }
    }
}
