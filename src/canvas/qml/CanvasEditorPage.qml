import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// The board at /canvas/edit?id=…: for now its title and what it holds. An id that is not in the
// store leads back to the list.
Item {
    id: page
    objectName: "canvasEditorPage"

    CanvasDocument {
        id: document
        // Later, not while the page is still being loaded by the router's own change.
        onNotFound: Qt.callLater(Router.navigate, "/canvas", true)
    }

    Component.onCompleted: document.open(Router.query.id ?? "")

    Connections {
        target: Router
        function onChanged() {
            if (Router.route === "canvasEdit" && (Router.query.id ?? "") !== document.projectId)
                document.open(Router.query.id ?? "")
        }
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 12

        Ui.Button {
            objectName: "backToListButton"
            kind: "text"
            iconName: "chevron-left"
            text: "我的画布"
            onClicked: Router.navigate("/canvas")
        }

        Ui.Spinner {
            visible: !document.loaded
            size: 24
        }

        Text {
            objectName: "editorTitle"
            visible: document.loaded
            text: document.title
            color: Ui.Theme.text
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSizeHeading
            font.weight: Font.DemiBold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            objectName: "editorCounts"
            visible: document.loaded
            text: document.nodeCount + " 个节点 · " + document.connectionCount + " 条连线"
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
    }
}
