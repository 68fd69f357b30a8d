#pragma once

#include "ECS/Entity.h"
#include "Scripting/ScriptBindingsGameplay.h"

namespace Orvek::ECS {
class World;
}
namespace Orvek::Renderer {
class RenderCamera;
}

namespace Orvek::Gameplay {

/// Plays camera paths: while a CinematicCameraComponent plays, the game camera travels between its waypoints
/// (position, look-at point, field of view), holding at each arrival for that waypoint's hold time.
class CinematicCameraSystem final : public Scripting::ICinematicControl {
public:
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// Starts the entity's path from its first waypoint; nothing with fewer than 2 waypoints.
    void Play(ECS::World* world, ECS::Entity entity) override;
    /// Back to idle at waypoint 0; elapsed time and the finished flag stay.
    void Stop(ECS::World* world, ECS::Entity entity) override;
    /// Any path is playing.
    bool IsPlaying(ECS::World* world) const override;
    /// Plays every path marked to start by itself; the player calls it when the splash ends.
    void PlayAutoPlayPaths(ECS::World* world);
    /// camera may be null: then only the entities' transforms move.
    void Update(ECS::World* world, Renderer::RenderCamera* camera, float dt);

private:
    bool m_Enabled = false;
};

/// The eased segment progress for an easing code (0 linear, 1 in, 2 out, 3 in-out, 4 step).
float CinematicEase(unsigned easing, float t);

} // namespace Orvek::Gameplay
