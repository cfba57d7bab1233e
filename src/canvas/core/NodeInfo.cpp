/*
 * Turns a node into what the dialog displays, either labelled rows or reformatted JSON. The rows
 * are built from the type and status labels and rounded numbers, with optional rows added only
 * when the node has the data. The JSON is made from a fresh object, so shortening it for display
 * leaves the node untouched.
 */
#include "NodeInfo.h"

#include "ByteFormat.h"
#include "CanvasTexts.h"
#include "DataUrl.h"
#include "ImageGroupLayout.h"

#include <QJsonDocument>
#include <cmath>

namespace {
QVariantMap row(const QString &label, const QString &value) {
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

// Non-finite values show as 0, since llround has no defined result for them.
QString rounded(double value) {
    return QString::number(std::isfinite(value) ? std::llround(value) : 0);
}
} // namespace

QString NodeInfo::typeLabel(const NodeType &type) {
    switch (type.kind()) {
    case NodeKind::Text:
        return CanvasTexts::KindText;
    case NodeKind::Image:
        return CanvasTexts::KindPicture;
    case NodeKind::Video:
        return CanvasTexts::KindVideo;
    case NodeKind::Audio:
        return CanvasTexts::KindAudio;
    case NodeKind::Config:
        return CanvasTexts::KindConfig;
    // Unknown leaves the switch and shows the text the type was read with.
    case NodeKind::Unknown:
        break;
    }
    return type.text();
}

// An unset status counts as idle, and a status outside the four known ones is passed through so
// that it stays visible.
QString NodeInfo::statusLabel(const QString &status) {
    if (status.isEmpty() || status == QLatin1String("idle"))
        return QStringLiteral("空闲");
    if (status == QLatin1String("loading"))
        return QStringLiteral("生成中");
    if (status == QLatin1String("success"))
        return QStringLiteral("已完成");
    if (status == QLatin1String("error"))
        return QStringLiteral("失败");
    return status;
}

QVariantList NodeInfo::rows(const CanvasNode &node) {
    QVariantList rows{
        row(QStringLiteral("ID"), node.id), row(QStringLiteral("类型"), typeLabel(node.type)),
        row(CanvasTexts::Size,
            QStringLiteral("%1 x %2").arg(rounded(node.width), rounded(node.height))),
        row(QStringLiteral("位置"),
            QStringLiteral("%1, %2").arg(rounded(node.position.x()), rounded(node.position.y()))),
        row(QStringLiteral("状态"), statusLabel(node.status()))};
    // The group row needs both an image node and a group root; its number is the size of the
    // member list.
    if (node.is(NodeKind::Image) && ImageGroupLayout::isGroupRoot(node))
        rows.append(row(QStringLiteral("图片组"),
                        QStringLiteral("%1 张").arg(ImageGroupLayout::memberIds(node).size())));
    const QString prompt = node.metadata.value(QLatin1String("prompt")).toString();
    if (!prompt.isEmpty())
        rows.append(row(QStringLiteral("提示词"), prompt));
    // The size is shown only for content held inline as a picture data address, where it can be
    // worked out from the text itself.
    if (DataUrl::isPicture(node.content()))
        rows.append(row(QStringLiteral("图片大小"),
                        formatBytes(double(DataUrl::byteSize(node.content())))));
    return rows;
}

QString NodeInfo::json(const CanvasNode &node) {
    QJsonObject object = node.toJson();
    object.remove(QStringLiteral("title"));
    QJsonObject metadata = object.value(QLatin1String("metadata")).toObject();
    // An inline picture can run to megabytes of base64, so a short marker stands in for it; other
    // content is shown in full.
    if (DataUrl::isPicture(metadata.value(QLatin1String("content")).toString())) {
        metadata.insert(QStringLiteral("content"), QStringLiteral("[base64 image]"));
        // The metadata object is a copy, so it has to be put back for the marker to appear in the
        // output.
        object.insert(QStringLiteral("metadata"), metadata);
    }
    // Qt indents by four spaces; line breaks inside values are escaped, so each line's leading
    // spaces are indentation alone.
    const QStringList lines =
        QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList indented;
    // Halving the leading spaces turns four per level into two: a line at depth 2 goes from 8
    // spaces to 4. Spaces after the first other character are left alone.
    for (const QString &line : lines) {
        qsizetype spaces = 0;
        while (spaces < line.size() && line[spaces] == QLatin1Char(' '))
            ++spaces;
        indented.append(QString(spaces / 2, QLatin1Char(' ')) + line.mid(spaces));
    }
    return indented.join(QLatin1Char('\n'));
}
