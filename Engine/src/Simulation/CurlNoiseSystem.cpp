/*
 * Adds the velocity that noise fields give to CPU particles. For each field that has a transform,
 * Update first moves the field's own noise time on, then hands each playing emitter to
 * PushParticles, which tests every live particle against the field's axis-aligned box, fades the
 * curl sample by the distance to the box faces and adds it to the velocity. Particle positions are
 * only read here, so overlapping fields simply add up. The drift lives in the component as
 * noiseTime, so the system keeps nothing between frames but its World pointer.
 */
#include "Simulation/CurlNoiseSystem.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"
#include "Math/Noise.h"

namespace Orvek::Simulation {

namespace {

using ECS::CurlNoiseFieldComponent;
using ECS::ParticleEmitterComponent;
using Math::Vector3;

// Each octave costs twelve gradient samples per particle per frame; more than this only adds cost.
constexpr int32_t kMaxFieldOctaves = 16;

/// A field whose size, strength or drift is not a number pushes nothing and stays where it is.
bool IsUsable(const CurlNoiseFieldComponent& field)
{
    return std::isfinite(field.amplitude) && std::isfinite(field.frequency) && std::isfinite(field.timeScale) &&
           Math::IsFinite(field.halfExtents);
}

/// 1 - the largest of the per-axis ratios of distance to extent (an axis without extent counts 0).
float EdgeDistance(const Vector3& d, const Vector3& e)
{
    // With distance (1, 0, 0) and extent (4, 2, 2) the ratios are 0.25, 0 and 0, so the result is
    // 0.75; it is 1 at the centre and 0 on a face.
    const auto ratio = [](float distance, float extent) { return extent > 0.0f ? distance / extent : 0.0f; };
    return 1.0f - std::max({ratio(d.x, e.x), ratio(d.y, e.y), ratio(d.z, e.z)});
}

// None pushes at full strength up to the faces; Linear fades evenly, and any other value takes the
// smoothstep curve, where l = 0.25 gives about 0.156.
float Weight(uint8_t falloff, const Vector3& d, const Vector3& e)
{
    if (falloff == static_cast<uint8_t>(ECS::CurlNoiseFalloff::None)) {
        return 1.0f;
    }
    const float l = EdgeDistance(d, e);
    return falloff == static_cast<uint8_t>(ECS::CurlNoiseFalloff::Linear) ? l : l * l * (3.0f - 2.0f * l);
}

void PushParticles(const CurlNoiseFieldComponent& field, const Vector3& centre, ParticleEmitterComponent& emitter,
                   float dt)
{
    const Vector3 e = field.halfExtents;
    const int32_t octaves = std::min(field.octaves, kMaxFieldOctaves);
    const uint32_t seed = static_cast<uint32_t>(field.seed);
    // Bounded by the vector's size as well, so an aliveCount larger than the storage never indexes
    // past it.
    const std::size_t live = std::min<std::size_t>(emitter.aliveCount, emitter.particles.size());
    for (std::size_t i = 0; i < live; ++i) {
        ECS::Particle& particle = emitter.particles[i];
        const Vector3 p = particle.position;
        const Vector3 d{std::fabs(p.x - centre.x), std::fabs(p.y - centre.y), std::fabs(p.z - centre.z)};
        // Written as a negated test so that a particle with a NaN position is skipped too, as
        // every comparison with NaN is false.
        if (!(d.x <= e.x && d.y <= e.y && d.z <= e.z)) {
            continue;
        }
        const float weight = Weight(field.falloff, d, e);
        // Time shifts only the z at which the noise is sampled, so the pattern slides through the
        // box while the box stays put.
        const Vector3 flow = Noise::Curl3D(p.x, p.y, p.z + field.noiseTime, octaves, field.lacunarity,
                                           field.persistence, field.frequency, seed);
        const Vector3 push = flow * field.amplitude * weight * dt;
        // A huge lacunarity or persistence can still overflow the sum; such a push is dropped.
        if (Math::IsFinite(push)) {
            particle.velocity += push;
        }
    }
}

} // namespace

void CurlNoiseSystem::Update(float dt)
{
    if (m_World == nullptr) {
        return;
    }
    const std::vector<ECS::Entity> fields = m_World->GetEntitiesWith<CurlNoiseFieldComponent>();
    std::vector<ECS::Entity> emitters;
    bool emittersListed = false;
    for (const ECS::Entity entity : fields) {
        const ECS::TransformComponent* transform = m_World->GetComponent<ECS::TransformComponent>(entity);
        CurlNoiseFieldComponent* field = m_World->GetComponent<CurlNoiseFieldComponent>(entity);
        if (transform == nullptr || field == nullptr || !IsUsable(*field)) {
            continue;
        }
        // Advanced before the affectParticles test, so a field that is switched off keeps
        // drifting.
        field->noiseTime += dt * field->timeScale;
        if (!field->affectParticles) {
            continue;
        }
        // Listed at most once per Update, and only when some field pushes particles.
        if (!emittersListed) {
            emitters = m_World->GetEntitiesWith<ParticleEmitterComponent>();
            emittersListed = true;
        }
        for (const ECS::Entity emitterEntity : emitters) {
            ParticleEmitterComponent* emitter = m_World->GetComponent<ParticleEmitterComponent>(emitterEntity);
            if (emitter != nullptr && emitter->isPlaying) {
                PushParticles(*field, transform->position, *emitter, dt);
            }
        }
    }
}

} // namespace Orvek::Simulation
