import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Yunque.Ui

// Every control of the kit in all its kinds and states, in the current theme; the switch at the
// top flips between dark and light. Reached at /dev/ui in debug builds.
Rectangle {
    id: gallery

    readonly property var modelOptions: [
        { value: "image", label: "图片" },
        { value: "video", label: "视频" },
        { value: "prompt", label: "提示词" }
    ]
    readonly property var ratioOptions: [
        { value: "1:1", label: "1:1 方形" },
        { value: "4:3", label: "4:3 横幅" },
        { value: "3:4", label: "3:4 竖幅" },
        { value: "16:9", label: "16:9 宽屏" },
        { value: "9:16", label: "9:16 手机竖屏" }
    ]
    readonly property var iconNames: ["expand-arrows", "picture-plus", "video-camera", "text-document",
        "stacked-pictures", "headset", "menu", "close", "house", "sun", "moon", "check", "info",
        "warning", "error", "search", "plus", "chevron-down", "chevron-up", "chevron-left",
        "chevron-right", "trash", "edit", "upload", "download"]

    implicitWidth: 1120
    implicitHeight: page.implicitHeight + 64
    color: Theme.windowBackground

    Behavior on color { ColorAnimation { duration: Theme.animationDuration } }

    component Section: Column {
        property string title: ""
        default property alias content: body.data

        width: page.width // qmllint disable unqualified
        spacing: 12

        Text {
            text: parent.title // qmllint disable type
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: Theme.fontSizeLarge
            font.weight: Font.DemiBold
        }
        Rectangle {
            width: parent.width
            height: body.implicitHeight + 40
            radius: Theme.radiusLarge
            color: Theme.surface
            border.width: 1
            border.color: Theme.border

            Flow {
                id: body
                x: 20
                y: 20
                width: parent.width - 40
                spacing: 12
            }
        }
    }

    component Caption: Text {
        color: Theme.textTertiary
        font.family: Theme.fontFamily
        font.pixelSize: Theme.fontSizeSmall
    }

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width
        contentHeight: page.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: ScrollBar {}

        Column {
            id: page
            x: 32
            y: 32
            width: flick.width - 64
            spacing: 28

            RowLayout {
                width: parent.width

                Column {
                    Layout.fillWidth: true
                    spacing: 4

                    Text {
                        text: "云雀工坊 · 界面组件"
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSizeHeading + 4
                        font.weight: Font.Bold
                    }
                    Text {
                        text: "所有控件的各种类型与状态，用于检查深色与浅色两套主题。"
                        color: Theme.textSecondary
                        font.family: Theme.fontFamily
                        font.pixelSize: Theme.fontSize
                    }
                }
                Icon {
                    name: Theme.dark ? "moon" : "sun"
                    size: 18
                    color: Theme.textSecondary
                }
                Switch {
                    objectName: "themeSwitch"
                    text: "深色模式"
                    checked: Theme.dark
                    onToggled: Theme.mode = checked ? "dark" : "light"
                }
            }

            Section {
                title: "按钮"

                Button { kind: "primary"; text: "生成图片"; iconName: "picture-plus" }
                Button { kind: "default"; text: "默认按钮" }
                Button { kind: "danger"; text: "删除"; iconName: "trash" }
                Button { kind: "text"; text: "文字按钮" }
                Button { kind: "primary"; text: "生成中"; loading: true }
                Button { kind: "primary"; text: "不可用"; enabled: false }
                Button { kind: "default"; text: "不可用"; enabled: false }
                Row {
                    spacing: 12
                    Button { anchors.verticalCenter: parent.verticalCenter; kind: "primary"; size: "small"; text: "小号" }
                    Button { anchors.verticalCenter: parent.verticalCenter; kind: "primary"; size: "middle"; text: "中号" }
                    Button { anchors.verticalCenter: parent.verticalCenter; kind: "primary"; size: "large"; text: "大号" }
                }
                Button { kind: "default"; size: "large"; text: "上传素材"; iconName: "upload" }
                Button { kind: "default"; text: "带提示"; toolTip: "悬停时显示的提示" }
            }

            Section {
                title: "图标按钮与图标"

                IconButton { iconName: "menu"; toolTip: "菜单" }
                IconButton { iconName: "search"; toolTip: "搜索"; kind: "default" }
                IconButton { iconName: "plus"; toolTip: "新建"; kind: "primary" }
                IconButton { iconName: "edit"; toolTip: "编辑"; size: "small" }
                IconButton { iconName: "download"; toolTip: "下载"; size: "large"; kind: "default" }
                IconButton { iconName: "trash"; toolTip: "删除（不可用）"; enabled: false }

                Item { width: parent.width; height: 1 }

                Repeater {
                    model: gallery.iconNames

                    Column {
                        required property string modelData
                        width: 84
                        spacing: 6

                        Icon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: parent.modelData
                            size: 24
                            color: Theme.text
                        }
                        Caption {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            text: parent.modelData
                        }
                    }
                }
            }

            Section {
                title: "输入"

                TextField { width: 260; label: "作品名称"; placeholderText: "请输入作品名称" }
                TextField { width: 260; label: "搜索"; iconName: "search"; clearable: true; text: "山水画" }
                TextField { width: 260; label: "邮箱"; text: "user@"; errorText: "邮箱格式不正确" }
                TextField { width: 260; label: "不可编辑"; text: "已锁定"; enabled: false }
                TextArea {
                    objectName: "promptArea"
                    width: 400
                    label: "提示词"
                    placeholderText: "描述你想要的画面，例如：清晨的江南水乡，薄雾，水墨风格"
                }
                TextArea {
                    width: 400
                    label: "反向提示词"
                    maxHeight: 96
                    text: "模糊，低清晰度，\n变形，多余的手指，\n水印，文字，\n过曝，噪点"
                }
                NumberField { objectName: "countField"; width: 160; label: "生成数量"; from: 1; to: 8; value: 4 }
                NumberField { width: 160; label: "引导系数"; from: 0; to: 20; decimals: 1; stepSize: 0.5; value: 7.5 }
                NumberField { width: 160; label: "时长"; from: 1; to: 60; value: 5; suffix: "秒" }
            }

            Section {
                title: "开关、滑块与选择"

                Column {
                    spacing: 12
                    Switch { text: "自动保存"; checked: true }
                    Switch { text: "高清修复" }
                    Switch { text: "不可用"; enabled: false; checked: true }
                    CheckBox { text: "记住选择"; checked: true }
                    CheckBox { text: "未选中" }
                }
                Column {
                    spacing: 12
                    Slider { width: 260; accessibleName: "强度"; from: 0; to: 100; value: 60; showValue: true; suffix: "%" }
                    Slider { width: 260; accessibleName: "采样步数"; from: 10; to: 50; value: 30 }
                    Slider { width: 260; accessibleName: "不可用"; value: 40; to: 100; enabled: false }
                }
                Column {
                    spacing: 12
                    SegmentedChoice {
                        objectName: "typeChoice"
                        accessibleName: "生成类型"
                        model: gallery.modelOptions
                        currentValue: "image"
                    }
                    SegmentedChoice {
                        accessibleName: "不可用的生成类型"
                        model: gallery.modelOptions
                        currentValue: "video"
                        enabled: false
                    }
                }
                Column {
                    spacing: 12
                    Select {
                        objectName: "ratioSelect"
                        width: 220
                        accessibleName: "画面比例"
                        model: gallery.ratioOptions
                        currentValue: "16:9"
                    }
                    Select {
                        width: 220
                        accessibleName: "风格"
                        placeholderText: "请选择风格"
                        model: gallery.ratioOptions
                    }
                }
            }

            Section {
                title: "标签与提示"

                Tag { text: "默认" }
                Tag { kind: "success"; text: "已完成"; iconName: "check" }
                Tag { kind: "warning"; text: "排队中" }
                Tag { kind: "danger"; text: "失败"; iconName: "error" }
                Tag { kind: "info"; text: "草稿" }
                Tag { text: "可移除"; closable: true }
                Tag { text: "可选中"; checkable: true }
                Tag { text: "已选中"; checkable: true; checked: true }

                Item { width: 40; height: 24 }

                Button {
                    kind: "default"
                    size: "small"
                    text: "常显提示"

                    ToolTip {
                        objectName: "demoToolTip"
                        text: "这是一个提示"
                        visible: true
                        delay: 0
                    }
                }

                Row {
                    spacing: 8
                    Spinner { anchors.verticalCenter: parent.verticalCenter; size: 16 }
                    Spinner { anchors.verticalCenter: parent.verticalCenter; size: 24 }
                    Caption { anchors.verticalCenter: parent.verticalCenter; text: UiLabels.loading }
                }
            }

            Section {
                title: "空状态"

                EmptyState {
                    width: 360
                    iconName: "stacked-pictures"
                    title: "还没有素材"
                    description: "上传图片或视频后，它们会出现在这里。"

                    Button { kind: "primary"; text: "上传素材"; iconName: "upload" }
                }
                EmptyState {
                    width: 360
                    iconName: "search"
                    title: "没有找到结果"
                    description: "换个关键词试试。"
                }
            }

            Section {
                title: "弹窗、抽屉与通知"

                Button { text: "打开对话框"; onClicked: dialog.open() }
                Button { text: "确认对话框"; onClicked: confirmDialog.open() }
                Button { kind: "danger"; text: "危险确认"; onClicked: dangerConfirm.open() }
                Button { text: "左侧抽屉"; iconName: "chevron-right"; onClicked: leftDrawer.open() }
                Button { text: "右侧抽屉"; iconName: "chevron-left"; onClicked: rightDrawer.open() }

                Item { width: parent.width; height: 1 }

                Button { text: "成功通知"; onClicked: Toast.success("作品已保存") }
                Button { text: "错误通知"; onClicked: Toast.error("网络连接失败，请稍后重试") }
                Button { text: "警告通知"; onClicked: Toast.warning("剩余额度不足 10 次") }
                Button { text: "信息通知"; onClicked: Toast.info("新版本已准备好，重启后生效") }
            }
        }
    }

    Dialog {
        id: dialog
        objectName: "dialog"
        title: "重命名作品"

        TextField {
            width: dialog.availableWidth
            label: "名称"
            text: "江南水乡"
            clearable: true
        }

        buttons: [
            Button { text: UiLabels.cancel; onClicked: dialog.reject() },
            Button { kind: "primary"; text: "保存"; onClicked: dialog.accept() }
        ]
    }

    ConfirmDialog {
        id: confirmDialog
        objectName: "confirmDialog"
        title: "发布作品"
        text: "发布后，其他人可以在作品广场看到这张图片。"
        confirmText: "发布"
        onAccepted: Toast.success("已发布")
    }

    ConfirmDialog {
        id: dangerConfirm
        objectName: "dangerConfirm"
        title: "删除作品"
        text: "删除后无法恢复，确定要删除这 3 张图片吗？"
        confirmText: "删除"
        danger: true
        onAccepted: Toast.success("已删除")
    }

    Drawer {
        id: leftDrawer
        objectName: "leftDrawer"
        edge: Qt.LeftEdge
        width: 300
        title: "导航"

        Column {
            width: parent.width
            spacing: 4

            Repeater {
                model: [
                    { icon: "house", label: "首页" },
                    { icon: "expand-arrows", label: "画布" },
                    { icon: "picture-plus", label: "图片生成" },
                    { icon: "video-camera", label: "视频生成" },
                    { icon: "text-document", label: "提示词" },
                    { icon: "stacked-pictures", label: "素材" },
                    { icon: "headset", label: "客服" }
                ]

                Button {
                    required property var modelData
                    width: parent.width
                    kind: "text"
                    contentAlignment: Qt.AlignLeft
                    iconName: modelData.icon
                    text: modelData.label
                }
            }
        }
    }

    Drawer {
        id: rightDrawer
        objectName: "rightDrawer"
        edge: Qt.RightEdge
        width: 380
        title: "生成设置"

        Column {
            width: parent.width
            spacing: 16

            Select { width: parent.width; accessibleName: "画面比例"; model: gallery.ratioOptions; currentValue: "1:1" }
            NumberField { width: parent.width; label: "生成数量"; from: 1; to: 8; value: 2 }
            Switch { text: "高清修复" }
        }
    }

    ToastHost {}
}
