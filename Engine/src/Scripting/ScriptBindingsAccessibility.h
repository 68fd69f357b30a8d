#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Scripting/ScriptServices.h"

class asIScriptEngine;

namespace Orvek::Math {
struct Vector3;
}

// The accessibility module: Subtitle_* (subtitles and captions), Announcer_* (the on-screen announcer),
// Colorblind_* and Accessibility_* (the player's accessibility record) and the call that saves the record.
// The subtitle queue, the announcer and the record live above the script layer, so their owner hands in the
// narrow views below. Every function does nothing and returns its default while its service is null.
namespace Orvek::Scripting {

/// The subtitle queue as scripts reach it.
class ScriptSubtitles {
public:
    virtual ~ScriptSubtitles() = default;
    /// Queued only while subtitles are enabled.
    virtual void Show(const std::string& text, const std::string& speaker, const Math::Vector3& color,
                      float duration) = 0;
    /// Queued only while captions are enabled; no direction.
    virtual void ShowCaption(const std::string& text, float duration) = 0;
    virtual void Clear() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetFontSize(float size) = 0;
    virtual float FontSize() const = 0;
};

/// The announcer as scripts reach it.
class ScriptAnnouncer {
public:
    virtual ~ScriptAnnouncer() = default;
    /// ACTION priority, or WARNING when urgent.
    virtual void Announce(const std::string& text, bool urgent) = 0;
    virtual void Clear() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
};

/// The enum ColorblindMode and the module's thirty functions; failures are logged and registration goes on.
void RegisterAccessibilityBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
