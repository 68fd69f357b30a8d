/*
 * Walks a world's component pools and records, for each volume or emitter, its entity, a pointer
 * to its component and a pointer to its transform. GatherEffectSources finds the transform pool
 * once and hands it to Take for each list. The entries point at the components instead of copying
 * them, so they hold only while the pools' storage stays put.
 */
#include "Effects/EffectSources.h"

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/TerrainComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"

namespace Orvek::Effects {

namespace {

template <typename T>
void Take(const ECS::World& world, const ECS::ComponentPool<ECS::TransformComponent>* transforms,
          std::vector<PlacedSource<T>>& out)
{
    // Emptied before the pool lookup, so a world without this pool leaves no pointers from an
    // earlier gather.
    out.clear();
    const ECS::ComponentPool<T>* pool = world.FindPool<T>();
    if (pool == nullptr) {
        return;
    }
    const std::vector<ECS::Entity>& entities = pool->GetEntities();
    const auto components = pool->GetComponents();
    out.reserve(components.size());
    for (size_t i = 0; i < components.size(); ++i) {
        out.push_back({entities[i], &components[i], transforms != nullptr ? transforms->Get(entities[i]) : nullptr});
    }
}

} // namespace

void EffectSources::Clear()
{
    grass.clear();
    shrubs.clear();
    trees.clear();
    emitters.clear();
    fluids.clear();
}

void GatherEffectSources(const ECS::World& world, EffectSources& out)
{
    const ECS::ComponentPool<ECS::TransformComponent>* transforms = world.FindPool<ECS::TransformComponent>();
    Take(world, transforms, out.grass);
    Take(world, transforms, out.shrubs);
    Take(world, transforms, out.trees);
    Take(world, transforms, out.emitters);
    Take(world, transforms, out.fluids);
}

} // namespace Orvek::Effects
