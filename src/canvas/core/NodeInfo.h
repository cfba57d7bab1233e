#pragma once

#include "CanvasRecords.h"

#include <QVariantList>

// What the node information dialog shows: the "信息" rows and the "JSON" text.
namespace NodeInfo {

/// Rows {label, value}: ID, 类型, 尺寸, 位置, 状态, then 图片组, 提示词 and 图片大小 where they
/// apply.
QVariantList rows(const CanvasNode &node);
/// The node as JSON indented by two spaces, without `title`, an inline picture as
/// "[base64 image]".
QString json(const CanvasNode &node);
/// "文本", "图片", "视频", "音频", "生成配置", else the type itself.
QString typeLabel(const NodeType &type);
/// The stored status in words: "空闲" (idle or unset), "生成中", "已完成", "失败"; an unknown
/// value is shown as stored.
QString statusLabel(const QString &status);

} // namespace NodeInfo
