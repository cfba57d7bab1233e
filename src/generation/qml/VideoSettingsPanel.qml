import QtQuick
import Yunque.Ui as Ui
import Yunque.Generation

// The video parameter panel: for Seedance models resolution, ratio (with its pixel size) and
// duration; for other models resolution, size and seconds. Choices are reported through
// changeRequested(field, value) for the caller to apply.
FocusScope {
    id: panel

    // The configuration as JSON fields (ConfigStore.config or a node's overlay).
    property var config: ({})
    property bool showTitle: true

    signal changeRequested(string field, string value)

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    Accessible.role: Accessible.Pane
    Accessible.name: "视频设置"

    VideoSettingsModel {
        id: settings

        config: panel.config
        onChangeRequested: (field, value) => panel.changeRequested(field, value)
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
            text: "视频设置"
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeLarge
            font.weight: Font.DemiBold
        }

        // Seedance models.
        PanelSection {
            visible: settings.seedance
            width: parent.width
            heading: GenerationLabels.resolution

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.resolutionOptions

                    ChoiceButton {
                        required property var modelData

                        objectName: "resolution-" + modelData.value
                        text: modelData.label
                        selected: modelData.value === settings.currentResolution
                        onClicked: panel.changeRequested("vquality", modelData.value) // qmllint disable unqualified
                    }
                }
            }
        }

        PanelSection {
            visible: settings.seedance
            width: parent.width
            heading: "比例"

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.ratioOptions

                    ChoiceButton {
                        required property var modelData

                        objectName: "ratio-" + modelData.value
                        width: 88
                        height: 66
                        text: modelData.label
                        detail: modelData.detail
                        ratioWidth: modelData.w
                        ratioHeight: modelData.h
                        selected: modelData.value === settings.currentRatio
                        onClicked: panel.changeRequested("size", modelData.value) // qmllint disable unqualified
                    }
                }
            }
        }

        PanelSection {
            visible: settings.seedance
            width: parent.width
            heading: GenerationLabels.durationLabel

            Row {
                visible: settings.fixedDuration !== 0
                spacing: 8

                Text {
                    text: settings.fixedDuration + "s"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
                Text {
                    text: "该模型固定时长"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            Row {
                visible: settings.fixedDuration === 0
                width: parent.width
                spacing: 10

                Ui.Slider {
                    id: durationSlider

                    objectName: "durationSlider"
                    width: parent.width - durationLabel.width - 10
                    from: settings.durationFrom
                    to: settings.durationTo
                    stepSize: 1
                    snapMode: Ui.Slider.SnapAlways
                    value: settings.currentDuration
                    accessibleName: GenerationLabels.durationLabel
                    onMoved: panel.changeRequested("videoSeconds", String(Math.round(value)))
                }
                Text {
                    id: durationLabel

                    anchors.verticalCenter: parent.verticalCenter
                    text: Math.round(durationSlider.value) + "s"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
        }

        // Other models.
        PanelSection {
            visible: !settings.seedance
            width: parent.width
            heading: "清晰度"

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.qualityOptions

                    ChoiceButton {
                        required property var modelData

                        objectName: "quality-" + modelData.value
                        text: modelData.label
                        selected: modelData.value === settings.currentQuality
                        onClicked: panel.changeRequested("vquality", modelData.value) // qmllint disable unqualified
                    }
                }
                Ui.NumberField {
                    objectName: "qualityField"
                    width: 110
                    suffix: "p"
                    accessibleName: "清晰度"
                    from: 1
                    to: 10000
                    value: Number(settings.currentQuality) || 720
                    onValueModified: panel.changeRequested("vquality", String(value))
                }
            }
        }

        PanelSection {
            visible: !settings.seedance
            width: parent.width
            heading: "尺寸"

            Row {
                spacing: 8

                Ui.NumberField {
                    id: videoWidth

                    objectName: "videoWidthField"
                    width: 110
                    label: "W"
                    accessibleName: GenerationLabels.widthLabel
                    from: 1
                    to: 100000
                    enabled: settings.currentSize !== "auto"
                    value: settings.sizeWidth
                    onValueModified: panel.changeRequested("size", settings.sizeValue(String(videoWidth.value), String(videoHeight.value)))
                }
                Ui.NumberField {
                    id: videoHeight

                    objectName: "videoHeightField"
                    width: 110
                    label: "H"
                    accessibleName: GenerationLabels.heightLabel
                    from: 1
                    to: 100000
                    enabled: settings.currentSize !== "auto"
                    value: settings.sizeHeight
                    onValueModified: panel.changeRequested("size", settings.sizeValue(String(videoWidth.value), String(videoHeight.value)))
                }
            }
            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.sizePresets

                    ChoiceButton {
                        required property var modelData

                        objectName: "preset-" + modelData.value
                        text: modelData.label
                        detail: modelData.detail
                        selected: modelData.value === settings.currentSize
                        onClicked: panel.changeRequested("size", modelData.value) // qmllint disable unqualified
                    }
                }
            }
        }

        PanelSection {
            visible: !settings.seedance
            width: parent.width
            heading: "秒数"

            Flow {
                width: parent.width
                spacing: 6

                Repeater {
                    model: settings.secondsOptions

                    ChoiceButton {
                        required property var modelData

                        objectName: "seconds-" + modelData.value
                        text: modelData.label
                        selected: modelData.value === settings.currentSeconds
                        onClicked: panel.changeRequested("videoSeconds", modelData.value) // qmllint disable unqualified
                    }
                }
                Ui.NumberField {
                    objectName: "secondsField"
                    width: 110
                    suffix: "s"
                    accessibleName: "秒数"
                    from: 1
                    to: settings.maxSeconds
                    value: Number(settings.currentSeconds) || 6
                    onValueModified: panel.changeRequested("videoSeconds", String(value))
                }
            }
        }
    }
}
