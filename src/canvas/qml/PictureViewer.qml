import QtQuick
import Yunque.Ui as Ui

// "图片详情": the picture contained within the window's width and 80 % of its height.
Ui.Dialog {
    id: viewer

    property string source: ""
    readonly property real maxWidth: (parent ? parent.width : 1400) - 88
    readonly property real maxHeight: (parent ? parent.height : 900) * 0.8
    readonly property real fit: picture.implicitWidth > 0 && picture.implicitHeight > 0
                                ? Math.min(1, maxWidth / picture.implicitWidth, maxHeight / picture.implicitHeight)
                                : 1

    title: "图片详情"
    preferredWidth: Math.max(360, picture.width) + leftPadding + rightPadding

    function show(address) {
        source = address
        open()
    }

    Item {
        implicitWidth: viewer.availableWidth
        implicitHeight: picture.height

        Image {
            id: picture
            objectName: "viewerPicture"
            anchors.horizontalCenter: parent.horizontalCenter
            width: implicitWidth > 0 ? implicitWidth * viewer.fit : 360
            height: implicitHeight > 0 ? implicitHeight * viewer.fit : 200
            source: viewer.source
            fillMode: Image.PreserveAspectFit
            Accessible.role: Accessible.Graphic
            Accessible.name: "图片详情"
        }
    }
}
