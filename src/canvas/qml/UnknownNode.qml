import QtQuick
import Yunque.Canvas

// A node of a type this program does not know.
NodeFrame {
    id: node

    NodeFace {
        theme: node.theme
        iconName: "warning"
        caption: "未知节点"
    }
}
