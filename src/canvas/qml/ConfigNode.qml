pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A configuration node: its mode, model, size and count. The full panel with the composer and
// the generate button builds on this frame.
NodeFrame {
    id: node

    readonly property string modeText: generationMode === "video" ? CanvasLabels.videoGeneration
                                     : generationMode === "text" ? CanvasLabels.textGeneration : CanvasLabels.pictureGeneration

    Column {
        anchors.fill: parent
        anchors.margins: 20
        spacing: 12

        Row {
            spacing: 8
            Ui.Icon {
                anchors.verticalCenter: parent.verticalCenter
                name: "sliders"
                size: 18
                color: node.theme.label
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: node.title !== "" ? node.title : CanvasLabels.kindConfig
                color: node.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }

        Repeater {
            model: [["模式", node.modeText], ["模型", node.model], [CanvasLabels.size, node.size], ["数量", String(node.count)]]

            Row {
                id: row
                required property var modelData
                spacing: 12

                Text {
                    width: 40
                    text: row.modelData[0]
                    color: node.theme.faint
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 13
                }
                Text {
                    width: node.width - 100
                    text: row.modelData[1] !== "" ? row.modelData[1] : "—"
                    elide: Text.ElideRight
                    color: node.theme.muted
                    font.family: Ui.Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
    }
}
