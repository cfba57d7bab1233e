/*
 * Gives every text its own inline function, which returns a QString made from a compile-time
 * literal, so nothing is built at program start and the header can be included in many sources. A
 * text with %1 or %2 is returned unfilled: the caller must supply one value per marker, or the
 * marker itself reaches the user. SingleInstance, TrayController and Updater wrap these texts in
 * failed Results, in places with a separate technical cause beside them.
 */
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

// Chained arg() calls fill the lowest marker left, so a first value that itself holds "%1" would
// be changed by the second call. A single arg(a, b) call fills both markers in one pass.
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

// Returned when the application object is not a QApplication, which the tray menu needs because it
// is a widget.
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

inline QString forbiddenPath() {
    return QStringLiteral("不允许访问的路径：%1");
}

// Updater's manifest fetch recognises this error by the text before the percent sign. Keep a
// fixed, distinctive beginning: if the text began with %1, that beginning would be empty and every
// error would match.
inline QString urlNotAllowed() {
    return QStringLiteral("不允许访问的网址：%1");
}

inline QString operationNotAllowed() {
    return QStringLiteral("不允许页面调用的操作：%1");
}

inline QString operationNotFound() {
    return QStringLiteral("没有这个操作：%1");
}

inline QString redirectNotAllowed() {
    return QStringLiteral("不允许跳转到的网址：%1");
}

inline QString updateNoEndpoint() {
    return QStringLiteral("没有设置检查更新的地址");
}

// Stands for several causes of a failed manifest fetch: a status outside 200 to 299, a body over
// the size limit or a broken connection.
inline QString updateManifestUnreadable() {
    return QStringLiteral("无法获取有效的版本信息");
}

inline QString updateVersionInvalid() {
    return QStringLiteral("版本号无法识别：%1");
}

inline QString updateUrlMissing() {
    return QStringLiteral("版本信息缺少安装包地址（url）");
}

inline QString updateSignatureMissing() {
    return QStringLiteral("版本信息缺少签名（signature）");
}

inline QString updatePubDateInvalid() {
    return QStringLiteral("发布时间（pub_date）无效：%1");
}

inline QString updateTargetMissing() {
    return QStringLiteral("版本信息的 platforms 中没有 %1");
}

inline QString updateTargetsMissing() {
    return QStringLiteral("版本信息的 platforms 中 %1 都没有");
}

inline QString updateDownloadStatus() {
    return QStringLiteral("安装包下载失败：服务器返回 %1");
}

// %1 is the byte count received and %2 the count announced by the server; the caller fills them in
// that order.
inline QString updateDownloadCutOff() {
    return QStringLiteral("安装包下载不完整：收到 %1 字节，应有 %2 字节");
}

inline QString updateDownloadTooLarge() {
    return QStringLiteral("安装包超过 %1 MB，已停止下载");
}

// %1 is normally the system's error text, but the target path when the finished download cannot be
// renamed.
inline QString updatePackageWriteFailed() {
    return QStringLiteral("无法保存安装包：%1");
}

inline QString updateSignatureInvalid() {
    return QStringLiteral("安装包签名校验失败");
}

inline QString updateSignatureOtherKey() {
    return QStringLiteral("安装包的签名来自另一把密钥，与程序内置的公钥不符");
}

inline QString updateTrustedCommentInvalid() {
    return QStringLiteral("签名的可信注释校验失败，签名文件被改动过");
}

inline QString updateSignatureMalformed() {
    return QStringLiteral("签名文件格式无效：%1");
}

// The 74 bytes are those of a minisign signature: 2 for the algorithm, 8 for the key id and 64 for
// the signature proper.
inline QString updateSignatureWrongLength() {
    return QStringLiteral("签名长度为 %1 字节，应为 74 字节");
}

inline QString updateSignatureNotBase64() {
    return QStringLiteral("签名不是有效的 base64 文本");
}

inline QString updateSignatureLinesMissing() {
    return QStringLiteral("缺少注释行或签名行");
}

inline QString updateSignatureAlgorithm() {
    return QStringLiteral("不支持的签名算法");
}

inline QString updatePublicKeyInvalid() {
    return QStringLiteral("程序内置的更新公钥无效");
}

inline QString updateInstallerFailed() {
    return QStringLiteral("无法启动安装程序：%1");
}

inline QString updateCryptoUnavailable() {
    return QStringLiteral("签名校验组件无法初始化");
}

inline QString instanceLockFailed() {
    return QStringLiteral("无法锁定数据文件夹 %1，请检查它的权限");
}

// Used both when no connection can be made and when the reply is missing or unknown.
inline QString instanceNotAnswering() {
    return QStringLiteral("云雀工坊已在使用这个数据文件夹，但没有响应；请稍后再试");
}

inline QString handedAddressTooLong() {
    return QStringLiteral("启动地址过长（最多 %1 个字符），已忽略");
}

// Covers raw characters, characters that appear after percent-decoding, and bytes that are not
// valid UTF-8.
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
