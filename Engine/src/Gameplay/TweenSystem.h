#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
struct TweenEntry;
} // namespace Orvek::ECS

namespace Orvek::Scripting {
class ScriptEngine;
}

namespace Orvek::Gameplay {

/// Animates entity properties from a start to an end value over time, as the entities' tween components say.
class TweenSystem {
public:
    /// Completion methods run on this engine; null (the default) skips them.
    void SetScriptEngine(Scripting::ScriptEngine* engine) { m_ScriptEngine = engine; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// Starts every tween of an auto-play component, and every tween already marked playing.
    void StartAutoPlayTweens(ECS::World& world);

    /// Advances every playing tween, then calls the completion methods of the tweens that finished.
    void Update(ECS::World& world, float dt);

private:
    Scripting::ScriptEngine* m_ScriptEngine = nullptr;
    bool m_Enabled = true;
    std::vector<std::pair<ECS::Entity, std::string>> m_PendingCompletions; ///< reused from frame to frame
    std::string m_Declaration;                                             ///< reused from frame to frame
};

/// Writes the tween's value at progress (0 to 1, run backwards while its direction is not positive) into its
/// target, and keeps it as the tween's current value. A missing target is skipped.
void ApplyTween(ECS::World& world, ECS::Entity entity, ECS::TweenEntry& tween, float progress);

/// Copies the property's current value into the tween's start (a rotation as Euler angles); nothing for a plain
/// number or a missing target.
void CaptureTweenStart(ECS::World& world, ECS::Entity entity, ECS::TweenEntry& tween);

} // namespace Orvek::Gameplay
