pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Generation

// The settings dialog "配置与用户偏好", mounted once by the signed-in layout and opened through
// ConfigStore.openConfigDialog(): the three default models and, in the desktop program, the
// folder that saved works go to.
Ui.Dialog {
    id: dialog
    objectName: "settingsDialog"

    readonly property string savePath: ConfigStore.desktopSavePath

    function chooseFolder() {
        const reply = HostServices.openDialog({ directory: true })
        reply.finished.connect(path => {
            if (path)
                ConfigStore.updateConfig("desktopSavePath", path)
        })
    }

    title: "配置与用户偏好"
    subtitle: "模型选择"
    preferredWidth: 980

    Component.onCompleted: if (ConfigStore.isConfigOpen) open()
    onClosed: ConfigStore.setConfigDialogOpen(false)

    Connections {
        target: EventBus

        function onRaised(name: string, payload: var) {
            if (name === "open-config-dialog")
                ConfigStore.openConfigDialog(payload === true)
        }
    }

    Connections {
        target: ConfigStore

        function onDialogChanged() {
            if (ConfigStore.isConfigOpen && !dialog.visible)
                dialog.open()
            else if (!ConfigStore.isConfigOpen && dialog.visible)
                dialog.close()
        }
    }

    buttons: [
        Ui.Button {
            objectName: "settingsDoneButton"
            kind: "primary"
            text: "完成"
            onClicked: ConfigStore.completeConfigDialog()
        }
    ]

    Flickable {
        id: body

        width: dialog.availableWidth
        implicitHeight: Math.min(column.implicitHeight, (dialog.parent ? dialog.parent.height : 900) * 0.72)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: Ui.ScrollBar {}

        Column {
            id: column

            width: body.width
            spacing: 16

            SettingsSection {
                width: parent.width
                heading: "默认模型"
                description: "从平台提供的模型列表中选择各类型默认模型，生成时使用。"

                RowLayout {
                    width: parent.width
                    spacing: 16

                    Repeater {
                        model: [
                            { label: "默认生图模型", field: "imageModel", capability: "image" },
                            { label: "默认视频模型", field: "videoModel", capability: "video" },
                            { label: "默认文本模型", field: "textModel", capability: "text" }
                        ]

                        delegate: Column {
                            id: pickerColumn

                            required property var modelData

                            Layout.fillWidth: true
                            Layout.preferredWidth: 1
                            spacing: 6

                            Text {
                                text: pickerColumn.modelData.label
                                color: Ui.Theme.text
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSize
                                font.weight: Font.Medium
                            }
                            ModelPicker {
                                objectName: "picker-" + pickerColumn.modelData.field
                                width: parent.width
                                fullWidth: true
                                accessibleName: pickerColumn.modelData.label
                                capability: pickerColumn.modelData.capability
                                value: ConfigStore.config[pickerColumn.modelData.field] ?? ""
                                onChange: reference => ConfigStore.updateConfig(pickerColumn.modelData.field, reference)
                            }
                        }
                    }
                }
            }

            SettingsSection {
                objectName: "savePathSection"
                visible: HostServices.isDesktopHost
                width: parent.width
                heading: "桌面版保存路径"
                description: "设置后，保存生成作品时将自动存入该文件夹，不再弹出另存对话框。留空则每次弹窗选择。"

                RowLayout {
                    width: parent.width
                    spacing: 8

                    Text {
                        objectName: "savePathText"
                        Layout.fillWidth: true
                        text: dialog.savePath || "（未设置，每次另存时弹窗选择）"
                        color: dialog.savePath ? Ui.Theme.text : Ui.Theme.textTertiary
                        elide: Text.ElideMiddle
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                    Ui.Button {
                        text: "选择文件夹"
                        onClicked: dialog.chooseFolder()
                    }
                    Ui.Button {
                        objectName: "clearSavePathButton"
                        visible: dialog.savePath !== ""
                        text: "清除"
                        onClicked: ConfigStore.updateConfig("desktopSavePath", "")
                    }
                }
            }
        }
    }
}
