pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// "图片放大": the target long edge, the algorithm and the output size. The rules live in
// UpscaleSettings.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host
    required property LocalPictureTools tools

    title: "图片放大"
    preferredWidth: 820

    onClosed: dialog.host.close()

    UpscaleSettings {
        id: settings
        naturalSize: dialog.host.naturalSize
        reading: dialog.host.sizeReading
    }

    component Heading: Text {
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        font.weight: Font.Medium
    }

    Row {
        width: dialog.availableWidth
        spacing: 20

        Rectangle {
            width: 300
            height: 300
            radius: Ui.Theme.radius
            color: Ui.Theme.menuItemActiveBackground

            Image {
                objectName: "upscalePicture"
                anchors.fill: parent
                anchors.margins: 8
                source: dialog.host.pictureUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "待放大的图片"
            }
        }

        Column {
            width: parent.width - 320
            spacing: 10

            Row {
                spacing: 8
                Heading { text: "源图" }
                Text {
                    objectName: "upscaleSource"
                    text: settings.sourceText
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }

            Heading { text: "目标像素"; topPadding: 6 }
            Ui.SegmentedChoice {
                objectName: "upscaleTargets"
                accessibleName: "目标像素"
                model: settings.presets
                currentValue: settings.target
                onActivated: value => settings.target = value
            }

            Heading { text: "放大算法"; topPadding: 6 }
            Column {
                width: parent.width
                spacing: 8
                Accessible.role: Accessible.Grouping
                Accessible.name: "放大算法"

                Repeater {
                    model: settings.algorithms
                    delegate: T.AbstractButton {
                        id: choice
                        required property var modelData
                        readonly property bool current: settings.algorithm === modelData.value
                        objectName: "algorithm-" + modelData.value
                        width: parent.width
                        implicitHeight: 52
                        checkable: true
                        checked: current
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.title
                        Accessible.description: modelData.description
                        Accessible.checked: current
                        onClicked: settings.algorithm = modelData.value
                        Keys.onReturnPressed: settings.algorithm = modelData.value
                        Keys.onEnterPressed: settings.algorithm = modelData.value

                        background: Rectangle {
                            radius: Ui.Theme.radius
                            color: choice.current ? Ui.Theme.optionSelectedBackground
                                 : choice.hovered ? Ui.Theme.optionHoverBackground : "transparent"
                            border.width: 1
                            border.color: choice.current ? Ui.Theme.primary : Ui.Theme.border

                            Ui.FocusRing {
                                visible: choice.visualFocus
                            }
                        }
                        contentItem: Column {
                            leftPadding: 14
                            topPadding: 8
                            spacing: 2
                            Text {
                                text: choice.modelData.title
                                color: choice.current ? Ui.Theme.optionSelectedText : Ui.Theme.text
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSize
                                font.weight: Font.Medium
                            }
                            Text {
                                text: choice.modelData.description
                                color: Ui.Theme.textSecondary
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSizeSmall
                            }
                        }
                    }
                }
            }

            Row {
                spacing: 8
                topPadding: 6
                Heading { text: "输出尺寸" }
                Text {
                    objectName: "upscaleOutput"
                    text: settings.outputText
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
            Text {
                objectName: "upscaleNote"
                visible: text !== ""
                width: parent.width
                wrapMode: Text.Wrap
                text: settings.note
                color: Ui.Theme.danger
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "upscaleCancel"
            text: "取消"
            onClicked: dialog.close()
        },
        Ui.Button {
            objectName: "upscaleConfirm"
            kind: "primary"
            text: "生成放大图"
            enabled: settings.canConfirm && !dialog.tools.busy
            onClicked: dialog.tools.upscale(dialog.nodeId, settings.target, settings.algorithm)
        }
    ]
}
