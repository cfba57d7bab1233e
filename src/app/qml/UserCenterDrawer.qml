pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The user centre: avatar and nickname, user number, points with "⚡ 充值", starting with the
// system, the update row's place, WeChat linking, the account log and "退出登录". Opens from the
// right, 360 wide, without a title bar.
Ui.Drawer {
    id: drawer

    required property UserCenter center
    // The update row ("检查更新") goes here.
    property alias updateRow: updateRowSlot.data
    property bool editingNickname: false

    parent: Overlay.overlay
    title: ""
    accessibleName: AppLabels.userCenter
    width: 360

    onOpened: center.opened()
    onClosed: editingNickname = false

    function startEditing() {
        nicknameField.text = center.nickname
        editingNickname = true
        nicknameField.input.forceActiveFocus()
        nicknameField.input.selectAll()
    }
    function saveNickname() {
        center.saveNickname(nicknameField.text)
    }
    function stopEditing() {
        // The field goes away: keys return to the pencil button, so Escape closes the drawer.
        if (nicknameField.input.activeFocus)
            editNicknameButton.forceActiveFocus()
        editingNickname = false
        nicknameField.text = ""
    }
    function chooseAvatar() {
        if (center.uploadingAvatar)
            return
        const reply = HostServices.openDialog({ filters: [{ name: "图片", extensions: ["png", "jpg", "jpeg", "webp", "gif", "bmp"] }] })
        reply.finished.connect(result => {
            if (result)
                center.uploadAvatar(result)
        })
    }

    Connections {
        target: drawer.center
        function onNicknameSaved() {
            drawer.stopEditing()
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: Ui.ScrollBar {}

        ColumnLayout {
            id: column
            width: parent.width
            spacing: 12

            // Header band.
            RowLayout {
                Layout.fillWidth: true
                Layout.rightMargin: 28
                spacing: 14

                AbstractButton {
                    id: avatarButton
                    objectName: "avatarButton"
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 64
                    implicitHeight: 64
                    hoverEnabled: true
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: "更换头像"
                    onClicked: drawer.chooseAvatar()
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()

                    contentItem: Item {
                        UserAvatar {
                            anchors.fill: parent
                            size: 64
                            source: drawer.center.avatarUrl
                        }
                        Rectangle {
                            anchors.fill: parent
                            radius: width / 2
                            color: "#80000000"
                            visible: avatarButton.hovered || drawer.center.uploadingAvatar

                            Ui.Icon {
                                anchors.centerIn: parent
                                visible: !drawer.center.uploadingAvatar
                                name: "edit"
                                size: 20
                                color: "#ffffff"
                            }
                            Ui.Spinner {
                                objectName: "avatarSpinner"
                                anchors.centerIn: parent
                                visible: drawer.center.uploadingAvatar
                                running: visible
                                size: 22
                                color: "#ffffff"
                                accessibleName: "头像上传中"
                            }
                        }
                    }
                    background: null

                    Ui.FocusRing {
                        target: avatarButton
                        visible: avatarButton.visualFocus
                        radius_: 32
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 4

                    RowLayout {
                        visible: !drawer.editingNickname
                        Layout.fillWidth: true
                        spacing: 4

                        Text {
                            objectName: "drawerDisplayName"
                            Layout.maximumWidth: 180
                            elide: Text.ElideRight
                            text: drawer.center.displayName
                            color: Ui.Theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSizeLarge
                            font.weight: Font.DemiBold
                        }
                        Ui.IconButton {
                            id: editNicknameButton
                            objectName: "editNicknameButton"
                            size: "small"
                            iconName: "edit"
                            iconColor: Ui.Theme.textSecondary
                            toolTip: "编辑昵称"
                            onClicked: drawer.startEditing()
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }

                    RowLayout {
                        visible: drawer.editingNickname
                        Layout.fillWidth: true
                        spacing: 2

                        Ui.TextField {
                            id: nicknameField
                            objectName: "nicknameField"
                            Layout.fillWidth: true
                            maximumLength: 32
                            accessibleName: "昵称"
                            placeholderText: "输入昵称"
                            onAccepted: drawer.saveNickname()
                            Keys.onEscapePressed: event => {
                                drawer.stopEditing()
                                event.accepted = true
                            }
                        }
                        Item {
                            implicitWidth: 28
                            implicitHeight: 28

                            Ui.IconButton {
                                objectName: "saveNicknameButton"
                                anchors.fill: parent
                                visible: !drawer.center.savingNickname
                                size: "small"
                                iconName: "check"
                                iconColor: Ui.Theme.success
                                toolTip: "保存昵称"
                                onClicked: drawer.saveNickname()
                            }
                            Ui.Spinner {
                                anchors.centerIn: parent
                                visible: drawer.center.savingNickname
                                running: visible
                                accessibleName: "正在保存昵称"
                            }
                        }
                        Ui.IconButton {
                            objectName: "cancelNicknameButton"
                            size: "small"
                            iconName: "close"
                            iconColor: Ui.Theme.textSecondary
                            toolTip: "取消"
                            onClicked: drawer.stopEditing()
                        }
                    }

                    Text {
                        objectName: "drawerHandle"
                        visible: drawer.center.handle !== ""
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: "@" + drawer.center.handle
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }

                    RowLayout {
                        visible: drawer.center.userNo !== ""
                        spacing: 2

                        Text {
                            objectName: "drawerUid"
                            text: "UID: " + drawer.center.userNo
                            color: Ui.Theme.textSecondary
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSizeSmall
                        }
                        Ui.IconButton {
                            objectName: "copyUidButton"
                            size: "small"
                            iconSize: 14
                            iconName: "copy"
                            iconColor: Ui.Theme.textSecondary
                            toolTip: "复制 UID"
                            onClicked: drawer.center.copyUid()
                        }
                    }

                    Ui.Tag {
                        objectName: "drawerLevelTag"
                        visible: drawer.center.levelName !== ""
                        toneColor: "#d97706"
                        text: "👑 " + drawer.center.levelName
                    }
                }
            }

            // Points card.
            Rectangle {
                objectName: "pointsCard"
                Layout.fillWidth: true
                implicitHeight: 96
                radius: Ui.Theme.radiusLarge
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#f59e0b" }
                    GradientStop { position: 1; color: "#f97316" }
                }

                Column {
                    anchors.left: parent.left
                    anchors.leftMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4

                    Row {
                        spacing: 4
                        Ui.Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "zap"
                            size: 14
                            color: "#ffffff"
                        }
                        Text {
                            text: AppLabels.points
                            color: "#fffbeb"
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSizeSmall
                        }
                    }
                    Text {
                        objectName: "balanceText"
                        text: drawer.center.balanceText
                        color: "#ffffff"
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: 28
                        font.weight: Font.Bold
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "积分 " + text
                    }
                }

                Button {
                    id: rechargeButton
                    objectName: "rechargeButton"
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "⚡ 充值"
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: "充值"
                    onClicked: {
                        EventBus.raise("open-wechat-recharge")
                        drawer.close()
                    }
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    padding: 0
                    implicitWidth: 76
                    implicitHeight: 32
                    contentItem: Text {
                        text: rechargeButton.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: "#c2410c"
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                        font.weight: Font.DemiBold
                    }
                    background: Rectangle {
                        radius: height / 2
                        color: rechargeButton.hovered ? "#fff7ed" : "#ffffff"
                    }

                    Ui.FocusRing {
                        target: rechargeButton
                        visible: rechargeButton.visualFocus
                        radius_: 16
                    }
                }
            }

            // Starting with the system.
            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: HostServices.isDesktopHost
                implicitHeight: 40

                Text {
                    Layout.fillWidth: true
                    text: "开机启动"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
                Ui.Switch {
                    id: autostartSwitch
                    objectName: "autostartSwitch"
                    accessibleName: "开机启动"
                    Component.onCompleted: checked = HostServices.isAutostartEnabled()
                    onToggled: {
                        const wanted = checked
                        enabled = false
                        const failure = wanted ? HostServices.enableAutostart() : HostServices.disableAutostart()
                        enabled = true
                        if (failure !== "") {
                            checked = !wanted
                            Ui.Toast.error(failure || "操作失败")
                        } else {
                            Ui.Toast.success(wanted ? "已开启开机启动" : "已关闭开机启动")
                        }
                    }
                }
            }

            // Filled by the update feature.
            ColumnLayout {
                id: updateRowSlot
                objectName: "updateRowSlot"
                Layout.fillWidth: true
                spacing: 0

                UpdateRow {}
            }

            DrawerRow {
                objectName: "wechatLinkRow"
                text: AppLabels.linkWechat
                onClicked: linkDialog.open()
            }

            DrawerRow {
                objectName: "accountLogRow"
                text: AppLabels.recentLog
                onClicked: {
                    drawer.center.log.reload()
                    logDialog.open()
                }
            }

            Ui.Button {
                objectName: "logoutButton"
                Layout.fillWidth: true
                Layout.topMargin: 8
                kind: "danger"
                iconName: "log-out"
                text: "退出登录"
                onClicked: {
                    drawer.close()
                    AuthStore.logout()
                }
            }
        }
    }

    component DrawerRow: AbstractButton {
        id: row

        Layout.fillWidth: true
        implicitHeight: 40
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()

        background: Rectangle {
            radius: Ui.Theme.radius
            color: row.hovered ? Ui.Theme.optionHoverBackground : "transparent"
        }
        contentItem: RowLayout {
            Text {
                Layout.fillWidth: true
                Layout.leftMargin: 0
                text: row.text
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Ui.Icon {
                name: "chevron-right"
                size: 16
                color: Ui.Theme.textTertiary
            }
        }

        Ui.FocusRing {
            target: row
            visible: row.visualFocus
        }
    }

    WechatLinkDialog {
        id: linkDialog
        objectName: "wechatLinkDialog"
    }

    AccountLogDialog {
        id: logDialog
        objectName: "accountLogDialog"
        model: drawer.center.log
    }
}
