import QtQuick
import Yunque.Canvas

// A picture filling its node: letter-boxed while the aspect is locked, stretched when free, with
// the node's rounded corners. It is decoded at the size it is shown at (node size times the
// view's detail scale, never above its natural size), so a board of large pictures stays light.
Item {
    id: picture

    required property EditorViewport viewport
    property bool stretch: false
    property alias source: image.source
    property alias status: image.status

    anchors.fill: parent
    Accessible.ignored: true

    // Drawn through `rounded`; shown itself only where that cannot draw (software renderer).
    Image {
        id: image
        objectName: "nodePictureSource"
        anchors.fill: parent
        visible: !rounded.active
        fillMode: picture.stretch ? Image.Stretch : Image.PreserveAspectFit
        asynchronous: true
        cache: true
        smooth: true
        mipmap: true
        sourceSize.width: Math.max(64, Math.ceil(width * picture.viewport.detailScale / 64) * 64)
        Accessible.ignored: true
    }

    RoundedPicture {
        id: rounded
        anchors.fill: parent
        source: image
        radius: 24
        pictureRect: Qt.rect((width - image.paintedWidth) / 2, (height - image.paintedHeight) / 2,
                             image.paintedWidth, image.paintedHeight)
    }
}
