#pragma once

#include <QString>

// The texts of prompt composition shown to the user.
namespace CompositionTexts {

inline const QString TextKind = QStringLiteral("文本");
inline const QString ImageKind = QStringLiteral("图片");
inline const QString VideoKind = QStringLiteral("视频");
inline const QString AudioKind = QStringLiteral("音频");
/// Followed by the labels joined by "、" and UnconnectedSuffix.
inline const QString UnconnectedPrefix = QStringLiteral("提示词里的 ");
inline const QString UnconnectedSuffix = QStringLiteral(" 未连接对应素材，本次将被忽略");
inline const QString LabelSeparator = QStringLiteral("、");

} // namespace CompositionTexts
