/*
 * Holds the wording that runs show or send as shared constants, so a text is changed in one place.
 * Being `inline const`, each is a single object for the whole program and needs no definition in a
 * source file.
 */
#pragma once

#include <QString>

// The messages of runs on the board: toasts, node errors, task titles and the stop dialog.
namespace CanvasRunTexts {
inline const QString TaskInterrupted = QStringLiteral("页面已关闭，生成已中断");
inline const QString Failed = QStringLiteral("生成失败");
inline const QString ImageTaskTitle = QStringLiteral("图片生成");
inline const QString VideoTaskTitle = QStringLiteral("视频生成");
inline const QString TextTaskTitle = QStringLiteral("文本生成");
inline const QString RetryTaskTitle = QStringLiteral("重试生成");
inline const QString AllPicturesFailed = QStringLiteral("全部图片生成失败");
inline const QString SomePicturesFailed = QStringLiteral("部分图片生成失败");
// %1 must stay in the text: it takes the number of seconds through arg(), and the "s" after it is
// the unit.
inline const QString VideoCooldownFormat = QStringLiteral("请等待 %1s 后再提交视频");
inline const QString NoPromptToRetry = QStringLiteral("找不到提示词，无法重试");
inline const QString ReferenceLost = QStringLiteral("参考图片已丢失，无法继续重试");
inline const QString EmptyTextNode = QStringLiteral("文本节点为空，无法生图");
inline const QString RewriteIntro = QStringLiteral("请根据要求修改以下文本。");
// Ends in a full-width colon, as the next label does, so the content can follow it directly.
inline const QString RewriteOriginal = QStringLiteral("原文：");
inline const QString RewriteRequest = QStringLiteral("修改要求：");
inline const QString StopTitle = QStringLiteral("停止生成？");
// Tells the user that finished content is kept, so stopping a run must not remove results that
// have already arrived.
inline const QString StopText = QStringLiteral("当前生成请求会被中断，已经生成完成的内容会保留。");
inline const QString StopConfirm = QStringLiteral("停止");
inline const QString StopCancel = QStringLiteral("继续生成");
// Fallback titles of made nodes (the service's own wording on the web client).
inline const QString GeneratedImage = QStringLiteral("Generated Image");
inline const QString GeneratedVideo = QStringLiteral("Generated Video");
inline const QString GeneratedText = QStringLiteral("Generated Text");
inline const QString PromptTitle = QStringLiteral("Prompt");
} // namespace CanvasRunTexts
