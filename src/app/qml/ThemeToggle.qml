import QtQuick
import Yunque.Ui as Ui
import Yunque.App

// Switches between the dark and the light theme.
Ui.IconButton {
    id: toggle

    signal toggled

    objectName: "themeToggle"
    iconName: ThemeStore.theme === "dark" ? "sun" : "moon"
    toolTip: ThemeStore.theme === "dark" ? "切换到浅色主题" : "切换到深色主题"
    onClicked: toggled()
}
