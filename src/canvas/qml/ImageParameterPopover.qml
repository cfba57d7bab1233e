import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.Generation
import Yunque.Canvas

// The picture parameters of one node in a pop-over: the image parameter panel over the node's
// own values, each change written to the node as one undo step. Opened under the control that
// asked for it, in window pixels whatever the board's zoom, and kept inside the window.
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
    width: 356
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    margins: 8
    padding: 0
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside


    NodeParameters {
        id: parameters
        editor: popover.editor
    }

    contentItem: ImageSettingsPanel {
        objectName: "imageParameterPanel"
        focus: true
        config: parameters.revision >= 0 ? parameters.panelConfig(popover.nodeId, ConfigStore.config) : ({})
        onChangeRequested: (field, value) => parameters.setParameter(popover.nodeId, field, value)
    }
}
