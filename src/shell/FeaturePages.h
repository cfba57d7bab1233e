#pragma once

// Puts the features' pages together: each feature registers its routes, and the shell places
// the pages one feature shows inside another's (the settings dialog in the signed-in layout,
// the asset picker in the canvas editor). Called once before any QML is loaded; calling it
// again changes nothing.
namespace FeaturePages {

void registerAll();

} // namespace FeaturePages
