pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic as Basic
import Yunque.Ui as Ui

// The "@" suggestions under a prompt field: 256 wide, at most 224 high, one row per entry with
// a 36-pixel preview, a label and the entry's text or title. The field keeps the keyboard focus
// and drives the highlight with moveHighlight() and choose().
Rectangle {
    id: list

    // Entries as {nodeId, kind, label, title, text, previewUrl}.
    property var entries: []
    property int currentIndex: 0
    readonly property int count: entries.length

    signal chosen(var entry)

    function moveHighlight(step) {
        if (count === 0)
            return
        currentIndex = (currentIndex + step + count) % count
        view.positionViewAtIndex(currentIndex, ListView.Contain)
    }

    function choose() {
        if (currentIndex >= 0 && currentIndex < count)
            chosen(entries[currentIndex])
    }

    onEntriesChanged: currentIndex = 0

    width: 256
    height: Math.min(224, view.contentHeight + 8)
    radius: Ui.Theme.radius
    color: Ui.Theme.surfaceRaised
    border.width: 1
    border.color: Ui.Theme.border
    z: 1000

    Accessible.role: Accessible.List
    Accessible.name: "可引用的素材"

    ListView {
        id: view
        objectName: "suggestionView"
        anchors.fill: parent
        anchors.margins: 4
        clip: true
        model: list.entries
        currentIndex: list.currentIndex
        boundsBehavior: Flickable.StopAtBounds
        Basic.ScrollBar.vertical: Ui.ScrollBar {}

        delegate: Rectangle {
            id: row
            required property var modelData
            required property int index
            readonly property bool picture: modelData.kind === "image"
            readonly property string detail: modelData.text || modelData.title || ""

            width: ListView.view.width
            height: 44
            radius: Ui.Theme.radiusSmall
            color: index === list.currentIndex ? Ui.Theme.optionSelectedBackground
                 : hover.hovered ? Ui.Theme.optionHoverBackground : "transparent"

            Accessible.role: Accessible.ListItem
            Accessible.name: modelData.label + " " + detail
            Accessible.selected: index === list.currentIndex

            HoverHandler { id: hover }
            TapHandler {
                onTapped: {
                    list.currentIndex = row.index
                    list.choose()
                }
            }

            Rectangle {
                id: preview
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 6
                color: Ui.Theme.surface
                border.width: 1
                border.color: Ui.Theme.border
                clip: true

                Image {
                    anchors.fill: parent
                    visible: row.picture
                    source: row.picture ? row.modelData.previewUrl : ""
                    sourceSize.width: 72
                    sourceSize.height: 72
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                }
                Ui.Icon {
                    anchors.centerIn: parent
                    visible: !row.picture
                    name: row.modelData.kind === "video" ? "video-camera"
                        : row.modelData.kind === "audio" ? "music" : "text-document"
                    size: 18
                    color: Ui.Theme.textSecondary
                }
            }

            Column {
                anchors.left: preview.right
                anchors.leftMargin: 8
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    width: parent.width
                    text: row.modelData.label
                    color: Ui.Theme.text
                    elide: Text.ElideRight
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    font.weight: Font.Medium
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    text: row.detail.replace(/\s+/g, " ")
                    color: Ui.Theme.textTertiary
                    elide: Text.ElideRight
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
        }
    }
}
