pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// The frame every node delegate shares, in world units inside the scaled content layer: the box
// with its border and outline by state, the bottom fade, the badges and the ports. Bodies go
// inside as children. Members of an image group animate in and out of their stack. A delegate is
// reused for other nodes of the same kind, so nothing here keeps state of its own.
Item {
    id: frame

    required property string nodeId
    required property string kind
    required property string nodeType
    required property string title
    required property real nodeX
    required property real nodeY
    required property real nodeWidth
    required property real nodeHeight
    required property real stackZ
    required property string status
    required property string content
    required property string errorDetails
    required property real fontSize
    required property bool freeResize
    required property bool hasPicture
    required property string infoText
    required property int memberCount
    required property bool expanded
    required property string groupPhase
    required property var layers
    required property bool groupMember
    required property int memberIndex
    required property real stackDx
    required property real stackDy
    required property bool appearing
    required property bool collapsing
    required property bool selected
    required property bool highlighted
    required property bool related
    required property bool hovered
    required property bool portsVisible
    required property bool hasOutputPort
    required property string hoveredPort
    required property bool editing
    required property string referenceLabel
    required property bool referenceActive
    required property string generationMode
    required property string model
    required property string size
    required property int count

    property CanvasEditor editor
    readonly property CanvasTheme theme: editor.theme
    // The scene graph gives a rounded corner about one segment per two units of its radius,
    // whatever the zoom. The rounded rectangles of the box are laid out `coarse` times smaller
    // and scaled back up, so that a corner gets the segments its size on screen needs (none is
    // more than a quarter of a pixel off the arc): a half to a quarter of the default.
    readonly property real coarse: Math.min(4, Math.max(1, 2 / editor.viewport.detailScale))
    // Image and video bodies that show media draw no fill and, for pictures, no border.
    property bool showsMedia: false
    property bool showsPicture: false
    default property alias body: bodyArea.data
    // Drawn behind the node's box (the cards of an image group).
    property alias behind: behindArea.data

    visible: nodeId !== ""
    x: nodeX + motion.dx
    y: nodeY + motion.dy
    width: nodeWidth
    height: nodeHeight
    z: stackZ

    Accessible.role: Accessible.Graphic
    Accessible.name: title

    readonly property color borderColor: {
        if (highlighted)
            return theme.accent
        if (showsPicture)
            return related && !groupMember ? theme.muted : "transparent"
        return related ? theme.muted : theme.stroke
    }

    // Members of an image group fly out of the stack when it opens and back when it closes. The
    // item's own scale and rotation (about its centre) leave its matrix a plain translation at
    // rest, so the scene graph can merge what all nodes draw into few batches.
    scale: motion.scale
    rotation: motion.rotation
    opacity: motion.opacity

    // What a member's flight (MemberFlight.qml) animates, and how often it was sent to rest.
    readonly property QtObject motionState: motion
    readonly property alias motionRests: motion.rests

    QtObject {
        id: motion
        property real dx: 0
        property real dy: 0
        property real rotation: 0
        property real scale: 1
        property real opacity: 1

        // Counts the returns to rest: a running flight stops at each.
        property int rests: 0

        function rest() {
            rests++
            dx = 0
            dy = 0
            rotation = 0
            scale = 1
            opacity = 1
        }
    }

    onNodeIdChanged: motion.rest()
    onGroupMemberChanged: if (!groupMember) motion.rest()

    // Only members of an image group fly in and out: other nodes never create the animations,
    // which would otherwise be most of the objects a delegate is made of.
    Loader {
        active: frame.groupMember
        source: "MemberFlight.qml"
    }

    Item {
        id: behindArea
        anchors.fill: parent
    }

    // Outer outline: accent when highlighted, muted when related (not for group members).
    Rectangle {
        visible: frame.highlighted || (frame.related && !frame.groupMember)
        anchors.fill: parent
        anchors.margins: -3
        radius: 27
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(frame.borderColor.r, frame.borderColor.g, frame.borderColor.b, 0x55 / 255)
    }

    // The box fill is opaque and not antialiased: two crossing rectangles and four corner discs
    // that the scene graph draws without blending and that hide the background and connections
    // beneath. Every edge of the fill lies under the border ring, whose colour is opaque and
    // whose antialiased edges are the only part of the box blended over the board; it is drawn
    // above the node's content.
    Item {
        id: fillArea
        visible: !frame.showsMedia
        anchors.fill: parent

        Rectangle {
            x: 24
            y: 1
            width: parent.width - 48
            height: parent.height - 2
            color: frame.theme.fill
        }
        Rectangle {
            x: 1
            y: 24
            width: parent.width - 2
            height: parent.height - 48
            color: frame.theme.fill
        }
        Repeater {
            model: 4

            Rectangle {
                required property int index
                x: index % 2 === 0 ? 1 : fillArea.width - 47
                y: index < 2 ? 1 : fillArea.height - 47
                width: 46 / frame.coarse
                height: 46 / frame.coarse
                scale: frame.coarse
                transformOrigin: Item.TopLeft
                radius: 23 / frame.coarse
                color: frame.theme.fill
                antialiasing: false
            }
        }
    }
    Rectangle {
        visible: frame.borderColor.a > 0
        // Over the content of boxes; media bodies cover it as before.
        z: frame.showsMedia ? 0 : 1
        width: frame.width / frame.coarse
        height: frame.height / frame.coarse
        scale: frame.coarse
        transformOrigin: Item.TopLeft
        radius: 24 / frame.coarse
        color: "transparent"
        border.width: 2 / frame.coarse
        border.color: frame.borderColor
    }

    // Nodes without media fade into the canvas at the bottom edge: the canvas colour at 40 % over
    // the fill, drawn as an opaque gradient from the fill whose edge lies under the border.
    Rectangle {
        visible: !frame.showsMedia
        readonly property real fadeHeight: Math.min(48, frame.height / 2)
        x: 2
        y: frame.height - 2 - fadeHeight
        width: (frame.width - 4) / frame.coarse
        height: fadeHeight / frame.coarse
        scale: frame.coarse
        transformOrigin: Item.TopLeft
        radius: 22 / frame.coarse
        antialiasing: false
        gradient: Gradient {
            GradientStop { position: 0; color: frame.theme.fill }
            GradientStop {
                position: 1
                color: Qt.tint(frame.theme.fill, Qt.rgba(frame.theme.background.r, frame.theme.background.g, frame.theme.background.b, 0x66 / 255))
            }
        }
    }

    Item {
        id: bodyArea
        anchors.fill: parent
    }

    // Pixel size and byte size of a picture.
    Rectangle {
        visible: frame.infoText !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        width: infoLabel.implicitWidth + 16
        height: 24
        radius: 12
        color: Qt.rgba(0, 0, 0, 0.55)

        Text {
            id: infoLabel
            anchors.centerIn: parent
            text: frame.infoText
            color: "white"
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 12
        }
    }

    // The node's reference number in the current prompt.
    Rectangle {
        objectName: "referenceBadge"
        visible: frame.referenceLabel !== ""
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        width: referenceText.implicitWidth + 14
        height: 22
        radius: 11
        // Opaque, so a node's own text under the corner never shows through the label.
        color: frame.referenceActive ? frame.theme.accent : "#5f5f5f"

        Accessible.role: Accessible.StaticText
        Accessible.name: frame.referenceLabel

        Text {
            id: referenceText
            anchors.centerIn: parent
            text: frame.referenceLabel
            color: "white"
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    // Resize handles of a selected node, on the rounded corners where the editor's corner reach
    // (28 world units around each corner) takes the press.
    Repeater {
        model: frame.selected && !frame.groupMember ? 4 : 0

        Rectangle {
            required property int index
            z: 2
            // 24-unit corner radius: the arc's midpoint lies 7 units in from the box corner.
            readonly property real inset: 7
            objectName: "resizeHandle"
            x: (index % 2 === 0 ? inset : frame.width - inset) - width / 2
            y: (index < 2 ? inset : frame.height - inset) - height / 2
            width: 12
            height: 12
            radius: 6
            color: frame.theme.panel
            border.width: 2
            border.color: frame.theme.accent
        }
    }

    // Ports: drawn here, hit-tested by the editor (48 world units around each dot).
    Rectangle {
        visible: frame.portsVisible
        z: 2
        readonly property real side: frame.hoveredPort === "target" ? 15 : 12
        x: -width / 2
        y: (frame.height - height) / 2
        width: side
        height: side
        radius: side / 2
        color: frame.theme.panel
        border.width: 2
        border.color: frame.theme.muted
    }
    Rectangle {
        visible: frame.portsVisible && frame.hasOutputPort
        z: 2
        readonly property real side: frame.hoveredPort === "source" ? 15 : 12
        x: frame.width - width / 2
        y: (frame.height - height) / 2
        width: side
        height: side
        radius: side / 2
        color: frame.theme.panel
        border.width: 2
        border.color: frame.theme.muted
    }
}
