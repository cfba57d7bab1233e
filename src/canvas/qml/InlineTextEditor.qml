import QtQuick
import Yunque.Canvas

// The text of a text node while it is edited in place: same font, caret at the end, "@"
// suggestions of the node's references. Every change goes to the editor (written 200 ms after
// the last one); leaving the area or Escape ends editing. The wheel inside stays here.
MentionField {
    id: view

    required property CanvasEditor editor
    required property string initialText
    required property real fontSize
    required property real lineHeight
    required property color textColor
    required property string accessibleName

    composition: ownComposition
    references: ownComposition.mentionReferences(editor.textSession.nodeId)
    framed: false
    fieldHeight: height
    text: initialText
    textColor: view.textColor
    font.family: "monospace"
    font.pixelSize: fontSize

    // The node's own line height, so the text stays in place when editing starts.
    TextLineHeight {
        target: view.input
        lineHeight: view.lineHeight
    }

    CanvasComposition {
        id: ownComposition
        editor: view.editor
    }

    Connections {
        target: ownComposition
        function onCompositionChanged() {
            view.references = ownComposition.mentionReferences(view.editor.textSession.nodeId)
        }
    }

    Component.onCompleted: {
        input.objectName = "inlineTextEditor"
        input.Accessible.name = accessibleName
        input.forceActiveFocus()
        input.cursorPosition = input.length
    }
    Connections {
        target: view.input
        function onTextChanged() {
            if (view.input.activeFocus)
                view.editor.editText(view.input.text)
        }
        function onActiveFocusChanged() {
            if (!view.input.activeFocus)
                view.editor.endTextEdit()
        }
    }
    onEscapePressed: editor.endTextEdit()

    WheelHandler {
        onWheel: event => event.accepted = true
    }
}
