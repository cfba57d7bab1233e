pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// "裁剪图片": a crop rectangle over the picture, the outside darkened, with thirds lines and eight
// handles. The rectangle's rules live in CropFrame; this file shows it and hands it pointer moves
// and arrow keys.
Ui.Dialog {
    id: dialog

    required property string nodeId
    required property ImageToolHost host
    required property LocalPictureTools tools

    readonly property real maxStageHeight: (parent ? parent.height : 900) * 0.62
    readonly property rect shown: Qt.rect(picture.x + (picture.width - picture.paintedWidth) / 2,
                                          picture.y + (picture.height - picture.paintedHeight) / 2,
                                          picture.paintedWidth, picture.paintedHeight)

    title: "裁剪图片"
    preferredWidth: 780

    onClosed: dialog.host.close()

    CropFrame {
        id: frame
        shownSize: Qt.size(dialog.shown.width, dialog.shown.height)
        naturalSize: dialog.host.naturalSize
    }

    // One arrow-key step of `handle` ("move" for the rectangle); Shift takes the large step.
    function stepKey(handle, event) {
        const dx = event.key === Qt.Key_Left ? -1 : event.key === Qt.Key_Right ? 1 : 0
        const dy = event.key === Qt.Key_Up ? -1 : event.key === Qt.Key_Down ? 1 : 0
        if (dx === 0 && dy === 0)
            return
        frame.step(handle, dx, dy, (event.modifiers & Qt.ShiftModifier) !== 0)
        event.accepted = true
    }

    Column {
        width: dialog.availableWidth
        spacing: 14

        Item {
            id: stage
            width: parent.width
            height: Math.min(dialog.maxStageHeight,
                             picture.implicitWidth > 0
                             ? width * picture.implicitHeight / picture.implicitWidth : 360)

            Rectangle {
                anchors.fill: parent
                radius: Ui.Theme.radius
                color: Ui.Theme.menuItemActiveBackground
            }

            Image {
                id: picture
                objectName: "cropPicture"
                anchors.fill: parent
                source: dialog.host.pictureUrl
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: "待裁剪的图片"
            }

            Item {
                id: overlay
                x: dialog.shown.x
                y: dialog.shown.y
                width: dialog.shown.width
                height: dialog.shown.height
                visible: picture.status === Image.Ready

                readonly property real cropLeft: frame.rect.x * width
                readonly property real cropTop: frame.rect.y * height
                readonly property real cropRight: (frame.rect.x + frame.rect.width) * width
                readonly property real cropBottom: (frame.rect.y + frame.rect.height) * height

                // The darkened outside: above, below, left and right of the rectangle.
                Repeater {
                    model: [
                        Qt.rect(0, 0, overlay.width, overlay.cropTop),
                        Qt.rect(0, overlay.cropBottom, overlay.width, overlay.height - overlay.cropBottom),
                        Qt.rect(0, overlay.cropTop, overlay.cropLeft, overlay.cropBottom - overlay.cropTop),
                        Qt.rect(overlay.cropRight, overlay.cropTop, overlay.width - overlay.cropRight,
                                overlay.cropBottom - overlay.cropTop)
                    ]
                    delegate: Rectangle {
                        required property rect modelData
                        x: modelData.x
                        y: modelData.y
                        width: modelData.width
                        height: modelData.height
                        color: Qt.rgba(0, 0, 0, 0.55)
                    }
                }

                Rectangle {
                    id: cropRect
                    objectName: "cropRect"
                    x: overlay.cropLeft
                    y: overlay.cropTop
                    width: overlay.cropRight - overlay.cropLeft
                    height: overlay.cropBottom - overlay.cropTop
                    color: "transparent"
                    border.width: 1.5
                    border.color: "white"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "裁剪框"
                    Accessible.description: frame.sizeText
                    Keys.onPressed: event => dialog.stepKey("move", event)

                    Ui.FocusRing {
                        visible: cropRect.activeFocus
                        radius_: 0
                    }

                    // Rule-of-thirds guides.
                    Repeater {
                        model: [1, 2]
                        delegate: Item {
                            id: guide
                            required property int modelData
                            anchors.fill: parent
                            Rectangle {
                                x: cropRect.width * guide.modelData / 3
                                width: 1
                                height: parent.height
                                color: Qt.rgba(1, 1, 1, 0.6)
                            }
                            Rectangle {
                                y: cropRect.height * guide.modelData / 3
                                height: 1
                                width: parent.width
                                color: Qt.rgba(1, 1, 1, 0.6)
                            }
                        }
                    }

                    MouseArea {
                        objectName: "cropMoveArea"
                        anchors.fill: parent
                        cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                        property point start
                        onPressed: mouse => {
                            start = mapToItem(overlay, mouse.x, mouse.y)
                            cropRect.forceActiveFocus()
                            frame.begin("move")
                        }
                        onPositionChanged: mouse => {
                            const at = mapToItem(overlay, mouse.x, mouse.y)
                            frame.dragBy(at.x - start.x, at.y - start.y)
                        }
                        onReleased: frame.end()
                        onCanceled: frame.end()
                    }
                }

                Repeater {
                    model: [
                        { handle: "nw", fx: 0, fy: 0, cursor: Qt.SizeFDiagCursor },
                        { handle: "n", fx: 0.5, fy: 0, cursor: Qt.SizeVerCursor },
                        { handle: "ne", fx: 1, fy: 0, cursor: Qt.SizeBDiagCursor },
                        { handle: "e", fx: 1, fy: 0.5, cursor: Qt.SizeHorCursor },
                        { handle: "se", fx: 1, fy: 1, cursor: Qt.SizeFDiagCursor },
                        { handle: "s", fx: 0.5, fy: 1, cursor: Qt.SizeVerCursor },
                        { handle: "sw", fx: 0, fy: 1, cursor: Qt.SizeBDiagCursor },
                        { handle: "w", fx: 0, fy: 0.5, cursor: Qt.SizeHorCursor }
                    ]
                    delegate: Rectangle {
                        id: knob
                        required property var modelData
                        objectName: "cropHandle-" + modelData.handle
                        x: cropRect.x + cropRect.width * modelData.fx - width / 2
                        y: cropRect.y + cropRect.height * modelData.fy - height / 2
                        width: 14
                        height: 14
                        radius: 7
                        color: "white"
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.35)
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: "调整裁剪框"
                        Keys.onPressed: event => dialog.stepKey(knob.modelData.handle, event)

                        Ui.FocusRing {
                            visible: knob.activeFocus
                            radius_: 7
                        }

                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -6
                            cursorShape: knob.modelData.cursor
                            property point start
                            onPressed: mouse => {
                                start = mapToItem(overlay, mouse.x, mouse.y)
                                knob.forceActiveFocus()
                                frame.begin(knob.modelData.handle)
                            }
                            onPositionChanged: mouse => {
                                const at = mapToItem(overlay, mouse.x, mouse.y)
                                frame.dragBy(at.x - start.x, at.y - start.y)
                            }
                            onReleased: frame.end()
                            onCanceled: frame.end()
                        }
                    }
                }
            }

            Ui.Spinner {
                anchors.centerIn: parent
                visible: picture.status === Image.Loading
                running: visible
                size: 24
            }
        }

        Row {
            width: parent.width
            spacing: 16

            Ui.Button {
                id: ratioToggle
                objectName: "cropRatioToggle"
                anchors.verticalCenter: parent.verticalCenter
                size: "small"
                iconName: frame.locked ? "lock" : "unlock"
                text: frame.locked ? "锁定比例" : "自由比例"
                Accessible.checkable: true
                Accessible.checked: frame.locked
                onClicked: frame.locked = !frame.locked
            }
            Repeater {
                model: [frame.sizeText, frame.ratioText, frame.originalText]
                delegate: Text {
                    required property string modelData
                    objectName: "cropInfo"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: modelData !== ""
                    text: modelData
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
        }
    }

    buttons: [
        Ui.Button {
            objectName: "cropReset"
            text: "重置"
            onClicked: frame.reset()
        },
        Ui.Button {
            objectName: "cropCancel"
            text: "取消"
            onClicked: dialog.close()
        },
        Ui.Button {
            objectName: "cropConfirm"
            kind: "primary"
            text: "确认裁剪"
            loading: dialog.tools.busy
            enabled: !loading && picture.status === Image.Ready
            onClicked: dialog.tools.crop(dialog.nodeId, frame.rect)
        }
    ]
}
