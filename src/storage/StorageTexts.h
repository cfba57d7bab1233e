/*
 * Supplies fixed Chinese interface texts as inline functions, so the header can be included from
 * several sources without duplicate definitions. Texts without placeholders are ready to show; the
 * others are templates whose caller must fill each marker. Nothing here keeps state, and each call
 * returns the same text.
 */
#pragma once

#include <QString>

// The texts the storage module shows or hands up to be shown, in one place. Texts with %1 and
// %2 are filled with QString::arg where they are used.
namespace StorageTexts {

inline QString assetNotAnObject() {
    return QStringLiteral("素材记录不是对象");
}

inline QString assetWithoutId() {
    return QStringLiteral("素材记录缺少 id");
}

inline QString assetKindInvalid() {
    return QStringLiteral("素材类型无效");
}

inline QString assetDataInvalid() {
    return QStringLiteral("素材内容无效");
}

inline QString kindImage() {
    return QStringLiteral("图片");
}

inline QString kindVideo() {
    return QStringLiteral("视频");
}

inline QString kindAudio() {
    return QStringLiteral("音频");
}

inline QString kindText() {
    return QStringLiteral("文本");
}

inline QString assetListNotLoaded() {
    return QStringLiteral("素材列表尚未加载");
}

// %1 takes the action and %2 the reason. With writeMediaFile and a reason of "x" the result reads
// 写入媒体文件失败：x.
inline QString fileActionFailed() {
    return QStringLiteral("%1失败：%2");
}

inline QString invalidStorageKey() {
    return QStringLiteral("无效的存储键：%1");
}

// This and the next two are bare action phrases without a marker of their own, and they fit the %1
// of fileActionFailed.
inline QString writeMediaFile() {
    return QStringLiteral("写入媒体文件");
}

inline QString readMediaFile() {
    return QStringLiteral("读取媒体文件");
}

inline QString deleteMediaFile() {
    return QStringLiteral("删除媒体文件");
}

inline QString unknownDatabaseStore() {
    return QStringLiteral("未知的本地数据存储：%1");
}

inline QString databaseOpenFailed() {
    return QStringLiteral("本地数据库无法打开：%1");
}

inline QString databaseReadFailed() {
    return QStringLiteral("读取本地数据库失败：%1");
}

inline QString databaseWriteFailed() {
    return QStringLiteral("写入本地数据库失败：%1");
}

inline QString pictureFormatUnsupported() {
    return QStringLiteral("图片格式不支持，请转成 JPG/PNG");
}

inline QString settingsOpenFailed() {
    return QStringLiteral("无法打开本地设置：%1");
}

inline QString settingsWriteFailed() {
    return QStringLiteral("保存本地设置失败：%1");
}

inline QString credentialStoreUnavailable() {
    return QStringLiteral("系统凭据存储不可用");
}

inline QString credentialStoreDenied() {
    return QStringLiteral("系统凭据存储拒绝访问，可能尚未解锁");
}

inline QString credentialStoreFailed() {
    return QStringLiteral("系统凭据存储出错");
}

// %1 is the file and %2 the reason. Filling both in one arg(file, reason) call keeps a "%2" inside
// a file name from being taken for the second marker.
inline QString fileWriteFailed() {
    return QStringLiteral("无法写入文件 %1：%2");
}

inline QString fileNoLongerHere() {
    return QStringLiteral("文件已不在本机");
}

inline QString nothingToDownload() {
    return QStringLiteral("没有可下载的文件");
}

inline QString fileReadFailed() {
    return QStringLiteral("无法读取文件 %1：%2");
}

inline QString pictureReadFailed() {
    return QStringLiteral("读取图片失败");
}

inline QString invalidMediaPrefix() {
    return QStringLiteral("无效的媒体类型前缀：%1");
}

// StoredListReader::fail fills %1 with the storage error. The wording tells the user that a retry
// is already under way, so it suits only failures that are retried.
inline QString storedListUnreadable() {
    return QStringLiteral("读取已保存的数据失败，正在重试：%1");
}

} // namespace StorageTexts
