#pragma once

#include <QUrl>

// The pages of the generation module, as its QML files are served.
namespace GenerationPages {

/// Registers the module's routes with the router; the shell calls it once at start.
void registerRoutes();

/// The settings dialog "配置与用户偏好", which the shell places in the signed-in layout.
QUrl settingsDialog();

} // namespace GenerationPages
