import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Generation
import Yunque.Canvas

// The video parameters of one node in a pop-over with its close control "✕": the video
// parameter panel over the node's own values, each change written to the node (the panel's
// videoSeconds as the node's seconds, and so on).
T.Popup {
    id: popover

    required property CanvasEditor editor
    property string nodeId: ""

    function openBelow(item) {
        const point = item.mapToItem(parent, 0, item.height + 6)
        x = point.x
        y = point.y
        open()
    }

    parent: T.Overlay.overlay
    width: 400
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    margins: 8
    padding: 0
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside


    NodeParameters {
        id: parameters
        editor: popover.editor
    }

    contentItem: VideoSettingsPanel {
        objectName: "videoParameterPanel"
        focus: true
        config: parameters.revision >= 0 ? parameters.panelConfig(popover.nodeId, ConfigStore.config) : ({})
        onChangeRequested: (field, value) => parameters.setParameter(popover.nodeId, field, value)

        Ui.IconButton {
            objectName: "closeVideoParameters"
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            size: "small"
            iconName: "close"
            toolTip: "关闭"
            onClicked: popover.close()
        }
    }
}
