pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Library

// "平台数据看板" at /: today's totals, the user's figures, the live queue and the two
// leaderboards. DashboardController refreshes every 12 s while the page is shown and replaces
// the texts in place; the panels and the overview strip are dark in both themes.
Item {
    id: page
    objectName: "dashboardPage"

    property alias controller: controller
    readonly property bool wide: width >= 1180

    // The dark panels keep their own colours whatever the theme.
    readonly property color panelColor: "#14161c"
    readonly property color panelBorder: "#262a33"
    readonly property color panelText: "#f3f4f6"
    readonly property color panelMuted: "#9ca3af"
    readonly property color amber: "#f5a524"
    readonly property color blue: "#4c8dff"
    readonly property color green: "#22c55e"

    DashboardController {
        id: controller
        active: page.visible
    }

    Canvas {
        id: dotGrid
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        onWidthChanged: requestPaint()
        onHeightChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.clearRect(0, 0, width, height)
            ctx.fillStyle = Ui.Theme.dark ? "rgba(255,255,255,0.06)" : "rgba(0,0,0,0.07)"
            for (let y = 10; y < height; y += 20)
                for (let x = 10; x < width; x += 20)
                    ctx.fillRect(x, y, 1.5, 1.5)
        }
        Connections {
            target: Ui.Theme
            function onChanged() { dotGrid.requestPaint() }
        }
    }

    component PanelText: Text {
        color: page.panelText
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    component Avatar: Rectangle {
        id: avatar
        required property string avatarUrl
        required property string avatarLetter
        implicitWidth: 26
        implicitHeight: 26
        radius: 13
        color: "#374151"
        clip: true
        Text {
            anchors.centerIn: parent
            visible: avatarImage.status !== Image.Ready
            text: avatar.avatarLetter
            color: page.panelText
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 12
        }
        Image {
            id: avatarImage
            anchors.fill: parent
            source: avatar.avatarUrl
            sourceSize.width: 52
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
        }
    }

    component Badge: Rectangle {
        id: badge
        property string text: ""
        property color tone: page.amber
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: 18
        radius: 9
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.16)
        border.width: 1
        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.45)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Text {
            id: badgeText
            anchors.centerIn: parent
            text: badge.text
            color: badge.tone
            font.family: Ui.Theme.fontFamily
            font.pixelSize: 11
        }
    }

    // Success rate as a ring: the arc is the rate of 360 degrees.
    component RateRing: Item {
        id: ring
        property real value: 0
        property color tone: page.green
        implicitWidth: 34
        implicitHeight: 34
        Shape {
            anchors.fill: parent
            antialiasing: true
            ShapePath {
                strokeColor: "#2b303b"
                strokeWidth: 4
                fillColor: "transparent"
                PathAngleArc { centerX: 17; centerY: 17; radiusX: 14; radiusY: 14; startAngle: 0; sweepAngle: 360 }
            }
            ShapePath {
                strokeColor: ring.tone
                strokeWidth: 4
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: 17; centerY: 17; radiusX: 14; radiusY: 14
                    startAngle: -90
                    sweepAngle: 360 * Math.max(0, Math.min(1, ring.value))
                }
            }
        }
    }

    component OverviewLine: RowLayout {
        id: line
        required property string label
        required property var figures
        property color tone: page.green
        spacing: 10
        RateRing { value: line.figures.rateValue; tone: line.tone }
        PanelText { text: line.label; Layout.preferredWidth: 64 }
        PanelText {
            objectName: line.objectName + "Total"
            text: line.figures.total
            font.pixelSize: 22
            font.weight: Font.DemiBold
            Layout.preferredWidth: 64
        }
        PanelText { text: "成功率 " + line.figures.rate; color: line.tone; Layout.preferredWidth: 96 }
        PanelText { text: "成功 " + line.figures.success; color: page.panelMuted; Layout.preferredWidth: 72 }
        PanelText { text: "失败 " + line.figures.failed; color: page.panelMuted; Layout.preferredWidth: 72 }
    }

    component Figure: ColumnLayout {
        id: figure
        required property string label
        required property string value
        property bool highlighted: false
        spacing: 4
        Accessible.role: Accessible.StaticText
        Accessible.name: label + " " + value
        PanelText { text: figure.label; color: page.panelMuted; font.pixelSize: Ui.Theme.fontSizeSmall }
        PanelText {
            objectName: figure.objectName + "Value"
            text: figure.value
            color: figure.highlighted ? page.amber : page.panelText
            font.pixelSize: 20
            font.weight: Font.DemiBold
        }
    }

    component DarkPanel: Rectangle {
        id: panel
        required property string title
        property string badgeText: ""
        default property alias content: body.data
        color: page.panelColor
        radius: Ui.Theme.radiusLarge
        border.width: 1
        border.color: page.panelBorder
        // Stacked on narrow windows, each panel is shorter so the next one shows.
        implicitHeight: page.wide ? 440 : 320
        Accessible.role: Accessible.Grouping
        Accessible.name: title
        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 16
            spacing: 12
            Item {
                Layout.fillWidth: true
                implicitHeight: 24
                PanelText {
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    text: panel.title
                    font.pixelSize: Ui.Theme.fontSizeLarge
                    font.weight: Font.DemiBold
                    Accessible.role: Accessible.Heading
                }
                Badge {
                    objectName: panel.objectName + "Badge"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: panel.badgeText !== ""
                    text: panel.badgeText
                    tone: page.green
                }
            }
            ColumnLayout {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 8
            }
        }
    }

    component EmptyLine: PanelText {
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: 24
        color: page.panelMuted
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    component RankingList: ListView {
        id: ranking
        property color topTone: page.amber
        Layout.fillWidth: true
        Layout.fillHeight: true
        clip: true
        spacing: 6
        boundsBehavior: Flickable.StopAtBounds
        Accessible.role: Accessible.List
        delegate: Rectangle {
            id: rankRow
            required property string rankMark
            required property bool top3
            required property bool featured
            required property string avatarUrl
            required property string avatarLetter
            required property string name
            required property string levelName
            required property string figures
            required property string total
            readonly property color figureTone: featured ? page.amber : top3 ? ranking.topTone : page.panelText
            width: ListView.view.width
            height: 48
            radius: Ui.Theme.radius
            color: featured ? Qt.rgba(0.96, 0.65, 0.14, 0.12)
                 : top3 ? Qt.rgba(ranking.topTone.r, ranking.topTone.g, ranking.topTone.b, 0.10)
                 : "transparent"
            border.width: featured ? 1.5 : 0
            border.color: page.amber
            Accessible.role: Accessible.ListItem
            Accessible.name: rankMark + " " + name + " " + figures + " " + total
            Rectangle {
                visible: rankRow.featured
                anchors.fill: parent
                anchors.margins: -3
                radius: parent.radius + 3
                color: "transparent"
                border.width: 3
                border.color: Qt.rgba(0.96, 0.65, 0.14, 0.25)
            }
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 8
                PanelText { text: rankRow.rankMark; Layout.preferredWidth: 28; horizontalAlignment: Text.AlignHCenter; font.pixelSize: 18 }
                Avatar { avatarUrl: rankRow.avatarUrl; avatarLetter: rankRow.avatarLetter }
                PanelText {
                    Layout.fillWidth: true
                    text: rankRow.name
                    elide: Text.ElideRight
                    color: rankRow.featured ? page.amber : page.panelText
                    font.weight: rankRow.featured ? Font.Bold : Font.Normal
                }
                Badge { visible: rankRow.levelName !== ""; text: rankRow.levelName }
                ColumnLayout {
                    spacing: 0
                    PanelText { Layout.alignment: Qt.AlignRight; text: rankRow.figures; color: rankRow.figureTone; font.pixelSize: Ui.Theme.fontSizeSmall }
                    PanelText { Layout.alignment: Qt.AlignRight; text: rankRow.total; color: rankRow.top3 || rankRow.featured ? rankRow.figureTone : page.panelMuted; font.pixelSize: 11 }
                }
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: Ui.ScrollBar {}

        ColumnLayout {
            id: content
            x: 32
            y: 24
            width: scroller.width - 64
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    Text {
                        objectName: "heading"
                        text: "平台数据看板"
                        color: Ui.Theme.text
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSizeHeading
                        font.weight: Font.DemiBold
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Text {
                        text: "每 12 秒自动刷新 · 视频 + 图片"
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
                Item { Layout.fillWidth: true }
                Row {
                    visible: controller.updatedAt !== ""
                    spacing: 6
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "更新于 " + controller.updatedAt
                    Ui.Icon { anchors.verticalCenter: parent.verticalCenter; name: "refresh"; size: 14; color: Ui.Theme.textSecondary }
                    Text {
                        objectName: "updatedAt"
                        anchors.verticalCenter: parent.verticalCenter
                        text: controller.updatedAt
                        color: Ui.Theme.textSecondary
                        font.family: Ui.Theme.fontFamily
                        font.pixelSize: Ui.Theme.fontSize
                    }
                }
            }

            // The states before a board exists.
            ColumnLayout {
                objectName: "statePanel"
                visible: controller.state !== "ready"
                Layout.fillWidth: true
                Layout.topMargin: 80
                spacing: 10
                Ui.Spinner {
                    Layout.alignment: Qt.AlignHCenter
                    visible: controller.state === "loading"
                    running: visible
                    size: 40
                    color: Ui.Theme.primary
                }
                Text {
                    objectName: "stateText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.state === "loading" ? "加载数据中…"
                        : controller.state === "error" ? controller.errorText : "暂无数据"
                    color: controller.state === "error" ? Ui.Theme.danger : Ui.Theme.text
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSizeLarge
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    visible: controller.state === "error" || controller.state === "empty"
                    text: "请刷新页面重试"
                    color: Ui.Theme.textSecondary
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: Ui.Theme.fontSize
                }
            }

            Rectangle {
                objectName: "overviewStrip"
                visible: controller.state === "ready"
                Layout.fillWidth: true
                implicitHeight: 156
                color: page.panelColor
                radius: Ui.Theme.radiusLarge
                border.width: 1
                border.color: page.panelBorder

                Flickable {
                    id: strip
                    anchors.fill: parent
                    anchors.margins: 16
                    contentWidth: stripRow.implicitWidth
                    contentHeight: height
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    clip: true
                    T.ScrollBar.horizontal: Ui.ScrollBar {}

                    RowLayout {
                        id: stripRow
                        height: strip.height
                        spacing: 24

                        ColumnLayout {
                            Layout.alignment: Qt.AlignTop
                            spacing: 8
                            Accessible.role: Accessible.Grouping
                            Accessible.name: "今日总览"
                            PanelText { text: "今日总览"; color: page.panelMuted; font.weight: Font.DemiBold }
                            OverviewLine { objectName: "videoLine"; label: "🎬 视频"; figures: controller.overview.video } // qmllint disable type
                            OverviewLine { objectName: "imageLine"; label: "🖼️ 图片"; figures: controller.overview.image; tone: page.blue } // qmllint disable type
                        }
                        Rectangle { Layout.fillHeight: true; implicitWidth: 1; color: page.panelBorder }

                        T.AbstractButton {
                            id: mineButton
                            objectName: "myOverview"
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: mineColumn.implicitWidth + 16
                            implicitHeight: mineColumn.implicitHeight + 8
                            hoverEnabled: true
                            Accessible.role: Accessible.Button
                            Accessible.name: "我的概览，打开个人中心"
                            onClicked: controller.openUserCenter()
                            background: Rectangle {
                                radius: Ui.Theme.radius
                                color: mineButton.hovered ? "#1d2029" : "transparent"
                                Ui.FocusRing { visible: mineButton.visualFocus }
                            }
                            contentItem: ColumnLayout {
                                id: mineColumn
                                spacing: 8
                                PanelText { text: "我的概览"; color: page.panelMuted; font.weight: Font.DemiBold }
                                RowLayout {
                                    spacing: 28
                                    Figure { objectName: "points"; label: "积分"; value: controller.mine.points; highlighted: true } // qmllint disable type
                                    Figure { objectName: "todayCount"; label: "我今日生成"; value: controller.mine.todayCount } // qmllint disable type
                                    Figure { objectName: "myRank"; label: "今日名次"; value: controller.mine.rank } // qmllint disable type
                                    ColumnLayout {
                                        spacing: 4
                                        PanelText { text: "会员到期"; color: page.panelMuted; font.pixelSize: Ui.Theme.fontSizeSmall }
                                        RowLayout {
                                            spacing: 6
                                            Badge { visible: controller.mine.levelName !== ""; text: controller.mine.levelName; implicitHeight: 22 } // qmllint disable type
                                            PanelText { objectName: "expiryValue"; text: controller.mine.expiry; font.pixelSize: 16; font.weight: Font.DemiBold } // qmllint disable type
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            GridLayout {
                visible: controller.state === "ready"
                Layout.fillWidth: true
                columns: page.wide ? 3 : 1
                columnSpacing: 16
                rowSpacing: 16

                DarkPanel {
                    objectName: "queuePanel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "🚦 实时生成队列"
                    badgeText: controller.queueBadge

                    Rectangle {
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: Ui.Theme.radius
                        color: controller.myQueue.state === "processing" ? Qt.rgba(0.13, 0.77, 0.37, 0.14) : "#1b1e26" // qmllint disable type
                        Accessible.role: Accessible.StaticText
                        Accessible.name: controller.myQueue.title + " " + controller.myQueue.detail // qmllint disable type
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 12
                            ColumnLayout {
                                spacing: 2
                                PanelText {
                                    objectName: "myQueueTitle"
                                    text: controller.myQueue.title // qmllint disable type
                                    color: controller.myQueue.state === "none" ? page.panelMuted : page.panelText // qmllint disable type
                                    font.weight: Font.DemiBold
                                }
                                PanelText {
                                    objectName: "myQueueDetail"
                                    visible: text !== ""
                                    text: controller.myQueue.detail // qmllint disable type
                                    color: page.panelMuted
                                    font.pixelSize: Ui.Theme.fontSizeSmall
                                }
                            }
                            Item { Layout.fillWidth: true }
                            PanelText {
                                visible: text !== ""
                                text: controller.myQueue.position // qmllint disable type
                                color: page.amber
                                font.pixelSize: 28
                                font.weight: Font.Bold
                            }
                        }
                    }

                    EmptyLine {
                        objectName: "queueEmpty"
                        visible: controller.queueRows.count === 0
                        text: "暂无生成或排队，提交任务后这里实时显示"
                    }
                    ListView {
                        objectName: "queueList"
                        visible: controller.queueRows.count > 0
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        clip: true
                        spacing: 6
                        boundsBehavior: Flickable.StopAtBounds
                        model: controller.queueRows
                        Accessible.role: Accessible.List
                        Accessible.name: "实时生成队列"
                        delegate: Rectangle {
                            id: queueRow
                            required property string marker
                            required property string avatarUrl
                            required property string avatarLetter
                            required property string name
                            required property bool freeUnlimited
                            required property string modelLabel
                            required property string statusText
                            required property bool statusActive
                            required property bool processing
                            width: ListView.view.width
                            height: 40
                            radius: Ui.Theme.radius
                            color: processing ? Qt.rgba(0.13, 0.77, 0.37, 0.12) : "transparent"
                            Accessible.role: Accessible.ListItem
                            Accessible.name: marker + " " + name + " " + statusText
                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 8
                                anchors.rightMargin: 8
                                spacing: 8
                                PanelText { text: queueRow.marker; Layout.preferredWidth: 28; color: page.panelMuted }
                                Avatar { avatarUrl: queueRow.avatarUrl; avatarLetter: queueRow.avatarLetter }
                                PanelText { Layout.fillWidth: true; text: queueRow.name; elide: Text.ElideRight }
                                Badge { visible: queueRow.freeUnlimited; text: "⚡无限生成" }
                                Badge { visible: queueRow.modelLabel !== ""; text: queueRow.modelLabel; tone: page.blue }
                                Rectangle {
                                    implicitWidth: chip.implicitWidth + (queueRow.statusActive ? 22 : 14)
                                    implicitHeight: 20
                                    radius: 10
                                    color: queueRow.statusActive ? Qt.rgba(0.13, 0.77, 0.37, 0.18) : "#2b303b"
                                    Rectangle {
                                        visible: queueRow.statusActive
                                        x: 7
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 6; height: 6; radius: 3
                                        color: page.green
                                    }
                                    Text {
                                        id: chip
                                        anchors.verticalCenter: parent.verticalCenter
                                        anchors.right: parent.right
                                        anchors.rightMargin: 7
                                        text: queueRow.statusText
                                        color: queueRow.statusActive ? page.green : page.panelMuted
                                        font.family: Ui.Theme.fontFamily
                                        font.pixelSize: 11
                                    }
                                }
                            }
                        }
                    }
                    Item { Layout.fillHeight: true; visible: controller.queueRows.count === 0 }
                }

                DarkPanel {
                    objectName: "todayPanel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "🏆 今日生成榜"
                    EmptyLine {
                        objectName: "todayEmpty"
                        visible: controller.todayTop.count === 0
                        text: "今天还没人生成"
                    }
                    RankingList {
                        objectName: "todayList"
                        visible: controller.todayTop.count > 0
                        model: controller.todayTop
                        Accessible.name: "今日生成榜"
                    }
                    Item { Layout.fillHeight: true; visible: controller.todayTop.count === 0 }
                }

                DarkPanel {
                    objectName: "allTimePanel"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    title: "📊 累计生成榜"
                    EmptyLine {
                        objectName: "allTimeEmpty"
                        visible: controller.allTimeTop.count === 0
                        text: "暂无数据"
                    }
                    RankingList {
                        objectName: "allTimeList"
                        visible: controller.allTimeTop.count > 0
                        model: controller.allTimeTop
                        topTone: page.blue
                        Accessible.name: "累计生成榜"
                    }
                    Item { Layout.fillHeight: true; visible: controller.allTimeTop.count === 0 }
                }
            }
        }
    }
}
