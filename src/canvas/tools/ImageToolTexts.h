#pragma once

#include <QString>

// The texts of the picture node's image tools.
namespace ImageToolTexts {

inline const QString Unreadable = QStringLiteral("图片无法读取，可能已损坏或格式不受支持");
inline const QString Gone = QStringLiteral("图片已不在本地存储中，可能已被删除");
inline const QString NoPicture = QStringLiteral("该节点没有图片");
/// %1: the limit in millions of pixels.
inline const QString TooLargeFormat = QStringLiteral("图片超过 %1 万像素，无法在本地处理");
/// %1: the limit in millions of pixels.
inline const QString ResultTooLargeFormat =
    QStringLiteral("处理结果将超过 %1 万像素，无法在本地处理");
/// %1 rows, %2 columns.
inline const QString TooSmallToSplitFormat = QStringLiteral("图片小于 %1 x %2 像素，无法切分");
/// %1: the number of tiles.
inline const QString SplitDoneFormat = QStringLiteral("已切分为 %1 个子节点");
inline const QString AtMost4K = QStringLiteral("图片已达到 4K，无需放大");
inline const QString AtTarget = QStringLiteral("图片已达到当前目标像素，无需放大");
inline const QString CroppedTitle = QStringLiteral("Cropped Image");
inline const QString UpscaledTitle = QStringLiteral("Upscaled Image");
inline const QString TileTitleFallback = QStringLiteral("图片");
inline const QString Reading = QStringLiteral("读取中");
inline const QString Unknown = QStringLiteral("未知");

} // namespace ImageToolTexts
