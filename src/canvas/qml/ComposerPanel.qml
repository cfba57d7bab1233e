pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Canvas

// "组装提示词" under a configuration node: a field of text and reference chips whose value goes
// to the node's `composerContent` at every change, with "@" suggestions of the node's inputs.
// Each chip is one inline picture in the field's document, so the caret steps over it and
// Backspace or Delete beside it removes it whole. While the field has the focus it is not
// rebuilt from the stored value.
Rectangle {
    id: panel

    required property CanvasEditor editor
    required property CanvasComposition composition
    required property string nodeId
    readonly property alias field: field
    readonly property alias suggestions: suggestions
    // Translucent blue reads on the light and the dark field alike, so chips made before a
    // theme switch still fit.
    readonly property var styleOfChips: ({
        chip: "#2b2f80ff",
        chipBorder: "#802f80ff",
        chipText: "#3b82f6",
        fontFamily: Ui.Theme.fontFamily,
        pixelSize: 12,
        devicePixelRatio: Screen.devicePixelRatio
    })
    property int queryStart: -1

    signal closeRequested()
    signal pictureRequested(string address)

    width: 500
    height: column.implicitHeight + 24
    radius: Ui.Theme.radiusLarge
    color: Ui.Theme.surfaceRaised
    border.width: 1
    border.color: Ui.Theme.border

    Accessible.role: Accessible.Dialog
    Accessible.name: "组装提示词"
    Accessible.description: "@ 引用已连接素材，发送前按当前连接重新编号"

    function reload() {
        if (nodeId === "")
            return
        composition.loadComposer(field.textDocument, nodeId,
                                 composition.nodeText(nodeId, "composerContent"), styleOfChips)
    }

    // An outside edit (undo, another view) changed the stored value.
    function reloadIfChanged() {
        if (nodeId === "")
            return
        const stored = composition.nodeText(nodeId, "composerContent")
        if (stored !== composition.composerDocumentValue(field.textDocument, nodeId))
            reload()
    }

    function store() {
        composition.setNodeText(nodeId, "composerContent",
                                composition.composerDocumentValue(field.textDocument, nodeId))
    }

    function updateQuery() {
        const text = composition.composerPlainText(field.textDocument)
        const query = composition.suggestionQuery(text, field.cursorPosition)
        const entries = query.open && field.activeFocus ? composition.suggestions(nodeId, query.query) : [] // qmllint disable type
        if (!query.open || composition.inputs(nodeId).length === 0) {
            closeSuggestions()
            return
        }
        queryStart = query.start
        suggestions.entries = entries.map(entry => Object.assign({ label: entry.kindLabel }, entry))
        suggestions.visible = true
    }

    function closeSuggestions() {
        suggestions.visible = false
        queryStart = -1
    }

    function insert(entry) {
        const caret = composition.insertChip(field.textDocument, nodeId, queryStart, field.cursorPosition,
                                             entry.nodeId, styleOfChips)
        closeSuggestions()
        field.cursorPosition = caret
        field.forceActiveFocus()
    }

    onNodeIdChanged: reload()
    Component.onCompleted: reload()

    // Chips follow the inputs (their numbering and which remain) and outside edits such as undo;
    // never while the user types.
    Connections {
        target: panel.composition
        function onCompositionChanged() {
            if (panel.visible && !field.activeFocus)
                panel.reload()
        }
    }
    Connections {
        target: panel.composition
        function onRevisionChanged() {
            if (panel.visible && !field.activeFocus)
                panel.reloadIfChanged()
        }
    }

    Timer {
        id: blurClose
        interval: 120
        onTriggered: panel.closeSuggestions()
    }

    Column {
        id: column
        x: 16
        y: 12
        width: parent.width - 32
        spacing: 10

        Item {
            width: parent.width
            height: 32

            Column {
                anchors.left: parent.left
                anchors.right: closeButton.left
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    text: "组装提示词"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "composerHint"
                    text: "@ 引用已连接素材，发送前按当前连接重新编号"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            Ui.IconButton {
                id: closeButton
                objectName: "composerClose"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: "small"
                iconName: "close"
                iconColor: Ui.Theme.textSecondary
                toolTip: "关闭组装提示词"
                onClicked: panel.closeRequested()
            }
        }

        Rectangle {
            id: frame
            readonly property real lineHeight: 22
            width: parent.width
            height: Math.min(20 * lineHeight, Math.max(11 * lineHeight, field.contentHeight + 16)) + 2
            radius: Ui.Theme.radius
            color: Ui.Theme.windowBackground
            border.width: 1
            border.color: field.activeFocus ? Ui.Theme.borderStrong : Ui.Theme.border

            Flickable {
                id: flick
                anchors.fill: parent
                anchors.margins: 1
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {}

                T.TextArea.flickable: T.TextArea {
                    id: field
                    objectName: "composerField"
                    focus: true
                    textFormat: TextEdit.RichText
                    wrapMode: TextEdit.Wrap
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 8
                    bottomPadding: 8
                    color: Ui.Theme.text
                    selectionColor: Ui.Theme.primary
                    selectedTextColor: Ui.Theme.textOnPrimary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                    selectByMouse: true
                    persistentSelection: false

                    Accessible.role: Accessible.EditableText
                    Accessible.name: "组装提示词"
                    Accessible.description: "输入提示词，按 @ 引用连接的图片或文本"

                    Text {
                        objectName: "composerPlaceholder"
                        x: field.leftPadding
                        y: field.topPadding
                        visible: field.length === 0 && field.preeditText === ""
                        text: "输入提示词，按 @ 引用连接的图片或文本"
                        color: Ui.Theme.placeholder
                        font: field.font
                    }

                    onTextChanged: {
                        if (!activeFocus)
                            return
                        panel.store()
                        panel.updateQuery()
                    }
                    onCursorPositionChanged: if (activeFocus && suggestions.visible) panel.updateQuery()
                    onActiveFocusChanged: {
                        if (activeFocus)
                            blurClose.stop()
                        else
                            blurClose.restart()
                    }

                    Keys.onPressed: event => {
                        if (suggestions.visible && suggestions.count > 0) {
                            if (event.key === Qt.Key_Down || event.key === Qt.Key_Up) {
                                suggestions.moveHighlight(event.key === Qt.Key_Down ? 1 : -1)
                                event.accepted = true
                                return
                            }
                            if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                                suggestions.choose()
                                event.accepted = true
                                return
                            }
                        }
                        if (event.key === Qt.Key_Escape) {
                            if (suggestions.visible)
                                panel.closeSuggestions()
                            else
                                panel.closeRequested()
                            event.accepted = true
                        }
                    }

                    // A click on a picture chip opens the picture.
                    TapHandler {
                        onTapped: eventPoint => {
                            const position = field.positionAt(eventPoint.position.x, eventPoint.position.y)
                            for (const at of [position, position - 1]) {
                                const id = panel.composition.chipAt(field.textDocument, at)
                                if (id === "")
                                    continue
                                const rect = field.positionToRectangle(at)
                                const next = field.positionToRectangle(at + 1)
                                if (eventPoint.position.x < rect.x || eventPoint.position.x > next.x)
                                    continue
                                const entry = panel.composition.inputs(panel.nodeId).find(input => input.nodeId === id)
                                if (entry && entry.kind === "image")
                                    panel.pictureRequested(entry.previewUrl)
                                return
                            }
                        }
                    }
                }
            }
        }
    }

    SuggestionList {
        id: suggestions
        objectName: "composerSuggestions"
        visible: false
        x: column.x + Math.min(Math.max(0, field.cursorRectangle.x), column.width - width)
        y: column.y + frame.y + Math.min(frame.height, field.cursorRectangle.y + field.cursorRectangle.height + 8 - flick.contentY)
        onChosen: entry => panel.insert(entry)
    }
}
