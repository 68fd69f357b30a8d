#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "Effects/EffectSources.h"

namespace Orvek::Effects {

/// One camera-facing quad of the particle instance buffer (binding 1, per instance), as the particle shaders
/// read it.
struct ParticleInstance {
    float worldPos[3] = {0.0f, 0.0f, 0.0f}; ///< quad centre in world space
    float size = 0.0f;                      ///< edge length
    float alpha = 0.0f;
    float stretchDir[2] = {0.0f, 0.0f}; ///< direction of travel in x and y
    float stretch = 1.0f;               ///< vertical stretch of the quad; below 1 counts as 1
};
static_assert(sizeof(ParticleInstance) == 32, "the particle pipeline's instance stride");

/// Fills out with the live particles of every started emitter whose entity has a visible transform, in
/// emitter and particle order, at most capacity of them. Returns how many live particles were left out.
uint32_t BuildParticleInstances(std::span<const PlacedSource<ECS::ParticleEmitterComponent>> emitters,
                                uint32_t capacity, std::vector<ParticleInstance>& out);

} // namespace Orvek::Effects
