#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

// The program's own pictograms: 24x24 stroke drawings under icons/, drawn in `currentColor` so
// they can be tinted to any theme colour before rendering.
namespace IconLibrary {

QStringList names();
bool contains(const QString &name);

// The icon's SVG with every `currentColor` replaced by `color`; empty for an unknown name.
QByteArray tintedSvg(const QString &name, const QColor &color);

} // namespace IconLibrary
