pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The payment dialog "会员开通 · 积分充值", mounted once by the signed-in layout and opened by the
// window event "open-wechat-recharge": membership levels and recharge packages, then the WeChat
// Pay QR code of the order until it is paid.
Ui.Dialog {
    id: dialog
    objectName: "paymentDialog"

    readonly property alias controller: payment

    title: payment.title
    preferredWidth: 560

    onOpened: payment.open()
    onClosed: {
        payment.close()
        customField.text = ""
    }

    PaymentController {
        id: payment
        onCloseRequested: dialog.close()
        onCannotBuy: message => {
            cannotBuyDialog.message = message
            cannotBuyDialog.open()
        }
    }

    Connections {
        target: EventBus
        function onRaised(name) {
            if (name === "open-wechat-recharge" && !dialog.visible)
                dialog.open()
        }
    }

    Item {
        width: dialog.availableWidth
        implicitHeight: payment.state === PaymentController.Loading ? 220
                        : payment.state === PaymentController.Choosing
                          ? Math.min(choosing.implicitHeight, (dialog.parent ? dialog.parent.height : 900) * 0.72 - payButton.height) + payButton.height + 20
                          : paying.implicitHeight

        Ui.Spinner {
            objectName: "paymentLoading"
            anchors.centerIn: parent
            visible: payment.state === PaymentController.Loading
            running: visible
            size: 28
        }

        Flickable {
            id: choosingView
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: payButton.top
            anchors.bottomMargin: 12
            visible: payment.state === PaymentController.Choosing
            contentHeight: choosing.implicitHeight
            // The amount field appears below the cards: bring it into view.
            onContentHeightChanged: if (payment.customChosen) contentY = Math.max(0, contentHeight - height)
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: Ui.ScrollBar {}

            ColumnLayout {
                id: choosing
                width: choosingView.width
                spacing: 12

                // Membership.
                ColumnLayout {
                    objectName: "membershipSection"
                    visible: payment.membershipVisible
                    Layout.fillWidth: true
                    spacing: 10

                    Row {
                        spacing: 8
                        Text {
                            text: "👑 开通会员 · 畅玩无限"
                            color: Ui.Theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSizeLarge
                            font.weight: Font.DemiBold
                        }
                        Text {
                            anchors.baseline: parent.children[0].baseline
                            text: "指定模型不限量生成"
                            color: Ui.Theme.textTertiary
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSizeSmall
                        }
                    }

                    GridLayout {
                        Layout.fillWidth: true
                        columns: 3
                        columnSpacing: 10
                        rowSpacing: 10

                        Repeater {
                            model: payment.membershipOptions

                            OptionCard {}
                        }
                    }
                }

                // Recharge.
                Text {
                    Layout.topMargin: payment.membershipVisible ? 6 : 0
                    text: "💎 积分充值"
                    color: Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeLarge
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "rechargeClosed"
                    visible: !payment.rechargeOpen
                    text: "充值暂未开放"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }

                GridLayout {
                    visible: payment.rechargeOpen
                    Layout.fillWidth: true
                    columns: 3
                    columnSpacing: 10
                    rowSpacing: 10

                    Repeater {
                        model: payment.packages

                        PackageCard {}
                    }

                    SelectCard {
                        id: customCard
                        objectName: "customAmountCard"
                        selected: payment.customChosen
                        Accessible.name: "自定义金额"
                        onClicked: {
                            payment.chooseCustom()
                            customField.input.forceActiveFocus()
                        }

                        ColumnLayout {
                            anchors.centerIn: parent
                            width: parent.width - 16
                            spacing: 4

                            Text {
                                Layout.alignment: Qt.AlignHCenter
                                text: "自定义金额"
                                color: Ui.Theme.text
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSize
                                font.weight: Font.DemiBold
                            }
                            Text {
                                Layout.fillWidth: true
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.Wrap
                                text: "最低 20 元 · 1元=" + payment.rate + AppLabels.points
                                color: Ui.Theme.textTertiary
                                font.family: Ui.Theme.fontFamily
                                font.pixelSize: Ui.Theme.fontSizeSmall
                            }
                        }
                    }
                }

                ColumnLayout {
                    visible: payment.rechargeOpen && payment.customChosen
                    Layout.fillWidth: true
                    spacing: 6

                    Ui.TextField {
                        id: customField
                        objectName: "customAmountField"
                        Layout.fillWidth: true
                        accessibleName: "充值金额（元）"
                        placeholderText: "输入充值金额（元），最低 20 元"
                        validator: DoubleValidator {
                            bottom: 0
                            top: 10000
                            decimals: 2
                            notation: DoubleValidator.StandardNotation
                        }
                        onTextEdited: payment.customText = text
                        onAccepted: payment.pay()
                    }
                    Text {
                        objectName: "customAmountHint"
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: payment.customHint
                        color: payment.customHintWarns ? Ui.Theme.danger : Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeSmall
                    }
                }

                Text {
                    objectName: "rechargeExplain"
                    visible: payment.rechargeOpen && payment.rechargeExplain !== ""
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: payment.rechargeExplain
                    color: Ui.Theme.textTertiary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeSmall
                    lineHeight: 1.3
                }

            }
        }

        Ui.Button {
            id: payButton
            objectName: "payButton"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            visible: payment.state === PaymentController.Choosing && payment.rechargeOpen
            kind: "primary"
            size: "large"
            text: payment.payButtonText
            loading: payment.submittingRecharge
            enabled: payment.payEnabled && !loading
            onClicked: payment.pay()
        }

        ColumnLayout {
            id: paying
            width: parent.width
            visible: payment.state === PaymentController.Paying || payment.state === PaymentController.Expired
            spacing: 12

            Text {
                objectName: "orderNoText"
                Layout.alignment: Qt.AlignHCenter
                visible: payment.orderNo !== ""
                text: "订单号：" + payment.orderNo
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }

            Rectangle {
                objectName: "payQrSquare"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 240
                implicitHeight: 240
                radius: Ui.Theme.radius
                color: payment.qrError !== "" ? "transparent" : "#ffffff"
                border.width: 1
                border.color: Ui.Theme.border

                Ui.Spinner {
                    anchors.centerIn: parent
                    visible: payment.busy
                    running: visible
                    size: 28
                    color: "#171717"
                }

                ColumnLayout {
                    anchors.centerIn: parent
                    width: parent.width - 32
                    visible: !payment.busy && payment.qrError !== ""
                    spacing: 10

                    Text {
                        objectName: "payQrError"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: payment.qrError
                        color: Ui.Theme.danger
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                    Ui.Button {
                        objectName: "payQrRetryButton"
                        Layout.alignment: Qt.AlignHCenter
                        size: "small"
                        text: AppLabels.refreshQr
                        onClicked: payment.refreshQr()
                    }
                }

                Image {
                    id: qrPicture
                    objectName: "payQrPicture"
                    anchors.fill: parent
                    anchors.margins: 10
                    visible: !payment.busy && payment.qrError === "" && payment.qrUrl !== ""
                    source: payment.qrUrl
                    fillMode: Image.PreserveAspectFit
                    smooth: false
                    cache: false
                    Accessible.role: Accessible.Graphic
                    Accessible.name: "微信支付二维码"
                    onStatusChanged: if (status === Image.Error) payment.qrPictureFailed()
                }

                Rectangle {
                    objectName: "payQrExpired"
                    anchors.fill: parent
                    visible: payment.state === PaymentController.Expired
                    radius: parent.radius
                    color: Qt.rgba(Ui.Theme.surfaceRaised.r, Ui.Theme.surfaceRaised.g, Ui.Theme.surfaceRaised.b, 0.92)

                    Column {
                        anchors.centerIn: parent
                        spacing: 10

                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: AppLabels.qrExpiredLabel
                            color: Ui.Theme.text
                            font.family: Ui.Theme.fontFamily
                            font.pixelSize: Ui.Theme.fontSize
                            font.weight: Font.Medium
                        }
                        Ui.Button {
                            objectName: "payQrRefreshButton"
                            anchors.horizontalCenter: parent.horizontalCenter
                            size: "small"
                            kind: "primary"
                            text: AppLabels.refreshQr
                            onClicked: payment.refreshQr()
                        }
                    }
                }
            }

            Text {
                objectName: "payAmountLine"
                Layout.alignment: Qt.AlignHCenter
                text: payment.amountLine
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "请用微信「扫一扫」完成支付，支付后自动到账"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
            Ui.Button {
                objectName: "payBackButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                kind: "text"
                size: "small"
                text: "← 返回重选"
                accessibleName: "返回重选"
                onClicked: payment.back()
            }
        }
    }

    Ui.Dialog {
        id: cannotBuyDialog
        objectName: "cannotBuyDialog"

        property string message: ""

        title: "无法购买"
        preferredWidth: 400

        Text {
            width: cannotBuyDialog.availableWidth
            text: cannotBuyDialog.message
            wrapMode: Text.Wrap
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        buttons: [
            Ui.Button {
                kind: "primary"
                text: "知道了"
                focus: true
                onClicked: cannotBuyDialog.close()
            }
        ]
    }

    // A card that can be chosen, with the amber border while chosen.
    component SelectCard: AbstractButton {
        id: card

        property bool selected: false
        property color accent: "#f59e0b"
        property color fill: Ui.Theme.surface

        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 96
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        Keys.onSpacePressed: clicked()
        opacity: enabled ? 1 : 0.5

        background: Rectangle {
            radius: Ui.Theme.radiusLarge
            color: card.fill
            border.width: card.selected ? 2 : 1
            border.color: card.selected ? card.accent : card.hovered ? Ui.Theme.borderStrong : Ui.Theme.border
        }

        Ui.FocusRing {
            target: card
            visible: card.visualFocus
            radius_: Ui.Theme.radiusLarge
        }
    }

    component CornerBadge: Rectangle {
        property alias text: badgeText.text

        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: -1
        anchors.rightMargin: -1
        implicitWidth: badgeText.implicitWidth + 10
        implicitHeight: 18
        radius: 6
        visible: text !== ""

        Text {
            id: badgeText
            anchors.centerIn: parent
            color: "#ffffff"
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 10
            font.weight: Font.DemiBold
        }
    }

    component PackageCard: SelectCard {
        id: packageCard

        required property var modelData
        required property int index

        objectName: "packageCard" + index
        selected: modelData.selected
        enabled: !payment.busy
        Accessible.name: modelData.total + " " + modelData.price
        onClicked: payment.selectPackage(index)

        CornerBadge {
            color: "#f59e0b"
            text: packageCard.modelData.label
        }

        ColumnLayout {
            anchors.centerIn: parent
            spacing: 3

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: packageCard.modelData.total
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.DemiBold
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                visible: packageCard.modelData.give !== ""
                text: packageCard.modelData.give
                color: Ui.Theme.success
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: packageCard.modelData.price
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
        }
    }

    component OptionCard: SelectCard {
        id: optionCard

        required property var modelData
        required property int index

        objectName: "membershipCard" + index
        enabled: !payment.busy
        implicitHeight: 132
        fill: modelData.background
        accent: modelData.border
        Accessible.name: modelData.levelName + " " + modelData.planName + " " + modelData.price
        onClicked: payment.chooseOption(index)

        background: Rectangle {
            radius: Ui.Theme.radiusLarge
            color: optionCard.modelData.background
            border.width: 2
            border.color: optionCard.modelData.border
        }

        CornerBadge {
            color: optionCard.modelData.border
            text: optionCard.modelData.priceLabel
        }

        ColumnLayout {
            anchors.centerIn: parent
            width: parent.width - 12
            spacing: 3

            Rectangle {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 36
                implicitHeight: 36
                radius: 18
                color: "#ffffff"

                Image {
                    id: levelIcon
                    anchors.centerIn: parent
                    width: 26
                    height: 26
                    source: optionCard.modelData.icon
                    sourceSize.width: 52
                    sourceSize.height: 52
                    visible: status === Image.Ready
                    asynchronous: true
                }
                Text {
                    anchors.centerIn: parent
                    visible: levelIcon.status !== Image.Ready
                    text: optionCard.modelData.glyph
                    font.pixelSize: 18
                }
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: optionCard.modelData.levelName
                color: optionCard.modelData.nameColor
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
                font.weight: Font.Bold
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                text: optionCard.modelData.planName
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeSmall
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: optionCard.modelData.price
                color: optionCard.modelData.border
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeLarge
                font.weight: Font.Bold
            }
        }
    }
}
