/*
 * Converts between node kinds and their stored texts through one table that serves both
 * directions, so a kind added there is known to reading and writing alike.
 */
#include "NodeKind.h"

namespace {
struct KindText {
    NodeKind kind;
    QLatin1String text;
};

constexpr KindText Kinds[] = {
    {NodeKind::Text, QLatin1String("text")},     {NodeKind::Image, QLatin1String("image")},
    {NodeKind::Video, QLatin1String("video")},   {NodeKind::Audio, QLatin1String("audio")},
    {NodeKind::Config, QLatin1String("config")},
};
} // namespace

// The match is exact and case-sensitive: "image" is known, "Image" gives Unknown.
NodeKind NodeKinds::fromText(QStringView text) {
    for (const KindText &entry : Kinds) {
        if (text == entry.text)
            return entry.kind;
    }
    return NodeKind::Unknown;
}

QString NodeKinds::text(NodeKind kind) {
    for (const KindText &entry : Kinds) {
        if (entry.kind == kind)
            return entry.text;
    }
    return {};
}
