/*
 * Holds user-visible strings as inline functions, each returning one literal, so the header needs
 * no source file of its own. Because they are functions and not global objects, they can be called
 * while other globals are still being initialised, as kAllPromptsOption does with all(). Some
 * texts are fragments to be joined with a value or with another text, so their leading or trailing
 * punctuation and spaces matter. Placeholders are numbered, so a reworded text may move them but
 * must keep their numbers.
 */
#pragma once

#include <QString>

// The texts of the library module (assets, prompts, dashboard, support), in one place. Texts
// with %1 and %2 are filled with QString::arg where they are used.
namespace LibraryTexts {

inline QString sourceUnknown() {
    return QStringLiteral("未标注来源");
}

inline QString downloadFailed() {
    return QStringLiteral("下载失败");
}

inline QString addedByHand() {
    return QStringLiteral("手动添加");
}

inline QString untitledAsset() {
    return QStringLiteral("未命名素材");
}

inline QString addAssetTitle() {
    return QStringLiteral("新增素材");
}

inline QString editAssetTitle() {
    return QStringLiteral("编辑素材");
}

inline QString allFiles() {
    return QStringLiteral("所有文件");
}

inline QString noFileChosen() {
    return QStringLiteral("未选择文件");
}

inline QString savingPicture() {
    return QStringLiteral("正在保存图片…");
}

inline QString uploading() {
    return QStringLiteral("正在上传 %1…");
}

inline QString batchSaved() {
    return QStringLiteral("批量保存完成：成功 %1 个");
}

// Starts with a comma because it continues batchSaved: with 3 and 1 the two read "批量保存完成：成功 3 个，1
// 个失败或类型不符".
inline QString batchFailedPart() {
    return QStringLiteral("，%1 个失败或类型不符");
}

// Progress comes first and the total second, as in "2/5".
inline QString batchSaving() {
    return QStringLiteral("正在批量保存 %1/%2…");
}

inline QString assetGone() {
    return QStringLiteral("素材已不存在，可能已被删除");
}

inline QString assetUpdated() {
    return QStringLiteral("素材已更新");
}

inline QString assetSaved() {
    return QStringLiteral("素材已保存");
}

inline QString chooseVideoFile() {
    return QStringLiteral("请选择视频文件");
}

inline QString chooseAudioFile() {
    return QStringLiteral("请选择音频文件");
}

inline QString choosePictureFile() {
    return QStringLiteral("请选择图片文件");
}

inline QString videoFiles() {
    return QStringLiteral("视频文件");
}

inline QString audioFiles() {
    return QStringLiteral("音频文件");
}

inline QString pictureFiles() {
    return QStringLiteral("图片文件");
}

inline QString choose() {
    return QStringLiteral("选择");
}

inline QString uploadFailed() {
    return QStringLiteral("上传失败");
}

// %1 is the file name and %2 the reason.
inline QString fileUnreadable() {
    return QStringLiteral("无法读取文件「%1」：%2");
}

inline QString pictureFormatUnsupported() {
    return QStringLiteral("图片格式不支持，请转成 JPG/PNG");
}

inline QString fileMissingOrDenied() {
    return QStringLiteral("文件不存在或没有读取权限");
}

inline QString copyTextAction() {
    return QStringLiteral("复制文本");
}

inline QString downloadVideoAction() {
    return QStringLiteral("下载视频");
}

inline QString downloadAudioAction() {
    return QStringLiteral("下载音频");
}

inline QString downloadPictureAction() {
    return QStringLiteral("下载图片");
}

inline QString sizeLine() {
    return QStringLiteral("尺寸：%1 x %2");
}

// The full-width colon is part of the label, so the value follows without another separator.
inline QString bytesLabel() {
    return QStringLiteral("大小：");
}

inline QString unknown() {
    return QStringLiteral("未知");
}

// Differs from kind(), which has the same word without the colon.
inline QString typeLabel() {
    return QStringLiteral("类型：");
}

// More than a label: PromptLibrary::matches treats a category with exactly this text as no filter,
// so a pack category of the same name could not be selected by itself.
inline QString all() {
    return QStringLiteral("全部");
}

// Also the dashboard label of one picture model in DashboardFormat::modelLabel, so a rewording
// shows there too.
inline QString pictures() {
    return QStringLiteral("图片");
}

inline QString videos() {
    return QStringLiteral("视频");
}

inline QString audio() {
    return QStringLiteral("音频");
}

inline QString texts() {
    return QStringLiteral("文本");
}

inline QString perPage() {
    return QStringLiteral("%1 条/页");
}

inline QString confirmDeleteAsset() {
    return QStringLiteral("确定删除「%1」吗？删除后会从我的素材中移除。");
}

inline QString assetDeleted() {
    return QStringLiteral("素材已删除");
}

inline QString colon() {
    return QStringLiteral("：");
}

inline QString assetDownloaded() {
    return QStringLiteral("素材已下载");
}

inline QString textCopied() {
    return QStringLiteral("文本已复制");
}

inline QString anonymous() {
    return QStringLiteral("匿名");
}

// %1 counts the running tasks and %2 the waiting ones.
inline QString queueRunningAndWaiting() {
    return QStringLiteral("⚡ %1 生成中 · %2 排队");
}

inline QString queueRunningForYou() {
    return QStringLiteral("⚡ 正在为你生成");
}

// Counts the user's own place, unlike queueAhead: third in line is 3 here and 2 there.
inline QString queuePosition() {
    return QStringLiteral("你排第 %1 位");
}

inline QString queueNext() {
    return QStringLiteral("马上轮到你");
}

inline QString queueAhead() {
    return QStringLiteral("前面还有 %1 个");
}

inline QString queueNothing() {
    return QStringLiteral("你当前没有排队任务");
}

inline QString videoAndPictureCounts() {
    return QStringLiteral("%1视频 · %2图片");
}

inline QString totalRows() {
    return QStringLiteral("共 %1 条");
}

inline QString dashboardFetchFailed() {
    return QStringLiteral("获取数据失败");
}

// Stands where an expiry time would, both for an empty time and for one that does not parse.
inline QString noMembership() {
    return QStringLiteral("无会员");
}

inline QString modelStandard480() {
    return QStringLiteral("满血480P");
}

inline QString modelStandard720() {
    return QStringLiteral("满血720P");
}

inline QString modelPicture4k() {
    return QStringLiteral("图片4K");
}

inline QString dashboardTitle() {
    return QStringLiteral("数据看板");
}

// Reported for the user's packs only; PromptLibrary::readAll passes over skipped prompts in
// built-in packs without a message.
inline QString promptsSkipped() {
    return QStringLiteral("%1 条提示词缺少标题或内容，已跳过");
}

// Callers fill both places with one two-argument arg() call, so a "%2" inside a file name is kept
// as text and not replaced by the reason.
inline QString namedProblem() {
    return QStringLiteral("%1：%2");
}

// For a pack that was read without failure but left no usable prompt, unlike packWithoutItems,
// which is about the list itself.
inline QString packWithoutPrompts() {
    return QStringLiteral("%1：没有可用的提示词");
}

inline QString promptFolderFailed() {
    return QStringLiteral("无法创建提示词文件夹");
}

inline QString packSaveFailed() {
    return QStringLiteral("%1：无法保存到提示词文件夹");
}

inline QString promptCopied() {
    return QStringLiteral("提示词已复制");
}

// Shown when the asset store is absent or has not finished loading, in which case nothing is
// saved.
inline QString assetsNotReady() {
    return QStringLiteral("素材库尚未就绪，请稍后再试");
}

inline QString addedToAssets() {
    return QStringLiteral("已加入我的素材");
}

inline QString promptsImported() {
    return QStringLiteral("已导入 %1 条提示词");
}

inline QString packNotJson() {
    return QStringLiteral("不是有效的 JSON（第 %1 个字符附近）");
}

inline QString packNotAnObject() {
    return QStringLiteral("内容应是一个 JSON 对象");
}

// "category" is the key as written in the pack file, so it stays untranslated, as "items" does
// below.
inline QString packWithoutCategory() {
    return QStringLiteral("缺少分类名称 category");
}

inline QString packCategoryTooLong() {
    return QStringLiteral("分类名称过长");
}

inline QString packWithoutItems() {
    return QStringLiteral("缺少提示词列表 items");
}

// %1 is the number found and %2 the limit.
inline QString packTooManyPrompts() {
    return QStringLiteral("提示词过多：%1 条，一个提示词包最多 %2 条");
}

inline QString fileOpenFailed() {
    return QStringLiteral("无法打开文件");
}

// The limit is given in MB, so a byte count must be converted first.
inline QString packTooLarge() {
    return QStringLiteral("文件过大，提示词包最大 %1 MB");
}

// Labels that several views show.
inline QString totalPrefix() {
    // The trailing space separates the text from the number that follows; totalRows is the form
    // with a placeholder.
    return QStringLiteral("共 ");
}

inline QString remove() {
    return QStringLiteral("删除");
}

inline QString addToAssets() {
    return QStringLiteral("加入我的素材");
}

inline QString picturePreview() {
    return QStringLiteral("图片预览");
}

inline QString note() {
    return QStringLiteral("备注");
}

inline QString searchAssets() {
    return QStringLiteral("搜索素材");
}

inline QString noCover() {
    return QStringLiteral("暂无封面");
}

// Keeps its trailing space for the name that follows.
inline QString viewPrefix() {
    return QStringLiteral("查看 ");
}

inline QString tags() {
    return QStringLiteral("标签");
}

inline QString noMatchingPrompts() {
    return QStringLiteral("没有找到匹配的提示词");
}

inline QString kind() {
    return QStringLiteral("类型");
}

inline QString preview() {
    return QStringLiteral("预览");
}

} // namespace LibraryTexts
