import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App

// "发现新版本": the version, the release notes, the download's progress and the one action
// ("立即更新", then "立即重启"). While downloading it cannot be closed. Opens and closes with
// the controller's dialogOpen; closing keeps the update and the progress.
Ui.Dialog {
    id: dialog
    objectName: "updateDialog"

    required property UpdateController controller
    // The row's dialog also shows the running version.
    property bool showCurrentVersion: false
    readonly property bool downloading: controller.phase === "downloading"
    readonly property bool done: controller.phase === "done"

    title: "发现新版本"
    preferredWidth: 460
    showCloseButton: !downloading
    closePolicy: downloading ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape

    Component.onCompleted: if (controller.dialogOpen) open()
    onClosed: controller.closeDialog()

    Connections {
        target: dialog.controller
        function onDialogOpenChanged() {
            if (dialog.controller.dialogOpen)
                dialog.open()
            else
                dialog.close()
        }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 12
        Accessible.role: Accessible.Dialog
        Accessible.name: dialog.title
        Accessible.description: "新版本 v" + dialog.controller.version
                                + (dialog.done ? "，下载完成，重启应用后生效。" : "")

        Row {
            spacing: 8

            Text {
                id: versionText
                objectName: "updateDialogVersion"
                text: "新版本 <b>v" + dialog.controller.version + "</b>"
                textFormat: Text.StyledText
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Text {
                anchors.baseline: versionText.baseline
                visible: dialog.showCurrentVersion
                text: "当前 v" + dialog.controller.currentVersion
                color: Ui.Theme.textTertiary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }

        Rectangle {
            Layout.fillWidth: true
            visible: dialog.controller.notes !== ""
            // 12 rem at most; the notes scroll beyond.
            implicitHeight: Math.min(notesText.contentHeight + 20, 12 * 16)
            radius: Ui.Theme.radius
            color: "transparent"
            border.width: 1
            border.color: Ui.Theme.border

            Flickable {
                id: notesView
                anchors.fill: parent
                anchors.margins: 10
                contentHeight: notesText.contentHeight
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                T.ScrollBar.vertical: Ui.ScrollBar {
                    visible: notesView.contentHeight > notesView.height + 1
                }

                Text {
                    id: notesText
                    objectName: "updateDialogNotes"
                    width: notesView.width
                    text: dialog.controller.notes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall + 1
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            visible: dialog.downloading || dialog.done
            spacing: 10
            Accessible.role: Accessible.ProgressBar
            Accessible.name: "下载进度 " + dialog.controller.percent + "%"

            Rectangle {
                objectName: "updateProgressBar"
                Layout.fillWidth: true
                implicitHeight: 8
                radius: 4
                color: Ui.Theme.track

                Rectangle {
                    width: parent.width * dialog.controller.percent / 100
                    height: parent.height
                    radius: parent.radius
                    color: dialog.done ? Ui.Theme.success : Ui.Theme.primary

                    Behavior on width { NumberAnimation { duration: 120 } }
                }
            }
            Text {
                objectName: "updateProgressText"
                text: dialog.controller.percent + "%"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
        }

        Text {
            objectName: "updateDoneText"
            visible: dialog.done
            text: "下载完成，重启应用后生效。"
            color: Ui.Theme.success
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
    }

    buttons: [
        Ui.Button {
            objectName: "updateRestartButton"
            visible: dialog.done
            kind: "primary"
            text: "立即重启"
            onClicked: dialog.controller.restart()
        },
        Ui.Button {
            objectName: "updateDownloadButton"
            visible: !dialog.done
            kind: "primary"
            iconName: "download"
            loading: dialog.downloading
            text: dialog.downloading ? "下载中…" : "立即更新"
            accessibleName: text
            onClicked: dialog.controller.download()
        }
    ]
}
