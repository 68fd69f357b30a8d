/*
 * Sorts a scene into a mode by counting its entities, and now and then logs combinations that may
 * draw slowly or wrongly. Classify stores the counts and the mode; CountFrame reuses the stored
 * sprite count but reads the cameras afresh. Both advance one counter, and whichever call
 * completes the interval prints its own messages.
 */
#include "ECS/Systems/SceneComposition.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"

namespace Orvek::ECS {

namespace {

/// The meshes the shadow passes draw: visible, not a sprite or tilemap, and not made to cast no shadow.
uint32_t CountShadowCasters(const World& world)
{
    uint32_t casters = 0;
    for (const Entity entity : world.GetEntitiesWith<MeshComponent>()) {
        const TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
        if (transform == nullptr || !transform->visible || world.HasComponent<Sprite2DComponent>(entity) ||
            world.HasComponent<TilemapComponent>(entity)) {
            continue;
        }
        const MaterialComponent* material = world.GetComponent<MaterialComponent>(entity);
        // An entity without a material counts as a caster; only a material with castShadows off
        // excludes it.
        if (material == nullptr || material->castShadows) {
            ++casters;
        }
    }
    return casters;
}

} // namespace

bool SceneComposition::Step()
{
    // The call that brings the counter to 300 returns true and restarts it from 0; the 299 before
    // it return false.
    if (++m_Counter < kMessageInterval) {
        return false;
    }
    m_Counter = 0;
    return true;
}

void SceneComposition::Classify(const World& world, bool spritesBatched)
{
    m_Sprites = static_cast<uint32_t>(world.GetEntitiesWith<Sprite2DComponent>().size());
    m_Tilemaps = static_cast<uint32_t>(world.GetEntitiesWith<TilemapComponent>().size());
    // Sprites and tilemaps carry generated meshes of their own: only the meshes beyond them make a 3D scene.
    const uint32_t meshes = static_cast<uint32_t>(world.GetEntitiesWith<MeshComponent>().size());
    // With 15 meshes, 10 sprites and 2 tilemaps, 3 remain. The comparison keeps the unsigned
    // subtraction from wrapping when sprites or tilemaps outnumber the meshes.
    m_Meshes = meshes > m_Sprites + m_Tilemaps ? meshes - m_Sprites - m_Tilemaps : 0;
    // Lights matter only when no mesh remains, so a lit scene of sprites alone is LightsOnly.
    m_Mode = m_Meshes > 0                                       ? SceneMode::Meshes
             : !world.GetEntitiesWith<LightComponent>().empty() ? SceneMode::LightsOnly
                                                                : SceneMode::Unlit;
    if (!Step()) {
        return;
    }
    if (m_Sprites > kManySprites && !spritesBatched) {
        ORVEK_LOG_WARN(RENDER, "%u sprites without batching - consider enabling SpriteBatchRenderer", m_Sprites);
    }
    if (m_Sprites > 0 && m_Meshes > 0) {
        ORVEK_LOG_INFO(RENDER, "Mixed 2D/3D scene: %u sprites, %u meshes, %u shadow casters", m_Sprites, m_Meshes,
                       CountShadowCasters(world));
    }
}

void SceneComposition::CountFrame(const World& world, bool spritesBatched)
{
    if (!Step()) {
        return;
    }
    if (m_Sprites > kManySprites && !spritesBatched) {
        ORVEK_LOG_WARN(RENDER, "Scene has %u sprites without batch renderer — high draw call count", m_Sprites);
    }
    uint32_t perspective = 0;
    uint32_t orthographic = 0;
    for (const Entity entity : world.GetEntitiesWith<CameraComponent>()) {
        const CameraComponent* camera = world.GetComponent<CameraComponent>(entity);
        if (camera == nullptr || !camera->isActive) {
            continue;
        }
        // Projection type 0 counts as perspective and any other value as orthographic; the
        // conditional picks the counter that is incremented.
        ++(camera->projectionType == 0 ? perspective : orthographic);
    }
    if (perspective > 0 && orthographic > 0) {
        ORVEK_LOG_WARN(RENDER,
                       "Mixed camera projections: %u perspective + %u orthographic — may cause unexpected rendering",
                       perspective, orthographic);
    }
}

} // namespace Orvek::ECS
