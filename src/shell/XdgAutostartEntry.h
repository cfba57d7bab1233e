#pragma once

#include <QByteArray>
#include <QString>

// The freedesktop.org autostart entry ($XDG_CONFIG_HOME/autostart/<name>.desktop).
namespace XdgAutostartEntry {
// The Exec value that starts the executable with no arguments, quoted and escaped.
QString execLine(const QString &executablePath);
QByteArray compose(const QString &name, const QString &executablePath);
// False when the desktop switched the entry off (Hidden=true or
// X-GNOME-Autostart-enabled=false in the [Desktop Entry] group).
bool isEnabled(const QByteArray &desktopFile);
} // namespace XdgAutostartEntry
