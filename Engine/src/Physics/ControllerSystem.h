#pragma once

// Moves the player-controlled entities from input once per game frame: the seven character and vehicle
// controllers, then the follow, look-at and 2D camera components. Main thread only.

#include "ECS/Entity.h"
#include "Math/MathTypes.h"

namespace Orvek::ECS {
class World;
struct ControllerSettings;
struct TransformComponent;
struct Platformer2DController;
struct TopDown2DController;
struct TopDown3DController;
struct ThirdPersonController;
struct FirstPersonController;
struct SurfaceAlignedController;
struct VehicleController;
} // namespace Orvek::ECS
namespace Orvek::Renderer {
class RenderCamera;
}
namespace Orvek::InputSystem {
class InputActionMap;
}

namespace Orvek::Physics {

class IPhysicsBackend;
class IPhysicsBackend2D;

/// The accessibility choices the controllers honour, copied once when a game starts.
struct ControllerMotionOptions {
    bool reducedMotion = false;      ///< no head bob, sprint field of view or vehicle tilt
    bool disableScreenShake = false; ///< 2D camera shakes only run out their time
    bool disableFOVEffects = false;  ///< no sprint field of view
    bool invertMouseY = false;       ///< vertical look inverted
};

class ControllerSystem {
public:
    /// Null: Update does nothing.
    void SetWorld(ECS::World* world) { m_World = world; }
    /// The camera driven when no camera entity with a transform is set; may be null.
    void SetRenderCamera(Renderer::RenderCamera* camera) { m_RenderCamera = camera; }
    /// Both back-ends, either may be null; called again whenever the player re-creates them.
    void SetPhysics(IPhysicsBackend* physics3D, IPhysicsBackend2D* physics2D);
    /// With a map, every controller reads the game actions instead of raw keys; null reads the keys.
    void SetInputActionMap(const InputSystem::InputActionMap* actions) { m_Actions = actions; }
    /// The scene's camera entity the controllers place; 0 drives the render camera instead.
    void SetCameraEntity(ECS::Entity entity) { m_CameraEntity = entity; }
    ECS::Entity GetCameraEntity() const { return m_CameraEntity; }
    void SetMotionOptions(const ControllerMotionOptions& options) { m_Options = options; }
    const ControllerMotionOptions& GetMotionOptions() const { return m_Options; }
    /// Off until a game starts; off again at shutdown.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// One frame of every controller kind in a fixed order, then the followers, lookers and 2D cameras.
    void Update(float dt);

    // Operations the controllers share.

    /// x right, y forward, at most length 1: from the actions when a map is set, else the settings' devices.
    Math::Vector2 GetMoveInput(const ECS::ControllerSettings& settings) const;
    bool IsJumpPressed() const;
    bool IsSprintHeld() const;
    bool IsDashPressed() const;
    /// Highest floor under a capsule of radius r and half height h centred at p, by three rays down from its
    /// feet. sweptDown > 0 starts the rays that much higher and reaches that much further, so a capsule that
    /// fell that far this frame still finds the floor it passed into. True and outputs written on a hit.
    bool ProbeGround2D(const Math::Vector2& p, float& groundY, ECS::Entity& groundEntity, float r, float h,
                       float sweptDown = 0.0f) const;
    /// Nearest wall in the direction of moveX within r + 0.15 of p; swept > 0 starts the rays that far back
    /// against the move and reaches that much further. True and wallX written on a hit.
    bool ProbeWall2D(const Math::Vector2& p, float moveX, float& wallX, float r, float h, float swept = 0.0f) const;
    /// Ground within 1 below point, skipping the ignored entity; without a hit the plane y = 0 holds points at or
    /// below 0.1.
    bool ProbeGroundHeight3D(const Math::Vector3& point, float& groundY, ECS::Entity ignored) const;
    /// Places the camera entity (when it has a transform) or else the render camera at eye, looking at target.
    void SetCameraTransform(const Math::Vector3& eye, const Math::Vector3& target, const Math::Vector3& up);
    /// Cell-by-cell movement; false when grid movement is off. planar moves on x/y, otherwise on x/z.
    bool StepGridMovement(ECS::ControllerSettings& settings, ECS::TransformComponent& transform,
                          const Math::Vector2& input, float dt, bool planar) const;

private:
    void UpdatePlatformer2D(ECS::Platformer2DController& c, ECS::TransformComponent& t, float dt);
    void UpdateTopDown2D(ECS::TopDown2DController& c, ECS::TransformComponent& t, float dt);
    void UpdateTopDown3D(ECS::TopDown3DController& c, ECS::TransformComponent& t, float dt);
    void UpdateThirdPerson(ECS::Entity e, ECS::ThirdPersonController& c, ECS::TransformComponent& t, float dt);
    void UpdateFirstPerson(ECS::Entity e, ECS::FirstPersonController& c, ECS::TransformComponent& t, float dt);
    void UpdateSurfaceAligned(ECS::SurfaceAlignedController& c, ECS::TransformComponent& t, float dt);
    void UpdateVehicle(ECS::Entity e, ECS::VehicleController& c, ECS::TransformComponent& t, float dt);
    void UpdateFollowers(float dt);
    void UpdateLookers(float dt);
    void UpdateCameras2D(float dt);

    /// Creates the entity's 3D character when the back-end has none for it yet.
    void EnsureCharacter(ECS::Entity e, const ECS::TransformComponent& t);
    /// The sprint rule of the walking 3D controllers: held, moving and allowed, paid from the entity's stamina.
    bool SprintGate(ECS::Entity e, float moveLength, bool allowed, float dt);
    /// The camera's current position for smoothing: the camera entity's, else the render camera's, else fallback.
    Math::Vector3 CurrentCameraPosition(const Math::Vector3& fallback) const;
    /// The vertical look sign: +1 when the inverted-look copy is set, else -1.
    float LookSign() const { return m_Options.invertMouseY ? 1.0f : -1.0f; }

    ECS::World* m_World = nullptr;
    Renderer::RenderCamera* m_RenderCamera = nullptr;
    IPhysicsBackend* m_Physics3D = nullptr;
    IPhysicsBackend2D* m_Physics2D = nullptr;
    const InputSystem::InputActionMap* m_Actions = nullptr;
    ECS::Entity m_CameraEntity = ECS::kNullEntity;
    bool m_Enabled = false;
    ControllerMotionOptions m_Options;
};

} // namespace Orvek::Physics
