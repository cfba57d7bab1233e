/*
 * Holds the titles, messages and prompt wording of the picture tools as shared constants, some of
 * them templates to be filled in.
 */
#pragma once

#include <QString>

// The texts of the picture tools that ask the service: local edit, multi-angle and the
// reverse-prompt setup.
namespace PictureEditTexts {
inline const QString EmptyPicture = QStringLiteral("图片节点为空，无法反推提示词");
inline const QString ReverseTextTitle = QStringLiteral("反推提示词");
inline const QString ReverseConfigTitle = QStringLiteral("反推提示词配置");
// Adjacent literals join into one string; the line breaks are the explicit \n only.
inline const QString ReverseInstruction =
    QStringLiteral("请根据参考图片反推一段适合用于 AI 生图的提示词。\n"
                   "\n"
                   "要求：\n"
                   "1. 只输出提示词正文，不要解释。\n"
                   "2. 覆盖主体、构图、风格、光线、色彩、材质、镜头和氛围。\n"
                   "3. 尽量写成可直接用于生图模型的完整提示词。");
// %1 is a placeholder for QString::arg, here and in the next line; the text around it is a node
// reference and must stay intact.
inline const QString ReverseReferenceLine = QStringLiteral("参考图片：@[node:%1]");
inline const QString ReverseTaskLine = QStringLiteral("任务说明：@[node:%1]");

inline const QString MaskTitle = QStringLiteral("局部遮罩编辑");
inline const QString MaskNeedsText = QStringLiteral("请输入修改要求");
inline const QString MaskNeedsPaint = QStringLiteral("请先涂抹局部区域");
// Has to agree with the mask MaskCanvas exports, where painted pixels are transparent and the rest
// opaque white.
inline const QString MaskPromptLead = QStringLiteral("只修改蒙版透明区域，其他区域保持不变。");
inline const QString MaskTaskTitle = QStringLiteral("局部编辑");
inline const QString MaskResultTitle = QStringLiteral("局部编辑结果");
inline const QString MaskFailed = QStringLiteral("局部修改失败");

inline const QString AnglePromptLead =
    QStringLiteral("基于参考图重新生成同一主体的新视角，保持主体、颜色、材质和画面风格一致，"
                   "不要只做透视变形。");
} // namespace PictureEditTexts
