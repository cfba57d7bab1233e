pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A text node: its text in a monospaced font, scrolling, with CanvasLabels.makePicture at the top right. A
// double-click edits it in place; the editor writes the text 200 ms after the last keystroke and
// at once when editing ends.
NodeFrame {
    id: node

    readonly property int lineHeight: Math.round(1.65 * fontSize)
    // Below six pixels on screen the text cannot be read: bars along its lines stand for it.
    readonly property bool sketched: fontSize * editor.viewport.k < 6

    Flickable {
        id: scroller
        visible: !node.editing && !node.sketched
        anchors.fill: parent
        anchors.topMargin: 32
        anchors.leftMargin: 16
        anchors.bottomMargin: 16
        anchors.rightMargin: 56
        // Only a text longer than the node is clipped: a clip keeps the scene graph from merging
        // this node's drawing with the other nodes'.
        clip: contentHeight > height
        contentHeight: textLabel.height
        boundsBehavior: Flickable.StopAtBounds
        // Dragging belongs to the canvas; the wheel scrolls text longer than the node.
        interactive: false

        Text {
            id: textLabel
            width: scroller.width
            text: node.content !== "" ? node.content : "双击编辑文字"
            color: node.content !== "" ? node.theme.text : node.theme.placeholder
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.family: "monospace"
            font.pixelSize: node.fontSize
            lineHeightMode: Text.FixedHeight
            lineHeight: node.lineHeight
        }

        // Only text that can scroll keeps the wheel; over a short text the board zooms.
        WheelHandler {
            enabled: scroller.contentHeight > scroller.height
            onWheel: event => {
                scroller.contentY = Math.max(0, Math.min(scroller.contentHeight - scroller.height,
                                                          scroller.contentY - event.angleDelta.y / 2))
            }
        }
    }

    TextBars {
        objectName: "textBars"
        visible: node.sketched && !node.editing
        anchors.fill: parent
        text: node.sketched ? node.content : ""
        fontSize: node.fontSize
        color: Qt.tint(node.theme.fill, Qt.rgba(node.theme.text.r, node.theme.text.g, node.theme.text.b, 0.32))
    }

    // A text edit puts a fixed line height's extra space above each line, where the text item
    // centres its lines: the editor sits higher by half that space, so editing starts with the
    // text exactly where it was drawn.
    FontMetrics {
        id: metrics
        font.family: "monospace"
        font.pixelSize: node.fontSize
    }

    Loader {
        id: inline
        anchors.fill: parent
        anchors.topMargin: 32 - Math.max(0, node.lineHeight - metrics.height) / 2
        anchors.leftMargin: 16
        anchors.bottomMargin: 16
        anchors.rightMargin: 56
    }

    onEditingChanged: {
        if (editing)
            inline.setSource("InlineTextEditor.qml", {
                editor: node.editor,
                initialText: node.content,
                fontSize: node.fontSize,
                lineHeight: node.lineHeight,
                textColor: node.theme.text,
                accessibleName: node.title
            })
        else
            inline.source = ""
    }

    Ui.Button {
        objectName: "textToImageButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 8
        size: "small"
        text: CanvasLabels.makePicture
        toolTip: CanvasLabels.makePictureFromText
        accessibleName: CanvasLabels.makePictureFromText
        onClicked: node.editor.requestTextToImage(node.nodeId)
    }
}
