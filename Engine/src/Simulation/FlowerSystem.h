#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ECS/Entity.h"
#include "Math/Vector3.h"

namespace Orvek::Simulation {
class WindSystem;
}

namespace Orvek::ECS {

class World;
struct FlowerParticleConfigComponent;
struct TetherComponent;

/// One sap, drip, splash or puff particle of the flower system's own list; nothing draws it.
struct FlowerParticle {
    Math::Vector3 position;
    Math::Vector3 velocity; ///< units per second
    Math::Vector3 colour;   ///< red, green, blue
    float age = 0.0f;       ///< seconds since spawn
    float lifetime = 0.0f;  ///< removed when age reaches it
    float size = 0.0f;      ///< shrinks over the life, never below 0.005
    bool marked = false;    ///< burst, drip, stub and splash particles; the puffs are not
};

/// A tether that broke in this update.
struct TetherBreakEvent {
    Entity entity = kNullEntity; ///< the freed part
    Math::Vector3 breakPoint;
    Math::Vector3 bodyPosition;
    Math::Vector3 colour;
    Entity stemEntity = kNullEntity;
    bool withered = false;
    bool healthy = false;
};

/// A freed part that reached its stem's ground in this update.
struct GroundImpactEvent {
    Entity entity = kNullEntity;
    Math::Vector3 position; ///< on the ground
    Math::Vector3 colour;
};

/// The flower-plucking game on a World: parts hang from stems by TetherComponent springs; the left mouse button
/// grabs a part through the picking camera and drags it; a tether stretched, moved or snapped too far breaks, the
/// freed part falls, lands on its stem's ground and is hidden, and every break is counted on the stem and shown in
/// the texts tagged "score_display". Jelly meshes wobble towards the cursor while held. The owner drives it with
/// Update once per played frame; it is not a system of the World and holds no component pointer between updates.
class FlowerSystem {
public:
    static constexpr std::size_t kMaxParticles = 300;

    /// Not owned; null stops the updates.
    void SetWorld(World* world) { m_World = world; }
    World* GetWorld() const { return m_World; }
    /// Update does nothing while off.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }
    /// The entity whose CameraComponent and TransformComponent make the picking camera.
    void SetCameraEntity(Entity camera) { m_CameraEntity = camera; }
    Entity GetCameraEntity() const { return m_CameraEntity; }
    /// The picture's rectangle in window coordinates (the cursor's space).
    void SetViewport(float left, float top, float right, float bottom);
    /// The rendered picture's size in pixels.
    void SetScreenSize(uint32_t width, uint32_t height);
    /// Not owned; without one the stems do not sway and the tethers feel no wind.
    void SetWindSource(const Simulation::WindSystem* wind) { m_Wind = wind; }

    /// One step of dt seconds: grab input, stem sway, tether set-up (once per World), integration, jelly meshes,
    /// joint tracking and breaking, freed parts, particles, landings and the score texts.
    void Update(float dt);

    /// The World was cleared or loaded anew: its ids name other entities. Drops the grab, the events and the
    /// particles and sets the new World's tethers up on the next update. The caller picks the camera again.
    void OnWorldReplaced();

    /// The part being dragged, 0 when none.
    Entity GetGrabbedEntity() const { return m_GrabbedEntity; }
    /// Its distance in front of the camera, taken when it was picked (at least 0.1).
    float GetGrabDepth() const { return m_GrabDepth; }
    const std::vector<FlowerParticle>& GetParticles() const { return m_Particles; }
    /// The breaks and landings of the last update.
    const std::vector<TetherBreakEvent>& GetBreakEvents() const { return m_BreakEvents; }
    const std::vector<GroundImpactEvent>& GetImpactEvents() const { return m_ImpactEvents; }

    /// A break's burst at the break point, drips at the body and a stub; the config (or the built-in shape when
    /// null) sets the counts, speeds and lives.
    void SpawnBreakParticles(const Math::Vector3& breakPoint, const Math::Vector3& bodyPosition,
                             const Math::Vector3& colour, const FlowerParticleConfigComponent* config);
    /// A landing's ring of splash drops just above position.
    void SpawnLandingSplash(const Math::Vector3& position, const Math::Vector3& colour,
                            const FlowerParticleConfigComponent* config);
    /// A landing's four leaf puffs and three puffs of the part's colour.
    void SpawnImpactParticles(const Math::Vector3& position, const Math::Vector3& colour);

private:
    void ProcessGrabInput();
    void SwayStems(float dt);
    void SetupTethers();
    void IntegrateTethers(float dt);
    void UpdateJellyMeshes(float dt);
    void UpdateJointTracking();
    void UpdateDetachedParts(float dt);
    void UpdateParticles(float dt);
    void HandleGroundImpacts();
    void UpdateScoreDisplay();
    void AddParticle(const FlowerParticle& particle);

    World* m_World = nullptr;
    const Simulation::WindSystem* m_Wind = nullptr;
    bool m_Enabled = false;
    float m_Viewport[4] = {0.0f, 0.0f, 0.0f, 0.0f}; ///< left, top, right, bottom
    uint32_t m_RenderWidth = 640;
    uint32_t m_RenderHeight = 360;
    Entity m_CameraEntity = kNullEntity;
    Entity m_GrabbedEntity = kNullEntity;
    float m_GrabDepth = 0.0f;
    std::vector<FlowerParticle> m_Particles;
    bool m_TethersSetUp = false;
    std::vector<TetherBreakEvent> m_BreakEvents;
    std::vector<GroundImpactEvent> m_ImpactEvents;
};

} // namespace Orvek::ECS
