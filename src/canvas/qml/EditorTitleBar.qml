pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Templates as T
import Yunque.Ui as Ui
import Yunque.App
import Yunque.Canvas

// The editor's title bar: the canvas menu, the board title (double-click renames it) and, on the
// right, the slot for the user status bar. Only its controls catch presses.
Item {
    id: bar

    required property CanvasEditor editor
    // The user status bar goes here.
    default property alias statusBar: statusSlot.data
    readonly property bool renaming: titleField.visible

    signal importRequested()

    implicitHeight: 64

    BoardActions {
        id: actions
        editor: bar.editor
    }

    function startRename() {
        titleField.text = bar.editor.document.title
        titleField.visible = true
        titleField.input.forceActiveFocus()
        titleField.input.selectAll()
    }
    function commitRename() {
        if (!titleField.visible)
            return
        titleField.visible = false
        actions.rename(titleField.text)
    }
    function cancelRename() {
        titleField.visible = false
    }

    component Entry: T.MenuItem {
        id: entry
        property string hint: ""
        property bool danger: false

        implicitWidth: 232
        implicitHeight: 34
        leftPadding: 12
        rightPadding: 12
        hoverEnabled: true
        opacity: enabled ? 1 : 0.45
        Accessible.name: text

        contentItem: Item {
            Text {
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: entry.text
                color: entry.danger ? bar.editor.theme.danger : bar.editor.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: entry.hint
                color: bar.editor.theme.faint
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 12
            }
        }
        background: Rectangle {
            radius: 8
            color: entry.highlighted || entry.hovered ? bar.editor.theme.toolbarItemHover : "transparent"
        }
    }
    component Divider: T.MenuSeparator {
        implicitWidth: 232
        implicitHeight: 9
        verticalPadding: 4
        contentItem: Rectangle {
            implicitHeight: 1
            color: bar.editor.theme.toolbarBorder
        }
    }

    Row {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10

        T.AbstractButton {
            id: menuButton
            objectName: "canvasMenuButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: "打开画布菜单"
            onClicked: menu.opened ? menu.close() : menu.open()
            Keys.onReturnPressed: clicked()

            background: Rectangle {
                radius: width / 2
                color: menuButton.hovered || menu.opened ? bar.editor.theme.toolbarItemHover
                                                         : bar.editor.theme.toolbarPanel
                border.width: 1
                border.color: bar.editor.theme.toolbarBorder

                Ui.FocusRing {
                    visible: menuButton.visualFocus
                    radius_: width / 2
                }
            }
            contentItem: Item {
                Ui.Icon {
                    anchors.centerIn: parent
                    name: "menu"
                    size: 18
                    color: bar.editor.theme.toolbarItem
                }
            }

            T.Menu {
                id: menu
                objectName: "canvasMenu"
                y: menuButton.height + 8
                padding: 6
                implicitWidth: 244
                implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

                background: Rectangle {
                    radius: 12
                    color: bar.editor.theme.toolbarPanel
                    border.width: 1
                    border.color: bar.editor.theme.toolbarBorder
                }
                contentItem: ListView {
                    implicitHeight: contentHeight
                    model: menu.contentModel
                    interactive: false
                    currentIndex: menu.currentIndex
                }

                Entry {
                    objectName: "menuHome"
                    text: "主页"
                    onTriggered: Router.navigate("/")
                }
                Entry {
                    objectName: "menuDocs"
                    text: "文档"
                    visible: actions.docUrl !== ""
                    height: visible ? implicitHeight : 0
                    onTriggered: HostServices.openLink(actions.docUrl)
                }
                Entry {
                    objectName: "menuBoards"
                    text: "我的画布"
                    onTriggered: Router.navigate("/canvas")
                }
                Divider {}
                Entry {
                    objectName: "menuNewBoard"
                    text: CanvasLabels.newBoard
                    onTriggered: Router.navigate("/canvas/edit?id=" + actions.createBoard())
                }
                Entry {
                    objectName: "menuDeleteBoard"
                    text: "删除当前画布"
                    danger: true
                    onTriggered: {
                        actions.deleteBoard()
                        Router.navigate("/canvas")
                    }
                }
                Divider {}
                Entry {
                    objectName: "menuImport"
                    text: "导入素材"
                    onTriggered: bar.importRequested()
                }
                Divider {}
                Entry {
                    objectName: "menuUndo"
                    text: CanvasLabels.undo
                    hint: CanvasLabels.keyHint("Mod+Z")
                    enabled: bar.editor.canUndo
                    onTriggered: bar.editor.undo()
                }
                Entry {
                    objectName: "menuRedo"
                    text: CanvasLabels.redo
                    hint: CanvasLabels.keyHint("Mod+Shift+Z|Mod+Y")
                    enabled: bar.editor.canRedo
                    onTriggered: bar.editor.redo()
                }
            }
        }

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: titleField.visible ? titleField.width : titleText.width
            height: 36

            Text {
                id: titleText
                objectName: "editorTitle"
                anchors.verticalCenter: parent.verticalCenter
                visible: !titleField.visible
                width: Math.min(implicitWidth, 280)
                text: bar.editor.document.title
                elide: Text.ElideRight
                color: bar.editor.theme.text
                font.family: Ui.Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Accessible.description: "双击修改画布名称"

                MouseArea {
                    id: titleArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onDoubleClicked: bar.startRename()
                }
                Ui.ToolTip {
                    text: "双击修改画布名称"
                    visible: titleArea.containsMouse
                }
            }

            Ui.TextField {
                id: titleField
                objectName: "titleField"
                anchors.verticalCenter: parent.verticalCenter
                visible: false
                width: 280
                accessibleName: CanvasLabels.boardName
                onAccepted: bar.commitRename()
                input.onActiveFocusChanged: if (!input.activeFocus) bar.commitRename()
                Keys.onEscapePressed: event => {
                    bar.cancelRename()
                    event.accepted = true
                }
            }
        }
    }

    Item {
        id: statusSlot
        objectName: "userStatusSlot"
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
