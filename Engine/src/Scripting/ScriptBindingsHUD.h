#pragma once

class asIScriptEngine;

// The HUD and text modules: HUD_* (an entity's on-screen bar, text or crosshair widget) and Text_* (an
// entity's rasterised text), on the scripts' World.
namespace Orvek::Scripting {

/// The HUD overlay's switch, which graphs reach; the HUD system sits above the script layer, so its owner hands in
/// this view.
class IHudControl {
public:
    virtual ~IHudControl() = default;
    virtual bool IsEnabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

/// The HUD module's thirteen functions; failures are logged and registration goes on.
void RegisterHUDBindings(asIScriptEngine* engine);
/// The text module's eight functions; every setter marks the text for rasterising again.
void RegisterTextBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
