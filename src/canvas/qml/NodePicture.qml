import QtQuick
import Yunque.Canvas

// A picture filling its node: letter-boxed while the aspect is locked, stretched when free.
// It is decoded at the size it is shown at (node size times the view's detail scale, never
// above its natural size), so a board of large pictures stays light.
Image {
    id: picture

    required property EditorViewport viewport
    property bool stretch: false

    anchors.fill: parent
    fillMode: stretch ? Image.Stretch : Image.PreserveAspectFit
    asynchronous: true
    cache: true
    smooth: true
    mipmap: true
    sourceSize.width: Math.max(64, Math.ceil(width * viewport.detailScale / 64) * 64)
    Accessible.ignored: true
}
