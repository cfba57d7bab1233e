pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Yunque.Ui

// A picture cropped to fill its box with rounded corners, for covers on rounded cards: a plain
// `clip` cuts to the square box and lets the corners stick out of the card. The corners are
// painted over in `backdrop`, the colour around the box, so that it works without shader
// effects (the software renderer has none). `squareBottom` keeps the lower corners square for a
// cover that sits on top of a card's body.
Item {
    id: root

    property alias source: image.source
    property alias sourceSize: image.sourceSize
    readonly property alias status: image.status
    property real radius: Theme.radius
    property bool squareBottom: false
    property color backdrop: Theme.windowBackground
    property string accessibleName: ""

    Accessible.role: Accessible.Graphic
    Accessible.name: accessibleName

    Image {
        id: image

        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
    }

    // Top left, top right, bottom right, bottom left: the top-left piece turned a quarter each.
    Repeater {
        model: root.squareBottom ? 2 : 4

        delegate: Shape {
            required property int index

            x: index === 1 || index === 2 ? root.width - width : 0
            y: index >= 2 ? root.height - height : 0
            width: root.radius
            height: root.radius
            rotation: index * 90
            antialiasing: true

            ShapePath {
                fillColor: root.backdrop
                strokeColor: "transparent"
                strokeWidth: 0
                startX: 0
                startY: 0

                PathLine { x: root.radius; y: 0 }
                PathArc {
                    x: 0
                    y: root.radius
                    radiusX: root.radius
                    radiusY: root.radius
                    direction: PathArc.Counterclockwise
                }
                PathLine { x: 0; y: 0 }
            }
        }
    }
}
