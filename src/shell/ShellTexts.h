#pragma once

#include <QString>

// The texts the shell shows, prints or hands up to be shown, in one place. Texts with %1 and %2
// are filled with QString::arg where they are used.
namespace ShellTexts {

inline QString autostartWriteFailed() {
    return QStringLiteral("无法写入开机启动项");
}

inline QString autostartRemoveFailed() {
    return QStringLiteral("无法删除开机启动项");
}

inline QString autostartFolderFailed() {
    return QStringLiteral("无法创建开机启动目录：%1");
}

inline QString autostartEntryWriteFailed() {
    return QStringLiteral("无法写入开机启动项 %1：%2");
}

inline QString autostartEntryRemoveFailed() {
    return QStringLiteral("无法删除开机启动项 %1：%2");
}

inline QString autostartEntryReadFailed() {
    return QStringLiteral("无法读取开机启动项 %1：%2");
}

inline QString dialogWithoutWindow() {
    return QStringLiteral("无法打开文件对话框：程序没有图形界面");
}

inline QString fileWriteFailed() {
    return QStringLiteral("无法写入文件 %1：%2");
}

inline QString fileReadFailed() {
    return QStringLiteral("无法读取文件 %1：%2");
}

inline QString networkRequestFailed() {
    return QStringLiteral("网络请求失败：%1");
}

inline QString dataDirOption() {
    return QStringLiteral("存放本机数据的文件夹");
}

inline QString startAddressArgument() {
    return QStringLiteral("启动后打开的地址，例如 /canvas");
}

inline QString oneStartAddressOnly() {
    return QStringLiteral("只能给出一个启动地址");
}

inline QString linkSchemeRefused() {
    return QStringLiteral("只能打开 http、https、mailto 或 tel 链接：%1");
}

inline QString linkOpenFailed() {
    return QStringLiteral("无法打开链接：%1");
}

inline QString invalidRequestAddress() {
    return QStringLiteral("无效的请求地址：%1");
}

inline QString restartFailed() {
    return QStringLiteral("无法重新启动程序：%1");
}

inline QString resourceReadFailed() {
    return QStringLiteral("无法读取内置文件 %1：%2");
}

inline QString resourceIsAPage() {
    return QStringLiteral("页面 %1 由程序界面显示，没有文件内容");
}

inline QString dataDirCreateFailed() {
    return QStringLiteral("云雀工坊: 无法创建数据文件夹 %1");
}

inline QString startupError() {
    return QStringLiteral("云雀工坊: %1");
}

inline QString settingsNotSaved() {
    return QStringLiteral("本地设置无法打开，本次的设置更改不会被保存：%1");
}

inline QString directConnectionImported() {
    return QStringLiteral("已导入本地直连配置");
}

inline QString trayMenuWithoutWindow() {
    return QStringLiteral("无法创建托盘菜单：程序没有图形界面");
}

inline QString trayIconMissing() {
    return QStringLiteral("无法创建托盘图标：程序图标缺失");
}

inline QString trayItemFailed() {
    return QStringLiteral("无法创建托盘菜单项：%1");
}

inline QString noUpdate() {
    return QStringLiteral("没有可用的更新");
}

inline QString instanceLockFailed() {
    return QStringLiteral("无法锁定数据文件夹 %1，请检查它的权限");
}

inline QString instanceNotAnswering() {
    return QStringLiteral("云雀工坊已在使用这个数据文件夹，但没有响应；请稍后再试");
}

inline QString handedAddressTooLong() {
    return QStringLiteral("启动地址过长（最多 %1 个字符），已忽略");
}

inline QString handedAddressOddCharacters() {
    return QStringLiteral("启动地址含有不允许的字符，已忽略");
}

inline QString handedAddressOtherScheme() {
    return QStringLiteral("只能打开 yunque:// 地址或以 / 开头的地址，已忽略");
}

inline QString handedAddressDotSegment() {
    return QStringLiteral("启动地址不能含有“..”或“.”路径段，已忽略");
}

} // namespace ShellTexts
