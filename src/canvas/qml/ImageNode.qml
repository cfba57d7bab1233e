pragma ComponentBehavior: Bound
import QtQuick
import Yunque.Ui as Ui
import Yunque.Canvas

// A picture node: the picture filling the node, or CanvasLabels.emptyPictureNode. A member of an image group
// offers "设为主图" while hovered.
NodeFrame {
    id: node

    showsMedia: hasPicture
    showsPicture: hasPicture

    NodePicture {
        visible: node.hasPicture
        viewport: node.editor.viewport
        stretch: node.freeResize
        source: node.hasPicture ? node.content : ""
    }

    NodeFace {
        visible: !node.hasPicture
        theme: node.theme
        iconName: "picture-plus"
        caption: CanvasLabels.emptyPictureNode
    }

    Ui.Button {
        objectName: "setPrimaryButton"
        visible: node.groupMember && node.hovered && node.hasPicture
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        size: "small"
        iconName: "star"
        text: "设为主图"
        onClicked: node.editor.setGroupPrimary(node.nodeId)
    }
}
