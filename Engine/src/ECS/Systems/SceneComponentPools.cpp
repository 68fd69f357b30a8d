/*
 * Looks up one pool per component type in the given World and keeps the raw pointers, so they
 * describe only the World passed last and need another Refresh before use with a different one.
 */
#include "ECS/Systems/SceneComponentPools.h"

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"

namespace Orvek::ECS {

void SceneComponentPools::Refresh(World* world)
{
    // Assigning a fresh value puts each pointer back to its null default, so none from an earlier
    // World remains.
    if (world == nullptr) {
        *this = {};
        return;
    }
    transformPool = world->FindPool<TransformComponent>();
    meshPool = world->FindPool<MeshComponent>();
    materialPool = world->FindPool<MaterialComponent>();
    materialSlotsPool = world->FindPool<MaterialSlotsComponent>();
    animatorPool = world->FindPool<AnimatorComponent>();
    textPool = world->FindPool<TextComponent>();
    artStylePool = world->FindPool<ArtStyleComponent>();
    sprite2DPool = world->FindPool<Sprite2DComponent>();
    waterVolumePool = world->FindPool<WaterVolumeComponent>();
    water3DPool = world->FindPool<Water3DComponent>();
    lodPool = world->FindPool<LODComponent>();
}

} // namespace Orvek::ECS
