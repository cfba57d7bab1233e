import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// A picture at full size with zoom: the wheel, a pinch or the buttons change the scale; the
// picture can be dragged when it is larger than the view.
Ui.Dialog {
    id: dialog

    property string source: ""

    title: LibraryLabels.preview
    preferredWidth: parent ? parent.width - 96 : 960
    onAboutToShow: zoom.reset()

    ZoomController {
        id: zoom
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 8

        Flickable {
            id: view
            objectName: "zoomView"
            Layout.fillWidth: true
            Layout.preferredHeight: dialog.parent ? dialog.parent.height - 220 : 600
            clip: true
            contentWidth: Math.max(width, picture.width)
            contentHeight: Math.max(height, picture.height)
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: Ui.ScrollBar {}
            T.ScrollBar.horizontal: Ui.ScrollBar {}

            Image {
                id: picture
                objectName: "zoomImage"
                readonly property real fit: implicitWidth > 0 && implicitHeight > 0
                    ? Math.min(1, view.width / implicitWidth, view.height / implicitHeight) : 1
                x: Math.max(0, (view.width - width) / 2)
                y: Math.max(0, (view.height - height) / 2)
                width: implicitWidth * fit * zoom.zoom
                height: implicitHeight * fit * zoom.zoom
                source: dialog.source
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                Accessible.role: Accessible.Graphic
                Accessible.name: LibraryLabels.picturePreview
            }

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => zoom.wheel(event.angleDelta.y)
            }
            PinchArea {
                width: view.contentWidth
                height: view.contentHeight
                onPinchUpdated: pinch => zoom.scaleBy(pinch.scale / pinch.previousScale)
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            Ui.Button {
                objectName: "zoomOutButton"
                size: "small"
                text: "缩小"
                enabled: zoom.canZoomOut
                onClicked: zoom.zoomOut()
            }
            Text {
                text: zoom.zoomText
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                Accessible.role: Accessible.StaticText
                Accessible.name: "缩放 " + text
            }
            Ui.Button {
                objectName: "zoomInButton"
                size: "small"
                text: "放大"
                enabled: zoom.canZoomIn
                onClicked: zoom.zoomIn()
            }
            Ui.Button {
                size: "small"
                text: "还原"
                onClicked: zoom.reset()
            }
        }
    }
}
