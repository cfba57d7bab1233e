import QtQuick
import Yunque.Canvas

// A picture filling its node: letter-boxed while the aspect is locked, stretched when free, with
// the node's rounded corners. It is drawn from the smallest copy of the picture that is sharp at
// its size on screen (node size times the view's detail scale and the screen's pixel ratio), so
// a board of large pictures stays light; the picture itself only when the view needs it. While
// a new copy loads, the last small one that loaded stays on screen. With `poster` it draws a video's
// poster frame instead (nothing while there is none).
Item {
    id: picture

    required property EditorViewport viewport
    property bool stretch: false
    property bool poster: false
    property string source
    readonly property alias status: front.status
    // The image on screen: the current copy once loaded, else the last one that loaded.
    readonly property Image shown: front.status === Image.Ready || lastSource === "" ? front : back
    property string lastSource
    property int lastDecodeWidth

    anchors.fill: parent
    Accessible.ignored: true

    // Another node's picture in a reused delegate is never shown while this one loads.
    onSourceChanged: lastSource = ""

    PictureLevelSource {
        id: level
        address: picture.source
        poster: picture.poster
        pixels: Math.max(picture.width, picture.height) * picture.viewport.detailScale * Screen.devicePixelRatio
    }

    // Drawn through `rounded`; shown itself only where that cannot draw (software renderer).
    Image {
        id: back
        anchors.fill: parent
        visible: !rounded.active && picture.shown === back
        // Holds the last loaded copy (the one `front` shows once it is ready, shared with it), so
        // it is never read again while `front` loads the next.
        source: picture.lastSource
        sourceSize.width: picture.lastDecodeWidth / Screen.devicePixelRatio
        fillMode: front.fillMode
        asynchronous: true
        smooth: true
        mipmap: true
        Accessible.ignored: true
    }

    Image {
        id: front
        objectName: "nodePictureSource"
        anchors.fill: parent
        visible: !rounded.active && picture.shown === front
        source: level.source
        sourceSize.width: level.decodeWidth / Screen.devicePixelRatio
        fillMode: picture.stretch ? Image.Stretch : Image.PreserveAspectFit
        asynchronous: true
        cache: true
        smooth: true
        mipmap: true
        Accessible.ignored: true
        onStatusChanged: {
            if (status === Image.Ready) {
                // Only a small copy is held over while the next one loads; the picture itself
                // is let go at once, as it is large.
                picture.lastSource = level.smallDecode ? source : ""
                picture.lastDecodeWidth = level.decodeWidth
            } else if (status === Image.Error) {
                level.failed()
            }
        }
    }

    RoundedPicture {
        id: rounded
        anchors.fill: parent
        source: picture.shown
        radius: 24
        pictureRect: Qt.rect((width - picture.shown.paintedWidth) / 2, (height - picture.shown.paintedHeight) / 2,
                             picture.shown.paintedWidth, picture.shown.paintedHeight)
    }
}
