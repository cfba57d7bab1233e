/*
 * Holds the module's Chinese wording as inline functions that each return one fixed
 * QStringLiteral, so the header can be included in many sources and a call builds no text at run
 * time. C++ code calls the functions directly, and GenerationLabels passes part of them on to QML.
 * There is no shared state and no order of calls. Whoever changes a text must keep its markers,
 * since QString::arg warns and drops the value when no marker is left. Names ending in Prefix mark
 * texts that end in a colon and expect a cause after them.
 */
#pragma once

#include <QString>

// The texts of the generation module (configuration, workbenches, protocols), in one place. The
// record states ("生成中", "成功", …) are stored values and stay with the records. Texts with
// %1 and %2 are filled with QString::arg where they are used.
namespace GenerationTexts {

inline QString defaultChannel() {
    return QStringLiteral("默认渠道");
}

// With arg(2) this reads "渠道 2"; the space before the marker belongs to the text.
inline QString channelNumbered() {
    return QStringLiteral("渠道 %1");
}

// The marker stands inside brackets for the cause, so an empty cause would show an empty pair of
// brackets.
inline QString apiKeyNotRemembered() {
    return QStringLiteral("API Key 无法保存到系统凭据存储（%1），下次启动需要重新填写");
}

// For a dialog that was opened from a request: it asks the user to repeat that request, which
// configSaved does not.
inline QString configSavedContinue() {
    return QStringLiteral("配置已保存，请继续刚才的请求");
}

inline QString configSaved() {
    return QStringLiteral("配置已保存");
}

inline QString enterImagePrompt() {
    return QStringLiteral("请输入生图提示词");
}

inline QString submitted() {
    return QStringLiteral("已提交生成，结果将出现在今日记录");
}

inline QString chooseModelFirst() {
    return QStringLiteral("请先选择模型");
}

inline QString resubmitted() {
    return QStringLiteral("已重新提交生成");
}

inline QString modelWithdrawn() {
    return QStringLiteral("原模型已下架，已回填提示词和参数，请重新选择模型后生成");
}

inline QString pictureFormatUnsupported() {
    return QStringLiteral("图片格式不支持，请转成 JPG/PNG");
}

// The list is already full, so the text asks the user to delete some pictures first;
// referencePicturesTruncated is for the case where part of the choice still fits.
inline QString referencePicturesFull() {
    return QStringLiteral("参考图最多 %1 张，请先删除部分再上传");
}

// Takes two values in this order, the limit and the number added. Chained arg calls fill the
// lowest marker first, so arg(4).arg(2) says that at most 4 are allowed and the first 2 were
// added.
inline QString referencePicturesTruncated() {
    return QStringLiteral("参考图最多 %1 张，仅添加前 %2 张");
}

inline QString clipboardWithoutPicture() {
    return QStringLiteral("剪切板里没有可读取的图片");
}

inline QString referencePicturesRead() {
    return QStringLiteral("已读取 %1 张参考图");
}

inline QString imageWorkbenchAssetKinds() {
    return QStringLiteral("生图工作台只能使用文本或图片素材");
}

// Speaks of the chosen model's limit; referencePictureLimit states a limit without naming the
// model as its reason.
inline QString modelReferenceLimit() {
    return QStringLiteral("当前模型最多支持 %1 张参考图");
}

inline QString referenceMaterial() {
    return QStringLiteral("参考素材");
}

inline QString imageWorkbench() {
    return QStringLiteral("生图工作台");
}

inline QString importedToAssets() {
    return QStringLiteral("已导入到我的素材");
}

// Ends in a full-width colon and has no marker, so the cause is appended and not passed to arg.
inline QString downloadFailedPrefix() {
    return QStringLiteral("下载失败：");
}

inline QString checkSaveFolder() {
    return QStringLiteral("请检查保存目录权限");
}

inline QString noPictureToSave() {
    return QStringLiteral("没有可保存的图片");
}

inline QString answerNotAPicture() {
    return QStringLiteral("返回的内容不是图片");
}

inline QString pictureSaved() {
    return QStringLiteral("图片已保存");
}

inline QString aiModel() {
    return QStringLiteral("AI 模型");
}

inline QString addChannelFirst() {
    return QStringLiteral("请先到配置里添加渠道和模型");
}

inline QString noMatchingModel() {
    return QStringLiteral("暂无匹配的模型");
}

inline QString configureModelsAbove() {
    return QStringLiteral("请先在上方配置可选模型");
}

inline QString newChannel() {
    return QStringLiteral("新渠道");
}

// The "s" after the marker is the unit, so the value must be whole seconds without a unit: arg(5)
// gives "请等待 5s 后再提交视频".
inline QString videoCooldown() {
    return QStringLiteral("请等待 %1s 后再提交视频");
}

inline QString videoRecovered() {
    return QStringLiteral("已找回此前失败的视频");
}

inline QString videoGenerated() {
    return QStringLiteral("视频已生成");
}

inline QString enterVideoPrompt() {
    return QStringLiteral("请输入视频提示词");
}

inline QString generationFailed() {
    return QStringLiteral("生成失败");
}

// The 50MB is part of the words and not a marker, so a change of the size limit has to be made
// here too.
inline QString videoTooLarge() {
    return QStringLiteral("视频超过 50MB，请压缩后再上传");
}

// As with the video text, the 15MB is fixed in the sentence and must agree with the limit that is
// applied.
inline QString audioTooLarge() {
    return QStringLiteral("音频超过 15MB，请压缩后再上传");
}

// Unlike the Prefix texts this one has a marker after its colon, so the cause goes in through arg.
inline QString fileReadFailed() {
    return QStringLiteral("文件读取失败：%1");
}

inline QString unsupportedReferencesIgnored() {
    return QStringLiteral("已忽略不支持的参考素材，请使用图片、mp4 视频或 mp3/wav 音频");
}

inline QString referencePictureLimit() {
    return QStringLiteral("参考图最多 %1 张");
}

// Videos and audio are counted with "个" and pictures with "张", so these limit texts cannot be
// merged into one with a marker for the kind.
inline QString referenceVideoLimit() {
    return QStringLiteral("参考视频最多 %1 个");
}

inline QString referenceAudioLimit() {
    return QStringLiteral("参考音频最多 %1 个");
}

// Ends in a colon: what was ignored is to follow. The range of 2 to 15 seconds applies to a single
// clip, while referenceAudioTotalTrimmed is about the sum, so two clips of 10 seconds pass the
// first rule and break the second.
inline QString referenceDurationIgnored() {
    return QStringLiteral("参考视频/音频单条时长需在 2–15 秒之间，已忽略：");
}

inline QString referenceAudioTotalTrimmed() {
    return QStringLiteral("参考音频总时长不超过 15 秒，超出部分已忽略");
}

inline QString referencePicture() {
    return QStringLiteral("参考图");
}

inline QString videoWorkbench() {
    return QStringLiteral("视频工作台");
}

inline QString referencePictureSaved() {
    return QStringLiteral("参考图已加入我的素材");
}

inline QString referenceVideo() {
    return QStringLiteral("参考视频");
}

inline QString referenceVideoSaved() {
    return QStringLiteral("参考视频已加入我的素材");
}

inline QString generatedVideo() {
    return QStringLiteral("生成视频");
}

inline QString addedToAssets() {
    return QStringLiteral("已加入我的素材");
}

inline QString copyFailed() {
    return QStringLiteral("复制失败，请手动选择");
}

inline QString taskIdCopied() {
    return QStringLiteral("已复制任务ID");
}

inline QString retryLater() {
    return QStringLiteral("请稍后重试");
}

inline QString noVideoToSave() {
    return QStringLiteral("没有可保存的视频");
}

inline QString answerNotAVideo() {
    return QStringLiteral("返回的内容不是视频");
}

inline QString videoSaved() {
    return QStringLiteral("视频已保存");
}

// Names the three accepted forms by example: the word auto, a ratio and a size in pixels.
inline QString imageSizeFormat() {
    return QStringLiteral("图像尺寸格式不支持，请使用 auto、9:16 或 1024x1024");
}

inline QString imageRatioPositive() {
    return QStringLiteral("图像比例必须是正数，例如 9:16");
}

// By these words exactly 3:1 is still allowed: 3072x1024 fits, 3200x1024 is 3.125:1 and does not.
inline QString imageRatioTooWide() {
    return QStringLiteral("图像宽高比不能超过 3:1，请调整尺寸");
}

inline QString imageSizePositive() {
    return QStringLiteral("图像尺寸必须是正整数，例如 1024x1024");
}

// For example 1000 is refused because 1000 / 16 is 62.5, while 1008 is 63 times 16.
inline QString imageSizeMultipleOf16() {
    return QStringLiteral("图像尺寸的宽高必须是 16 的倍数，请调整尺寸");
}

inline QString imageSizeTooLong() {
    return QStringLiteral("图像尺寸最长边不能超过 3840px，请调整尺寸");
}

// Applies to width times height, besides the limit on the longest side: 3840x2160 is 8294400 and
// just fits, 3840x3840 has permitted sides but 14745600 pixels, and 512x512 with 262144 is too
// small.
inline QString imagePixelRange() {
    return QStringLiteral("图像总像素需在 655360 到 8294400 之间，请调整尺寸");
}

inline QString automatic() {
    return QStringLiteral("自动");
}

inline QString qualityHigh() {
    return QStringLiteral("高");
}

inline QString qualityMedium() {
    return QStringLiteral("中");
}

inline QString qualityLow() {
    return QStringLiteral("低");
}

// The leading space separates the counting word from the number before it.
inline QString pictureCountSuffix() {
    return QStringLiteral(" 张");
}

inline QString noPictureReturned() {
    return QStringLiteral("接口没有返回图片");
}

// Does not call the generation failed, but sends the user to the records for the outcome.
inline QString generationTimedOut() {
    return QStringLiteral("生成超时，请稍后在记录里查看");
}

inline QString taskGone() {
    return QStringLiteral("任务不存在或已过期");
}

inline QString networkRequestFailedPrefix() {
    return QStringLiteral("网络请求失败：");
}

inline QString gatewayUnauthorized() {
    return QStringLiteral("鉴权失败，请重新登录或检查套餐权限");
}

inline QString gatewayInsufficientPoints() {
    return QStringLiteral("积分不足，请充值或开通会员");
}

inline QString gatewayRateLimited() {
    return QStringLiteral("请求被限流或额度不足，请稍后重试");
}

inline QString requestFailed() {
    return QStringLiteral("请求失败");
}

inline QString generationFailedRetry() {
    return QStringLiteral("生成失败，请稍后重试");
}

inline QString referencePictureUnreadable() {
    return QStringLiteral("参考图读取失败，请换一张图片或重新上传");
}

inline QString noContentReturned() {
    return QStringLiteral("没有返回内容");
}

inline QString landscape() {
    return QStringLiteral("横屏");
}

inline QString portrait() {
    return QStringLiteral("竖屏");
}

inline QString square() {
    return QStringLiteral("方形");
}

inline QString standardLandscape() {
    return QStringLiteral("标准横屏");
}

inline QString standardPortrait() {
    return QStringLiteral("标准竖屏");
}

inline QString cinemascope() {
    return QStringLiteral("宽银幕");
}

// One of several near synonyms, with automatic, autoMatch and smart; the wording differs, so one
// cannot replace another without changing what the user reads.
inline QString adaptive() {
    return QStringLiteral("自适应");
}

inline QString autoMatch() {
    return QStringLiteral("自动匹配");
}

inline QString widescreen() {
    return QStringLiteral("宽屏");
}

inline QString tall() {
    return QStringLiteral("长图");
}

inline QString smart() {
    return QStringLiteral("智能");
}

inline QString configureVideoModel() {
    return QStringLiteral("请先配置视频模型");
}

// Audio needs a reference picture or video beside it; a prompt alone does not meet the condition
// as the text states it.
inline QString referenceAudioAlone() {
    return QStringLiteral("参考音频不能单独使用，请同时添加参考图或参考视频");
}

inline QString videoPromptOrReferences() {
    return QStringLiteral("请输入视频提示词，或连接参考图片/视频/音频");
}

// Three sources are named: a public URL, a material ID or a video already saved locally. The audio
// text below follows the same pattern.
inline QString referenceVideoAddress() {
    return QStringLiteral("参考视频必须是公网 URL、素材 ID，或本地已保存的视频");
}

inline QString referenceAudioAddress() {
    return QStringLiteral("参考音频必须是公网 URL、素材 ID，或本地已保存的音频");
}

inline QString localMaterialUnreadable() {
    return QStringLiteral("读取本地素材失败");
}

inline QString noVideoTaskId() {
    return QStringLiteral("视频接口没有返回任务 ID");
}

inline QString videoGenerationFailed() {
    return QStringLiteral("视频生成失败");
}

// For a task reported as successful that gave no address, kept apart from videoGenerationFailed so
// that the user sees the difference.
inline QString videoWithoutAddress() {
    return QStringLiteral("视频任务成功但没有返回视频地址");
}

inline QString videoTimedOutSeeRecords() {
    return QStringLiteral("视频生成超时，请稍后在记录里查看");
}

inline QString videoTimedOutRetry() {
    return QStringLiteral("视频生成超时，请稍后重试");
}

// Says that the task may still be running in the background, because a lost connection tells
// nothing about its result.
inline QString videoNetworkFailures() {
    return QStringLiteral("网络连续异常，任务可能仍在后台生成，请稍后在记录里查看");
}

inline QString videoNotPlayable() {
    return QStringLiteral("视频接口没有返回可播放的视频");
}

inline QString untitled() {
    return QStringLiteral("未命名");
}

// States the refund as done; generationTimedOutRefund is worded conditionally, for when it is not
// known whether points were charged.
inline QString failedPointsRefunded() {
    return QStringLiteral("生成失败，积分已自动退还");
}

inline QString generationInterrupted() {
    return QStringLiteral("生成中断，无结果记录");
}

inline QString generationTimedOutRefund() {
    return QStringLiteral("生成超时，若已扣费系统会自动退还");
}

// Labels that several views show.
inline QString reuseSettings() {
    return QStringLiteral("一键复用");
}

inline QString previousPage() {
    return QStringLiteral("上一页");
}

inline QString nextPage() {
    return QStringLiteral("下一页");
}

inline QString download() {
    return QStringLiteral("下载");
}

inline QString todayRecords() {
    return QStringLiteral("今日记录");
}

inline QString readClipboard() {
    return QStringLiteral("从剪切板读取");
}

inline QString resolution() {
    return QStringLiteral("分辨率");
}

inline QString remove() {
    return QStringLiteral("删除");
}

inline QString refresh() {
    return QStringLiteral("刷新");
}

inline QString moveRight() {
    return QStringLiteral("向右移动");
}

inline QString moveLeft() {
    return QStringLiteral("向左移动");
}

inline QString pictureReference() {
    return QStringLiteral("图片参考");
}

inline QString pictureModel() {
    return QStringLiteral("图片模型");
}

inline QString pictureGeneration() {
    return QStringLiteral("图片生成");
}

// Must stay equal to the state in saved records: with other characters here, comparisons would
// miss the records written before.
inline QString statusFailed() {
    return QStringLiteral("失败");
}

inline QString widthLabel() {
    return QStringLiteral("宽度");
}

inline QString importToAssets() {
    return QStringLiteral("导入到我的素材");
}

// Bound to the saved records in the same way as statusFailed, so it is not free to be reworded.
inline QString statusSucceeded() {
    return QStringLiteral("成功");
}

inline QString prompt() {
    return QStringLiteral("提示词");
}

inline QString fullPrompt() {
    return QStringLiteral("提示词全文");
}

inline QString promptLibrary() {
    return QStringLiteral("提示词库");
}

inline QString durationLabel() {
    return QStringLiteral("时长");
}

inline QString timeLabel() {
    return QStringLiteral("时间");
}

inline QString noRecordsToday() {
    return QStringLiteral("暂无今日记录");
}

inline QString noReferencePictures() {
    return QStringLiteral("暂无参考图");
}

inline QString modelLabel() {
    return QStringLiteral("模型");
}

inline QString statusLabel() {
    return QStringLiteral("状态");
}

// Also a record state, and the value an unfinished record is recognised by.
inline QString statusRunning() {
    return QStringLiteral("生成中");
}

inline QString pictureCount() {
    return QStringLiteral("生成数量");
}

inline QString results() {
    return QStringLiteral("生成结果");
}

inline QString generationDetails() {
    return QStringLiteral("生成详情");
}

inline QString aspect() {
    return QStringLiteral("画幅");
}

inline QString aspectRatio() {
    return QStringLiteral("画幅比例");
}

// Uses "移除" (take out) where remove uses "删除" (delete).
inline QString removeReferencePicture() {
    return QStringLiteral("移除参考图");
}

inline QString videoReference() {
    return QStringLiteral("视频参考");
}

inline QString videoGeneration() {
    return QStringLiteral("视频生成");
}

inline QString details() {
    return QStringLiteral("详情");
}

inline QString quality() {
    return QStringLiteral("质量");
}

inline QString regenerate() {
    return QStringLiteral("重新生成");
}

inline QString retry() {
    return QStringLiteral("重试");
}

inline QString errorMessage() {
    return QStringLiteral("错误信息");
}

inline QString audioReference() {
    return QStringLiteral("音频参考");
}

inline QString heightLabel() {
    return QStringLiteral("高度");
}

} // namespace GenerationTexts
