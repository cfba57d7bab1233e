import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Library

// One asset on the asset page: cover, title, source, kind, description, tags and its actions.
Rectangle {
    id: card

    property string assetId: ""
    property string kind: ""
    property string kindLabel: ""
    property string title: ""
    property string sourceText: ""
    property string coverUrl: ""
    property string description: ""
    property var tagsPreview: []
    property bool hasTags: false

    signal viewRequested()
    signal editRequested()
    signal downloadRequested()
    signal deleteRequested()

    radius: Ui.Theme.radiusLarge
    color: Ui.Theme.surface
    border.width: 1
    border.color: Ui.Theme.border
    clip: true

    Accessible.role: Accessible.Grouping
    Accessible.name: card.title

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Its upper corners are rounded like the card's; the card's border is drawn over it.
        Rectangle {
            objectName: "cover"
            Layout.fillWidth: true
            Layout.preferredHeight: 168
            color: card.kind === "video" && card.coverUrl === "" ? "#1f1f24" : Ui.Theme.menuItemActiveBackground

            // Also without a picture: its corners round the cover's own fill.
            Ui.RoundedPicture {
                objectName: "coverImage"
                anchors.fill: parent
                source: card.coverUrl
                sourceSize.width: 640
                radius: card.radius
                squareBottom: true
                backdrop: Ui.Theme.windowBackground
                accessibleName: card.title
            }
            Column {
                anchors.centerIn: parent
                visible: card.coverUrl === ""
                spacing: 6

                Ui.Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: card.kind === "video" || card.kind === "audio"
                    name: card.kind === "video" ? "video-camera" : "music"
                    size: 32
                    color: card.kind === "video" ? "#8a8a93" : Ui.Theme.textSecondary
                }
                Text {
                    objectName: "noCoverText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: card.kind !== "video" && card.kind !== "audio"
                    text: LibraryLabels.noCover
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: 14
            spacing: 6

            Text {
                objectName: "titleText"
                Layout.fillWidth: true
                text: card.title
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    objectName: "sourceText"
                    Layout.fillWidth: true
                    text: card.sourceText
                    elide: Text.ElideRight
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
                Ui.Tag {
                    objectName: "kindTag"
                    kind: "info"
                    text: card.kindLabel
                }
            }
            Text {
                objectName: "descriptionText"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.ceil(fontInfo.pixelSize * 1.4) * 3
                text: card.description
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight
                lineHeight: 1.4
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
            Row {
                objectName: "tagsRow"
                Layout.fillWidth: true
                Layout.preferredHeight: 24
                spacing: 6
                clip: true

                Repeater {
                    model: card.tagsPreview
                    delegate: Ui.Tag {
                        required property string modelData
                        text: modelData
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: !card.hasTags
                    text: "无标签"
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                }
            }
            Item { Layout.fillHeight: true }
            RowLayout {
                Layout.fillWidth: true
                spacing: 6

                Ui.Button {
                    objectName: "viewButton"
                    size: "small"
                    text: "查看"
                    accessibleName: LibraryLabels.viewPrefix + card.title
                    onClicked: card.viewRequested()
                }
                Ui.Button {
                    objectName: "editButton"
                    size: "small"
                    visible: card.kind !== "text"
                    text: "编辑"
                    accessibleName: "编辑 " + card.title
                    onClicked: card.editRequested()
                }
                Ui.Button {
                    objectName: "downloadButton"
                    size: "small"
                    visible: card.kind !== "text"
                    text: "下载"
                    accessibleName: "下载 " + card.title
                    onClicked: card.downloadRequested()
                }
                Item { Layout.fillWidth: true }
                Ui.Button {
                    objectName: "deleteButton"
                    size: "small"
                    kind: "text"
                    text: LibraryLabels.remove
                    accessibleName: "删除 " + card.title
                    onClicked: card.deleteRequested()
                }
            }
        }
    }

    // The border over the cover's rounded corners.
    Rectangle {
        anchors.fill: parent
        radius: card.radius
        color: "transparent"
        border.width: card.border.width
        border.color: card.border.color
    }
}
