#pragma once

class asIScriptEngine;

// The HUD and text modules: HUD_* (an entity's on-screen bar, text or crosshair widget) and Text_* (an
// entity's rasterised text), on the scripts' World.
namespace Orvek::Scripting {

/// The HUD module's thirteen functions; failures are logged and registration goes on.
void RegisterHUDBindings(asIScriptEngine* engine);
/// The text module's eight functions; every setter marks the text for rasterising again.
void RegisterTextBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
