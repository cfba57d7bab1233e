pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "局部遮罩编辑": paint (or erase) the area to change over the picture, describe the change, and
// "AI 修改" sends the picture with the mask to the service through the page's generation runner.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host
    // The page's CanvasGeneration.
    property var generation: null
    property string message: ""
    property bool textMissing: false
    property bool sending: false

    title: "局部遮罩编辑"
    preferredWidth: 980

    onClosed: dialog.host.close()

    function reset() {
        mask.clear()
        message = ""
        textMissing = false
    }
    function submit() {
        const text = request.text
        message = texts.localEditMessage(text, mask.painted)
        textMissing = message === "请输入修改要求"
        if (message !== "")
            return
        sending = true
        mask.exportMask()
    }

    ImageToolActions {
        id: texts
    }

    MaskCanvas {
        id: mask
        pictureSize: dialog.host.naturalSize
        brushSize: brushSlider.value
        onPaintStarted: dialog.message = ""
        onMaskReady: png => {
            dialog.sending = false
            if (!dialog.opened || !dialog.generation)
                return
            if (dialog.generation.runLocalEdit(dialog.nodeId, request.text, png))
                dialog.host.close()
        }
    }

    Row {
        width: dialog.availableWidth
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: dialog.message
        spacing: 20

        Item {
            id: stage
            width: parent.width - side.width - parent.spacing
            height: Math.max(240, Math.min(dialog.parent ? dialog.parent.height * 0.68 : 560, 640))

            Image {
                id: picture
                objectName: "maskPicture"
                anchors.fill: parent
                source: dialog.host.pictureUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                cache: false
                sourceSize.width: 1600
                sourceSize.height: 1600
            }
            MaskOverlay {
                objectName: "maskOverlay"
                canvas: mask
                x: (stage.width - width) / 2
                y: (stage.height - height) / 2
                width: picture.paintedWidth
                height: picture.paintedHeight
                visible: picture.status === Image.Ready && dialog.host.naturalSize.width > 0
                Accessible.role: Accessible.Canvas
                Accessible.name: "涂抹区域"
            }
        }

        Column {
            id: side
            width: 300
            spacing: 14

            Text {
                objectName: "maskPictureSize"
                text: dialog.host.naturalSize.width > 0
                      ? dialog.host.naturalSize.width + " x " + dialog.host.naturalSize.height + "px"
                      : "读取中"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
            Row {
                spacing: 8
                Ui.Button {
                    objectName: "maskPaintButton"
                    text: "画笔"
                    kind: mask.erasing ? "default" : "primary"
                    Accessible.checkable: true
                    Accessible.checked: !mask.erasing
                    onClicked: mask.erasing = false
                }
                Ui.Button {
                    objectName: "maskEraseButton"
                    text: "擦除"
                    kind: mask.erasing ? "primary" : "default"
                    Accessible.checkable: true
                    Accessible.checked: mask.erasing
                    onClicked: mask.erasing = true
                }
            }
            Item {
                width: parent.width
                height: brushLabel.implicitHeight

                Text {
                    id: brushLabel
                    text: "笔刷大小"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
                Text {
                    anchors.right: parent.right
                    text: brushSlider.value + "px"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
            Ui.Slider {
                id: brushSlider
                objectName: "maskBrushSlider"
                width: parent.width
                from: 8
                to: 160
                stepSize: 2
                value: 100
                accessibleName: "笔刷大小"
            }
            Ui.TextArea {
                id: request
                objectName: "maskRequest"
                width: parent.width
                label: "修改要求"
                placeholderText: "例如：把选中区域改成金属材质，保持原图光影"
                minHeight: 6 * 20 + 16
                maxHeight: 6 * 20 + 16
                errorText: dialog.textMissing ? dialog.message : ""
            }
            Connections {
                target: request.input
                function onTextChanged() { dialog.textMissing = false }
            }
            Text {
                objectName: "maskMessage"
                width: parent.width
                visible: dialog.message !== "" && !dialog.textMissing
                text: dialog.message
                wrapMode: Text.Wrap
                color: Ui.Theme.danger
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "maskResetButton"
            text: "重置"
            onClicked: dialog.reset()
        },
        Ui.Button {
            objectName: "maskCancelButton"
            text: "取消"
            onClicked: dialog.host.close()
        },
        Ui.Button {
            objectName: "maskSubmitButton"
            text: "AI 修改"
            kind: "primary"
            loading: dialog.sending
            enabled: !dialog.sending && dialog.generation !== null
            onClicked: dialog.submit()
        }
    ]
}
