/*
 * Holds the canvas's user-visible wording as inline constants, so every source file that includes
 * it shares one definition of each string. Names ending in Format contain numbered placeholders
 * that the caller fills with QString::arg(); the others are used as they stand. A few of them also
 * end up as data, because CanvasStore saves them as board titles.
 */
#pragma once

#include <QString>

// The messages the canvas shows the user (toasts, errors, progress), in one place.
namespace CanvasTexts {
// Boards and bundles.
inline const QString InvalidRecord = QStringLiteral("画布数据格式不正确");
// CanvasStore passes this to its RecordListStore at construction.
inline const QString ListNotLoaded = QStringLiteral("画布列表尚未加载");
// createProject() stores this in the board when it is given an empty title. Changing it affects
// new boards only; saved ones keep the old wording.
inline const QString UntitledBoard = QStringLiteral("未命名画布");
// Given to an imported record whose title is empty, and saved with the board in the same way.
inline const QString ImportedBoard = QStringLiteral("导入画布");
inline const QString ImportFailed = QStringLiteral("导入失败，请选择有效的画布压缩包");
inline const QString ExportFailedFormat = QStringLiteral("导出失败：%1");
// Names both directions because CanvasTransfer has one busy flag for exports and imports.
inline const QString TransferBusy = QStringLiteral("正在处理其他画布导入或导出，请稍后再试");
inline const QString Exporting = QStringLiteral("正在导出画布…");
inline const QString Exported = QStringLiteral("画布已导出");
inline const QString Importing = QStringLiteral("正在导入画布…");
inline const QString ImportedFormat = QStringLiteral("已导入 %1 个画布");
// Takes the number of boards: 3 gives "将删除 3 个画布" followed by the fixed warning about nodes and
// connections.
inline const QString DeleteBoardsFormat =
    QStringLiteral("将删除 %1 个画布，里面的节点和连线也会一起移除。");

// The working copy.
inline const QString Interrupted = QStringLiteral("页面刷新后生成已中断，请重新生成。");

// Putting media on the board.
inline const QString UnsupportedPicture = QStringLiteral("图片格式不支持，请转成 JPG/PNG");
// The size is written into the sentence, not filled in, so it has to be changed together with the
// limit that is enforced. The same holds for the audio text below.
inline const QString VideoTooLarge = QStringLiteral("视频超过 50MB，请压缩后再上传");
inline const QString AudioTooLarge = QStringLiteral("音频超过 15MB，请压缩后再上传");
// Takes the file, then the reason. A file name may itself contain "%2", so fill both with one
// arg(name, reason) call; chained calls would search the inserted name again.
inline const QString UnreadableFileFormat = QStringLiteral("无法读取文件 %1：%2");
inline const QString PlacedFormat = QStringLiteral("已放入 %1 个文件");
// Takes the number placed, the number that failed, and the reason, in that order: 3 and 1 read as
// three files placed and one not.
inline const QString PartlyPlacedFormat = QStringLiteral("已放入 %1 个文件，%2 个未能放入：%3");

// The clipboard.
inline const QString ClipboardTextTitle = QStringLiteral("剪切板文本");
inline const QString ClipboardTextAdded = QStringLiteral("已从剪切板添加文本");
inline const QString ClipboardPictureAdded = QStringLiteral("已从剪切板添加图片");
// The limit in the text is 100,000 characters (10 万字), also spelled out by hand.
inline const QString ClipboardTextTooLong = QStringLiteral("剪切板文本超过 10 万字，未添加到画布");

// Node actions.
inline const QString ConfigPairWarning = QStringLiteral("配置节点之间不能连接");
inline const QString AddedToAssets = QStringLiteral("已加入我的素材");
inline const QString DownloadFailedFormat = QStringLiteral("下载失败：%1");
inline const QString NoPromptToCopy = QStringLiteral("暂无可复制的提示词");
inline const QString PromptCopied = QStringLiteral("提示词已复制");
inline const QString NoTextToSave = QStringLiteral("没有可保存的文本");
inline const QString NoVideoToSave = QStringLiteral("没有可保存的视频");
inline const QString NoPictureToSave = QStringLiteral("没有可保存的图片");
inline const QString NothingToSave = QStringLiteral("这个节点没有可保存的内容");
inline const QString QuickToolsNotSavedFormat = QStringLiteral("快捷工具设置未能保存：%1");

// Labels that several views show.
inline const QString Info = QStringLiteral("信息");
inline const QString DeleteAction = QStringLiteral("删除");
inline const QString DeleteSelected = QStringLiteral("删除选中");
inline const QString KindPicture = QStringLiteral("图片");
inline const QString PictureGeneration = QStringLiteral("图片生成");
// Same wording as ImportedBoard, but kept apart: this one labels an action, while the other is
// saved as a title, so either can change alone.
inline const QString ImportBoardAction = QStringLiteral("导入画布");
inline const QString Size = QStringLiteral("尺寸");
inline const QString Shortcuts = QStringLiteral("快捷键");
inline const QString Undo = QStringLiteral("撤销");
inline const QString Play = QStringLiteral("播放");
inline const QString PlaybackPosition = QStringLiteral("播放进度");
inline const QString KindText = QStringLiteral("文本");
inline const QString TextGeneration = QStringLiteral("文本生成");
inline const QString NewBoard = QStringLiteral("新建画布");
inline const QString Pause = QStringLiteral("暂停");
inline const QString More = QStringLiteral("更多");
inline const QString MakePicture = QStringLiteral("生图");
inline const QString KindConfig = QStringLiteral("生成配置");
inline const QString MakePictureFromText = QStringLiteral("用文本生图");
inline const QString BoardName = QStringLiteral("画布名称");
inline const QString EmptyPictureNode = QStringLiteral("空图片节点");
inline const QString KindVideo = QStringLiteral("视频");
inline const QString VideoGeneration = QStringLiteral("视频生成");
inline const QString ConfigureQuickTools = QStringLiteral("配置快捷工具");
inline const QString Redo = QStringLiteral("重做");
inline const QString Retry = QStringLiteral("重试");
inline const QString KindAudio = QStringLiteral("音频");
inline const QString ResetView = QStringLiteral("重置视图");
inline const QString FitAll = QStringLiteral("适应画布");
inline const QString FitSelection = QStringLiteral("适应选中");

} // namespace CanvasTexts
