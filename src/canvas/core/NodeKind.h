#pragma once

#include <QString>
#include <QStringView>

// What a canvas node is. Records store it as text; code compares kinds, never the text.
enum class NodeKind { Text, Image, Video, Audio, Config, Unknown };

namespace NodeKinds {
/// The kind a stored type text names; Unknown for any other text.
NodeKind fromText(QStringView text);
/// The stored text of a known kind ("" for Unknown).
QString text(NodeKind kind);
} // namespace NodeKinds

// A node's type as a kind plus, for a kind this program does not know, the text it was read
// with, so that such a node is written back exactly as it came.
class NodeType {
public:
    NodeType() = default;
    NodeType(NodeKind kind)
        : m_kind(kind) {}
    /// From stored text (records, tests).
    NodeType(const QString &text)
        : m_kind(NodeKinds::fromText(text))
        , m_unknownText(m_kind == NodeKind::Unknown ? text : QString()) {}

    NodeKind kind() const { return m_kind; }
    /// The text stored for this type.
    QString text() const {
        return m_kind == NodeKind::Unknown ? m_unknownText : NodeKinds::text(m_kind);
    }
    bool isKnown() const { return m_kind != NodeKind::Unknown; }

    bool operator==(NodeKind kind) const { return m_kind == kind; }
    bool operator==(const NodeType &other) const = default;
    // Types are compared as kinds; a text compare would bypass the one conversion.
    bool operator==(const QString &) const = delete;

private:
    NodeKind m_kind = NodeKind::Unknown;
    QString m_unknownText;
};
