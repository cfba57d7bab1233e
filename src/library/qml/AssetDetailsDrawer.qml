pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// "素材详情": the cover (click to zoom) or the text, the title, kind and tags, the content
// (text, a player, or the picture's facts), the note and one action.
Ui.Drawer {
    id: drawer

    // The asset as AssetListController.details gives it.
    property var details: ({})
    readonly property string kind: details.kind || ""

    signal copyRequested(string id)
    signal downloadRequested(string id)

    title: "素材详情"
    width: Math.min(520, parent ? parent.width : 520)
    // The asset was deleted meanwhile.
    onDetailsChanged: {
        if (opened && !details.id)
            close()
    }
    onClosed: player.stop()

    component SectionTitle: Text {
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        font.weight: Font.DemiBold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Line: Text {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Ui.Theme.textSecondary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
    }

    Flickable {
        id: flick
        anchors.fill: parent
        anchors.topMargin: 20
        contentWidth: width
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: Ui.ScrollBar {}

        ColumnLayout {
            id: column
            width: flick.width
            spacing: 14

            Rectangle {
                objectName: "detailsCover"
                Layout.fillWidth: true
                Layout.preferredHeight: drawer.details.coverUrl ? 260 : drawer.kind === "text" ? Math.max(120, coverText.implicitHeight + 32) : 120
                radius: Ui.Theme.radius
                color: Ui.Theme.menuItemActiveBackground
                clip: true

                Image {
                    id: coverImage
                    objectName: "detailsCoverImage"
                    anchors.fill: parent
                    visible: !!drawer.details.coverUrl
                    source: drawer.details.coverUrl || ""
                    fillMode: Image.PreserveAspectFit
                    asynchronous: true
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "封面，点击放大"
                }
                MouseArea {
                    objectName: "zoomCoverArea"
                    anchors.fill: parent
                    visible: coverImage.visible
                    cursorShape: Qt.PointingHandCursor
                    onClicked: preview.open()
                }
                Ui.IconButton {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: 8
                    visible: coverImage.visible
                    kind: "default"
                    size: "small"
                    iconName: "search"
                    toolTip: "放大查看"
                    onClicked: preview.open()
                }
                Text {
                    id: coverText
                    objectName: "detailsCoverText"
                    anchors.fill: parent
                    anchors.margins: 16
                    visible: !coverImage.visible
                    text: drawer.kind === "text" ? (drawer.details.content || "") : LibraryLabels.noCover
                    horizontalAlignment: drawer.kind === "text" ? Text.AlignLeft : Text.AlignHCenter
                    verticalAlignment: drawer.kind === "text" ? Text.AlignTop : Text.AlignVCenter
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    color: drawer.kind === "text" ? Ui.Theme.text : Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }

            Text {
                objectName: "detailsTitle"
                Layout.fillWidth: true
                text: drawer.details.title || ""
                wrapMode: Text.Wrap
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }

            Flow {
                Layout.fillWidth: true
                spacing: 6

                Ui.Tag {
                    objectName: "detailsKindTag"
                    kind: "info"
                    text: drawer.details.kindLabel || ""
                }
                Repeater {
                    model: drawer.details.tags || []
                    delegate: Ui.Tag {
                        required property string modelData
                        text: modelData
                    }
                }
            }

            SectionTitle { text: "内容" }

            Text {
                objectName: "detailsContent"
                Layout.fillWidth: true
                visible: drawer.kind === "text"
                text: drawer.details.content || ""
                wrapMode: Text.Wrap
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            MediaPreview {
                id: player
                objectName: "detailsPlayer"
                Layout.fillWidth: true
                visible: drawer.kind === "video" || drawer.kind === "audio"
                source: visible ? drawer.details.mediaUrl || "" : ""
                video: drawer.kind === "video"
            }
            Repeater {
                model: drawer.details.infoLines || []
                delegate: Line {
                    required property string modelData
                    text: modelData
                }
            }

            SectionTitle {
                visible: !!drawer.details.note
                text: LibraryLabels.note
            }
            Line {
                objectName: "detailsNote"
                visible: !!drawer.details.note
                text: drawer.details.note || ""
            }

            Ui.Button {
                objectName: "detailsActionButton"
                Layout.topMargin: 6
                kind: "primary"
                iconName: drawer.kind === "text" ? "" : "download"
                text: drawer.details.actionText || ""
                onClicked: drawer.kind === "text" ? drawer.copyRequested(drawer.details.id)
                                                  : drawer.downloadRequested(drawer.details.id)
            }
        }
    }

    ImagePreviewDialog {
        id: preview
        objectName: "imagePreviewDialog"
        source: drawer.details.coverUrl || ""
    }
}
