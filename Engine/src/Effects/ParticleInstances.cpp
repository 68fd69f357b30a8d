/*
 * Flattens the particle pools of many emitters into one list of quad instances laid out for the
 * GPU. Emitters are walked in the order given and their first alive particles copied until the
 * list holds capacity entries. From then on particles are only counted, so the caller learns how
 * much was cut.
 */
#include "Effects/ParticleInstances.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/ParticleComponents.h"

namespace Orvek::Effects {

namespace {
constexpr float kStillSpeed = 0.001f; ///< below this a stretched particle points straight up
}

uint32_t BuildParticleInstances(std::span<const PlacedSource<ECS::ParticleEmitterComponent>> emitters,
                                uint32_t capacity, std::vector<ParticleInstance>& out)
{
    out.clear();
    uint32_t dropped = 0;
    for (const PlacedSource<ECS::ParticleEmitterComponent>& source : emitters) {
        const ECS::TransformComponent* transform = source.transform;
        const ECS::ParticleEmitterComponent* emitter = source.component;
        if (transform == nullptr || !transform->visible || emitter == nullptr || !emitter->initialized) {
            continue;
        }
        // The emitter system clamps this too; a count written by anything else must not read past the pool.
        const size_t alive = std::min<size_t>(emitter->aliveCount, emitter->particles.size());
        const bool stretched = emitter->renderMode == 1 && emitter->velocityStretchScale > 0.0f;
        for (size_t i = 0; i < alive; ++i) {
            if (out.size() >= capacity) {
                // Counts what is left of this emitter; once the list is full, later emitters
                // arrive here at i = 0 and add their whole count. With capacity 100 and emitters
                // of 80, 50 and 10 particles the result is 30 + 10 = 40.
                dropped += static_cast<uint32_t>(alive - i);
                break;
            }
            const ECS::Particle& particle = emitter->particles[i];
            ParticleInstance& instance = out.emplace_back();
            instance.worldPos[0] = particle.position.x;
            instance.worldPos[1] = particle.position.y;
            instance.worldPos[2] = particle.position.z;
            instance.size = 2.0f * particle.size;
            instance.alpha = particle.alpha;
            if (stretched) {
                const float speed =
                    std::sqrt(particle.velocity.x * particle.velocity.x + particle.velocity.y * particle.velocity.y +
                              particle.velocity.z * particle.velocity.z);
                // At scale 0.5 a speed of 6 stretches to 3, while a speed of 1 gives 0.5 and is
                // raised to 1.
                instance.stretch = std::max(1.0f, speed * emitter->velocityStretchScale); // NaN gives 1
                // Keeps the division away from zero; a NaN speed fails this test too and points
                // straight up.
                if (speed > kStillSpeed) {
                    instance.stretchDir[0] = particle.velocity.x / speed;
                    instance.stretchDir[1] = particle.velocity.y / speed;
                } else {
                    instance.stretchDir[1] = 1.0f;
                }
            }
        }
    }
    return dropped;
}

} // namespace Orvek::Effects
