/*
 * Registers the routes of the three features first, then gives the router the two parts under
 * their fixed names.
 */
#include "FeaturePages.h"

#include "CanvasPages.h"
#include "GenerationPages.h"
#include "LibraryPages.h"
#include "Router.h"

void FeaturePages::registerAll() {
    CanvasPages::registerRoutes();
    GenerationPages::registerRoutes();
    LibraryPages::registerRoutes();
    Router::placePart(QStringLiteral("settingsDialog"), GenerationPages::settingsDialog());
    Router::placePart(QStringLiteral("assetPicker"), LibraryPages::assetPicker());
}
