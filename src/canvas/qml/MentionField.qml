pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// A plain multi-line prompt field with "@" suggestions of the given references: typing "@"
// and a query opens them (when some reference is active), arrows move the highlight, Enter
// inserts "@<label> " in place of the "@" and the query, Escape or losing the focus closes them.
// Enter without a modifier while they are closed sends, when the field has a send action.
FocusScope {
    id: root

    required property CanvasComposition composition
    // References as {id, nodeId, kind, label, title, previewUrl, text, active}.
    property var references: []
    property alias text: area.text
    property string placeholder: ""
    property string accessibleName: ""
    property bool sendEnabled: false
    property real fieldHeight: 320
    property bool framed: true
    property alias font: area.font
    property alias textColor: area.color
    readonly property alias input: area
    readonly property alias suggestions: suggestions
    property int queryStart: -1

    signal sendRequested()
    signal escapePressed()

    implicitWidth: 320
    implicitHeight: fieldHeight

    function activeReferences() {
        return references.filter(ref => ref.active !== false)
    }

    function updateQuery() {
        const query = composition.suggestionQuery(area.text, area.cursorPosition)
        if (!query.open || !area.activeFocus || activeReferences().length === 0) { // qmllint disable type
            closeSuggestions()
            return
        }
        queryStart = query.start
        suggestions.entries = composition.filterReferences(references, query.query)
        suggestions.visible = true
    }

    function closeSuggestions() {
        suggestions.visible = false
        queryStart = -1
    }

    // "@<label> " in place of the "@" and the query, or at the caret when no query is open.
    function insertLabel(label) {
        const mention = (label.startsWith("@") ? label : "@" + label) + " "
        const from = queryStart >= 0 ? queryStart : area.selectionStart
        const to = queryStart >= 0 ? area.cursorPosition : area.selectionEnd
        closeSuggestions()
        area.remove(from, to)
        area.insert(from, mention)
        area.cursorPosition = from + mention.length
        area.forceActiveFocus()
    }

    Timer {
        id: blurClose
        interval: 120
        onTriggered: root.closeSuggestions()
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: Ui.Theme.radius
        color: root.framed ? Ui.Theme.windowBackground : "transparent"
        border.width: root.framed ? 1 : 0
        border.color: area.activeFocus ? Ui.Theme.borderStrong : Ui.Theme.border

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.margins: root.framed ? 1 : 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: Ui.ScrollBar {}

            T.TextArea.flickable: T.TextArea {
                id: area
                objectName: "mentionInput"
                focus: true
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                leftPadding: root.framed ? 12 : 0
                rightPadding: root.framed ? 12 : 0
                topPadding: root.framed ? 10 : 0
                bottomPadding: root.framed ? 10 : 0
                color: Ui.Theme.text
                selectionColor: Ui.Theme.primary
                selectedTextColor: Ui.Theme.textOnPrimary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                selectByMouse: true

                Accessible.role: Accessible.EditableText
                Accessible.name: root.accessibleName || root.placeholder
                Accessible.description: root.placeholder

                Text {
                    objectName: "mentionPlaceholder"
                    x: area.leftPadding
                    y: area.topPadding
                    width: area.width - area.leftPadding - area.rightPadding
                    visible: area.length === 0 && area.preeditText === ""
                    text: root.placeholder
                    wrapMode: Text.Wrap
                    color: Ui.Theme.placeholder
                    font: area.font
                }

                onTextChanged: if (activeFocus) root.updateQuery()
                onCursorPositionChanged: if (activeFocus && suggestions.visible) root.updateQuery()
                onActiveFocusChanged: activeFocus ? blurClose.stop() : blurClose.restart()

                Keys.onPressed: event => {
                    const enter = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
                    if (suggestions.visible && suggestions.count > 0) {
                        if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                            suggestions.moveHighlight(event.key === Qt.Key_Down ? 1 : -1)
                            event.accepted = true
                            return
                        }
                        if (enter) {
                            suggestions.choose()
                            event.accepted = true
                            return
                        }
                    }
                    if (event.key === Qt.Key_Escape) {
                        if (suggestions.visible)
                            root.closeSuggestions()
                        else
                            root.escapePressed()
                        event.accepted = true
                        return
                    }
                    const modified = event.modifiers & (Qt.ControlModifier | Qt.MetaModifier | Qt.ShiftModifier)
                    if (enter && !modified && root.sendEnabled) {
                        root.sendRequested()
                        event.accepted = true
                    }
                }
            }
        }
    }

    // Under the field, or above it when the window has no room below; kept inside the window.
    SuggestionList {
        id: suggestions
        objectName: "mentionSuggestions"
        visible: false
        readonly property point caret: Qt.point(area.cursorRectangle.x + flick.x, area.cursorRectangle.y + area.cursorRectangle.height - flick.contentY)
        readonly property real below: root.mapToItem(null, 0, caret.y + 6).y
        readonly property real windowHeight: root.Window.height > 0 ? root.Window.height : 10000
        x: Math.max(0, Math.min(caret.x, root.width - width))
        y: below + height + 8 <= windowHeight ? caret.y + 6 : caret.y - area.cursorRectangle.height - height - 6
        onChosen: entry => root.insertLabel(entry.label)
    }
}
