#pragma once

#include <QString>
#include <QStringList>

// Picks the interface font: the first installed family of the preferred stack.
namespace FontStack {

// The interface font stack, most preferred first.
QStringList preferred();

// First family of `wanted` found in `installed` (case-insensitive), else `fallback`.
QString resolve(const QStringList &wanted, const QStringList &installed, const QString &fallback);

// Resolves the stack against the fonts installed on this machine; Noto Sans CJK SC, then the
// default sans family, when none of the stack is installed.
QString resolveInstalled();

} // namespace FontStack
