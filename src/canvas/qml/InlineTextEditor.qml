import QtQuick
import QtQuick.Controls.Basic as Basic
import Yunque.Canvas

// The text of a text node while it is edited in place: same font, caret at the end. Every
// change goes to the editor (written 200 ms after the last one); leaving the area or Escape ends
// editing. The wheel inside stays here.
Basic.ScrollView {
    id: view

    required property CanvasEditor editor
    required property string initialText
    required property real fontSize
    required property color textColor
    required property string accessibleName

    Basic.TextArea {
        id: area
        objectName: "inlineTextEditor"
        text: view.initialText
        color: view.textColor
        wrapMode: TextEdit.Wrap
        textFormat: TextEdit.PlainText
        font.family: "monospace"
        font.pixelSize: view.fontSize
        padding: 0
        background: null
        selectByMouse: true
        Accessible.name: view.accessibleName

        Component.onCompleted: {
            forceActiveFocus()
            cursorPosition = length
        }
        onTextChanged: if (activeFocus) view.editor.editText(text)
        onActiveFocusChanged: if (!activeFocus) view.editor.endTextEdit()
        Keys.onEscapePressed: view.editor.endTextEdit()
    }

    WheelHandler {
        onWheel: event => event.accepted = true
    }
}
