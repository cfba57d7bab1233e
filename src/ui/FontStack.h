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

// Colour emoji families, most preferred first: the one the Linux packages install, then the
// ones macOS and Windows ship.
QStringList emojiFamilies();

// The fallback chain behind `family`: the installed colour emoji families of `installed`, so that
// an emoji is drawn in colour rather than from a monochrome symbol font.
QStringList fallbacks(const QStringList &installed);

// Puts the installed colour emoji families behind `family` for every text drawn in it.
void installFallbacks(const QString &family);

} // namespace FontStack
