pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import Yunque.Ui as Ui
import Yunque.Library

// The search box and the "分类" and LibraryLabels.tags rows over one PromptListController.
ColumnLayout {
    id: filters

    required property PromptListController controller
    property alias searchField: searchField

    spacing: 12

    Ui.TextField {
        id: searchField
        objectName: "promptSearch"
        Layout.fillWidth: true
        Layout.maximumWidth: 640
        implicitHeight: 40
        iconName: "search"
        clearable: true
        placeholderText: "按标题查询"
        accessibleName: "按标题查询提示词"
        onTextChanged: filters.controller.keyword = text
    }

    component OptionRow: RowLayout {
        id: row
        required property string label
        required property var options
        required property var isChecked
        property bool expanded: false
        readonly property int collapsedHeight: 54
        readonly property bool overflowing: flow.implicitHeight > collapsedHeight
        signal chosen(string option)
        Layout.fillWidth: true
        spacing: 8
        Text {
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 3
            text: row.label
            color: Ui.Theme.textSecondary
            font.family: Ui.Theme.fontFamily
            font.pixelSize: Ui.Theme.fontSize
        }
        // Long rows show two lines until the user expands them.
        Item {
            Layout.fillWidth: true
            implicitHeight: row.expanded || !row.overflowing ? flow.implicitHeight
                                                             : row.collapsedHeight
            clip: true
            Flow {
                id: flow
                width: parent.width
                spacing: 6
                Repeater {
                    model: row.options
                    delegate: Ui.Tag {
                        required property string modelData
                        objectName: row.objectName + "-" + modelData
                        checkable: true
                        checked: row.isChecked(modelData) // qmllint disable type
                        text: modelData
                        accessibleName: row.label + " " + modelData
                        onClicked: {
                            row.chosen(modelData)
                            checked = Qt.binding(() => row.isChecked(modelData))
                        }
                    }
                }
            }
        }
        Ui.Button {
            objectName: row.objectName + "Expand"
            Layout.alignment: Qt.AlignTop
            visible: row.overflowing
            kind: "text"
            size: "small"
            iconName: row.expanded ? "chevron-up" : "chevron-down"
            text: row.expanded ? "收起" : "展开"
            accessibleName: (row.expanded ? "收起" : "展开全部") + row.label
            onClicked: row.expanded = !row.expanded
        }
    }

    OptionRow {
        objectName: "categoryRow"
        label: "分类"
        options: filters.controller.categoryOptions
        isChecked: option => filters.controller.category === option
        onChosen: option => filters.controller.category = option
    }
    OptionRow {
        objectName: "tagRow"
        label: LibraryLabels.tags
        options: filters.controller.tagOptions
        isChecked: option => option === LibraryLabels.all ? filters.controller.selectedTags.length === 0
                                               : filters.controller.selectedTags.indexOf(option) >= 0
        onChosen: option => filters.controller.toggleTag(option)
    }
}
