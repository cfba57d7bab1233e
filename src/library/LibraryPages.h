#pragma once

#include <QUrl>

// The pages of the library module, as its QML files are served.
namespace LibraryPages {

/// Registers the module's routes with the router; the shell calls it once at start.
void registerRoutes();

/// The asset picker, which the shell places in the canvas editor.
QUrl assetPicker();

} // namespace LibraryPages
