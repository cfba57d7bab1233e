#pragma once

#include "AssetRecords.h"
#include "CanvasRecords.h"
#include "Result.h"

// The asset record "加入我的素材" adds for a text, picture or video node: source "Canvas", no
// tags, metadata {source: "canvas", nodeId, prompt}. A picture with a storage key shares the
// stored blob (empty dataUrl) instead of copying it.
namespace NodeAssetRecord {

Result<AssetRecord> fromNode(const CanvasNode &node);

} // namespace NodeAssetRecord
