pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App

// The card shown instead of any page while nobody is signed in: product name, the line under
// it and three tabs. A tab's content is created the first time it is shown and then stays.
Rectangle {
    id: card
    objectName: "signInCard"

    property string currentTab: "login"
    readonly property var tabs: [
        { value: "login", label: AppLabels.signIn, source: "qrc:/Yunque/App/LoginTab.qml" },
        { value: "register", label: AppLabels.signUp, source: "qrc:/Yunque/App/RegisterTab.qml" },
        { value: "wechat", label: "微信登录", source: "qrc:/Yunque/App/WechatSignInTab.qml" }
    ]

    // The card's height with its tallest tab; its top is placed as if it were already that tall.
    readonly property real settledHeight: 480

    color: Ui.Theme.windowBackground

    Rectangle {
        objectName: "signInPanel"
        // The top stays put while the card grows the first time a taller tab is shown.
        x: Math.round((parent.width - width) / 2)
        y: Math.max(24, Math.round((parent.height - Math.max(height, card.settledHeight)) / 2))
        width: 384
        height: column.implicitHeight + 64
        radius: Ui.Theme.radiusLarge
        color: Ui.Theme.surfaceRaised
        border.width: 1
        border.color: Ui.Theme.border

        ColumnLayout {
            id: column

            x: 32
            y: 32
            width: parent.width - 64
            spacing: 8

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: AppLabels.appName
                color: Ui.Theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSizeHeading + 4
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "登录后开始使用 AI 画布"
                color: Ui.Theme.textSecondary
                font.family: Ui.Theme.fontFamily
                font.pixelSize: Ui.Theme.fontSize
            }
            Ui.SegmentedChoice {
                objectName: "signInTabs"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 12
                Layout.bottomMargin: 8
                accessibleName: "登录方式"
                model: card.tabs
                currentValue: card.currentTab
                onActivated: value => card.currentTab = value
            }

            // As tall as the tallest tab shown so far, so that switching tabs never resizes the
            // card (and never moves the tabs under the pointer).
            Item {
                id: tabArea

                Layout.fillWidth: true
                Layout.preferredHeight: {
                    let tallest = 0
                    for (let i = 0; i < tabRepeater.count; ++i) {
                        const tab = tabRepeater.itemAt(i)
                        if (tab)
                            tallest = Math.max(tallest, tab.implicitHeight)
                    }
                    return tallest
                }

                Repeater {
                    id: tabRepeater
                    model: card.tabs

                    delegate: Loader {
                        id: tab

                        required property var modelData
                        readonly property bool current: modelData.value === card.currentTab
                        property bool shown: false

                        objectName: "tab-" + modelData.value
                        width: tabArea.width
                        visible: current
                        active: current || shown
                        source: modelData.source
                        onCurrentChanged: if (current) shown = true
                        Component.onCompleted: shown = current
                    }
                }
            }
        }
    }
}
