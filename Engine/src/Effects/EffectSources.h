#pragma once

#include <vector>

#include "ECS/Entity.h"

namespace Orvek::ECS {
class World;
struct FluidVolumeComponent;
struct GrassVolumeComponent;
struct ParticleEmitterComponent;
struct ShrubVolumeComponent;
struct TransformComponent;
struct TreeVolumeComponent;
} // namespace Orvek::ECS

namespace Orvek::Effects {

/// One of an effect's components with its entity's transform, as the frame's gather found them.
template <typename T>
struct PlacedSource {
    ECS::Entity entity = ECS::kNullEntity;
    const T* component = nullptr;
    const ECS::TransformComponent* transform = nullptr; ///< null without one
};

/// What the effect renderers draw from, taken once a frame: each list in its pool's order.
struct EffectSources {
    std::vector<PlacedSource<ECS::GrassVolumeComponent>> grass;
    std::vector<PlacedSource<ECS::ShrubVolumeComponent>> shrubs;
    std::vector<PlacedSource<ECS::TreeVolumeComponent>> trees;
    std::vector<PlacedSource<ECS::ParticleEmitterComponent>> emitters;
    std::vector<PlacedSource<ECS::FluidVolumeComponent>> fluids;

    void Clear();
};

/// Every vegetation volume, particle emitter and fluid volume of world with its transform, into out (emptied
/// first).
void GatherEffectSources(const ECS::World& world, EffectSources& out);

} // namespace Orvek::Effects
