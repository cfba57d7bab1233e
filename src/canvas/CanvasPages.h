#pragma once

#include <QUrl>

// The pages of the canvas module, as its QML files are served.
namespace CanvasPages {

/// Registers the module's routes with the router; the shell calls it once at start.
void registerRoutes();

} // namespace CanvasPages
