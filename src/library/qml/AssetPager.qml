import QtQuick
import Yunque.Ui as Ui
import Yunque.Library

// Page switcher under a list: the total, previous and next page and, when `pageSizeOptions` is
// given, the page size.
Row {
    id: pager

    property int page: 1
    property int pageCount: 1
    property int total: 0
    property int pageSize: 10
    property var pageSizeOptions: []

    signal pageRequested(int page)
    signal pageSizeRequested(int pageSize)

    spacing: 8

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: LibraryLabels.totalPrefix + pager.total + " 个"
        color: Ui.Theme.textSecondary
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
    }
    Ui.IconButton {
        objectName: "previousPageButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron-left"
        toolTip: "上一页"
        enabled: pager.page > 1
        onClicked: pager.pageRequested(pager.page - 1)
    }
    Text {
        objectName: "pageText"
        anchors.verticalCenter: parent.verticalCenter
        text: pager.page + " / " + pager.pageCount
        color: Ui.Theme.text
        font.family: Ui.Theme.fontFamily
        font.pixelSize: Ui.Theme.fontSize
        Accessible.role: Accessible.StaticText
        Accessible.name: "第 " + pager.page + " 页，共 " + pager.pageCount + " 页"
    }
    Ui.IconButton {
        objectName: "nextPageButton"
        anchors.verticalCenter: parent.verticalCenter
        iconName: "chevron-right"
        toolTip: "下一页"
        enabled: pager.page < pager.pageCount
        onClicked: pager.pageRequested(pager.page + 1)
    }
    Ui.Select {
        objectName: "pageSizeSelect"
        anchors.verticalCenter: parent.verticalCenter
        visible: pager.pageSizeOptions.length > 0
        implicitWidth: 110
        accessibleName: "每页数量"
        model: pager.pageSizeOptions
        currentValue: pager.pageSize
        onActivated: value => pager.pageSizeRequested(value)
    }
}
