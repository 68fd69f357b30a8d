/*
 * Simulates the particle emitters of a world on the CPU, one after another. For each emitter,
 * Update first makes the pool fit its settings, then RunEmitter spawns by rate and by burst,
 * advances the live particles and may stop the emitter. Live particles fill the front of the pool:
 * Spawn appends at aliveCount, and Advance fills a dead slot with the last live one, so particle
 * order is not kept. All emitters draw from one random state, so the order and number of draws in
 * one affect the particles of those that follow.
 */
#include "Effects/ParticleEmitterSystem.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/World.h"
#include "Math/MathConstants.h"

namespace Orvek::Effects {

namespace {

using ECS::Particle;
using ECS::ParticleEmitterComponent;
using Math::Vector3;

constexpr uint32_t kMaxPoolSize = 16384;
constexpr float kMaxEmissionRate = 5000.0f;
// Limits the spawns owed by an emitter, so a long frame or a pool that was full for a while cannot
// release a huge batch at once.
constexpr float kMaxOwedSpawns = 128.0f;
constexpr float kMinLife = 0.01f;
constexpr float kDegreesToRadians = 0.017453292f;

// The emitter's shape is cast to this type, so changing a number changes the shape of existing
// emitters.
enum class EmitShape : uint8_t { Point = 0, Sphere = 1, Hemisphere = 2, Cone = 3, Box = 4 };

/// The next draw in [0, 1) of the xorshift32 generator whose state is random.
float Draw(uint32_t& random)
{
    // The state must not be zero: the shifts and xors would then yield zero for ever. A nonzero
    // state never reaches zero.
    uint32_t x = random;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    random = x;
    return static_cast<float>(x & 0x7FFFFFFFu) * 4.656613e-10f;
}

/// A draw in [-range, range].
float DrawPlusMinus(uint32_t& random, float range) { return Draw(random) * 2.0f * range - range; }

/// Scripts and scene files can hand in infinities and NaNs; one would make a particle immortal or an emitter
/// spawn without end, so it counts as 0.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

Vector3 Finite(const Vector3& value) { return {Finite(value.x), Finite(value.y), Finite(value.z)}; }

/// A direction spread evenly over the unit sphere; two draws.
Vector3 DrawSphereDirection(uint32_t& random)
{
    const float phi = Draw(random) * 2.0f * Math::kPi;
    // Taking the arc cosine of an even draw in -1 to 1 makes z even, which spreads the directions
    // evenly; an even theta would crowd them at the poles.
    const float theta = std::acos(2.0f * Draw(random) - 1.0f);
    return {std::cos(phi) * std::sin(theta), std::sin(phi) * std::sin(theta), std::cos(theta)};
}

// Adds one particle at the end of the live range, or does nothing when the pool is full. The
// sequence of draws here decides every later particle, so reordering them changes a run.
void Spawn(uint32_t& random, ParticleEmitterComponent& emitter, const Vector3& origin)
{
    if (emitter.aliveCount >= emitter.capacity) {
        return;
    }
    const float radius = Finite(emitter.shapeRadius);
    Vector3 direction{0.0f, 1.0f, 0.0f};
    Vector3 position = origin;
    switch (static_cast<EmitShape>(emitter.shape)) {
    case EmitShape::Point: direction = DrawSphereDirection(random); break;
    case EmitShape::Sphere:
        direction = DrawSphereDirection(random);
        position = origin + direction * radius;
        break;
    case EmitShape::Hemisphere: {
        const float phi = Draw(random) * 2.0f * Math::kPi;
        // The cosine is drawn from 0 to 1 only and goes to y, so directions stay in the upper
        // half.
        const float theta = std::acos(Draw(random));
        direction = {std::cos(phi) * std::sin(theta), std::cos(theta), std::sin(phi) * std::sin(theta)};
        position = origin + direction * radius;
        break;
    }
    case EmitShape::Cone: {
        // The angle is measured from straight up. At 0 degrees the spread is 0 and up is 1, so all
        // particles go straight up.
        const float angle = Finite(emitter.coneAngle) * kDegreesToRadians;
        const float phi = Draw(random) * 2.0f * Math::kPi;
        const float spread = std::sin(angle) * Draw(random);
        const float up = std::cos(Draw(random) * angle);
        direction = {std::cos(phi) * spread, up, std::sin(phi) * spread};
        const float length = direction.Length();
        // Sideways and upward parts are drawn separately, so the length is not 1 and would alter
        // the speed. A nearly zero vector is left alone to avoid dividing by it.
        if (length > 0.0001f) {
            direction /= length;
        }
        break;
    }
    case EmitShape::Box: {
        // Separate statements: the draws go to x, y and z in that order.
        const float x = DrawPlusMinus(random, radius);
        const float y = DrawPlusMinus(random, radius);
        const float z = DrawPlusMinus(random, radius);
        position = origin + Vector3{x, y, z};
        direction = DrawSphereDirection(random);
        break;
    }
    default:
        // Unknown shapes emit straight up from the centre, without a draw.
        break;
    }

    Particle& particle = emitter.particles[emitter.aliveCount];
    const float lifetime = Finite(emitter.lifetime);
    const float lifetimeVariance = Finite(emitter.lifetimeVariance);
    float life = lifetime;
    // Without variance no draw is made here, whereas speed, rotation and rotation speed below draw
    // even for a range of 0. A Point particle thus takes 5 draws without lifetime variance and 6
    // with it.
    if (lifetimeVariance > 0.0f) {
        life = lifetime + DrawPlusMinus(random, lifetimeVariance);
    }
    // Variance can push the life to zero or below. The floor also keeps maxLife above zero, and
    // Advance divides by it.
    life = std::max(life, kMinLife);
    particle.life = life;
    particle.maxLife = life;
    const float speed =
        std::max(0.0f, Finite(emitter.startSpeed) + DrawPlusMinus(random, Finite(emitter.speedVariance)));
    particle.position = position;
    particle.velocity = direction * speed;
    particle.size = Finite(emitter.startSize);
    particle.alpha = Finite(emitter.startAlpha);
    particle.color = Finite(emitter.startColor);
    particle.rotation = Finite(emitter.startRotation) + DrawPlusMinus(random, Finite(emitter.rotationVariance));
    particle.rotationSpeed =
        Finite(emitter.rotationSpeed) + DrawPlusMinus(random, Finite(emitter.rotationSpeedVariance));
    ++emitter.aliveCount;
}

void Advance(ParticleEmitterComponent& emitter, float dt)
{
    const float startSize = Finite(emitter.startSize);
    const float endSize = Finite(emitter.endSize);
    const float sizeMid = Finite(emitter.sizeMid);
    // A negative sizeMid asks for the halfway size: start 1 and end 3 give 2.
    const float mid = sizeMid < 0.0f ? (startSize + endSize) * 0.5f : sizeMid;
    const float speedMid = Finite(emitter.speedMultiplierMid);
    const float speedEnd = Finite(emitter.speedMultiplierEnd);
    const float startAlpha = Finite(emitter.startAlpha);
    const float endAlpha = Finite(emitter.endAlpha);
    const Vector3 startColor = Finite(emitter.startColor);
    const Vector3 endColor = Finite(emitter.endColor);
    const Vector3 gravity = Finite(emitter.gravity);
    const float drag = Finite(emitter.drag);

    uint32_t i = 0;
    while (i < emitter.aliveCount) {
        Particle& particle = emitter.particles[i];
        // Particles spawned earlier in the same update are aged here too, so one whose life is no
        // longer than dt is gone before the update ends.
        particle.life -= dt;
        if (particle.life <= 0.0f) {
            // The last live particle takes the slot, which is examined again.
            particle = emitter.particles[emitter.aliveCount - 1];
            --emitter.aliveCount;
            continue;
        }
        // The share of life used up, from 0 at birth towards 1. The speed factor goes from 1 to
        // speedMid at half life, then to speedEnd.
        const float t = 1.0f - particle.life / particle.maxLife;
        const float speedFactor =
            t < 0.5f ? 1.0f + (speedMid - 1.0f) * 2.0f * t : speedMid + (speedEnd - speedMid) * 2.0f * (t - 0.5f);
        particle.velocity += gravity * dt;
        if (drag > 0.0f) {
            // Without the clamp, strong drag on a long step would reverse the motion: drag 5 and
            // dt 0.3 give -0.5, which becomes 0.
            particle.velocity *= std::max(0.0f, 1.0f - drag * dt);
        }
        // The factor shapes the motion only; the stored velocity stays unscaled.
        particle.position += particle.velocity * speedFactor * dt;
        // Two straight lines that meet at half life. With start 1, mid 4 and end 0, the size is
        // 2.5 at t 0.25 and 2 at t 0.75.
        particle.size = t < 0.5f ? startSize + (mid - startSize) * 2.0f * t : mid + (endSize - mid) * 2.0f * (t - 0.5f);
        particle.alpha = startAlpha + (endAlpha - startAlpha) * t;
        particle.color = startColor + (endColor - startColor) * t;
        particle.rotation += particle.rotationSpeed * dt;
        ++i;
    }
}

void RunEmitter(uint32_t& random, ParticleEmitterComponent& emitter, float dt, const Vector3& origin)
{
    // A stopped emitter is frozen whole: its live particles neither move nor age.
    if (!emitter.isPlaying) {
        return;
    }
    emitter.elapsed += dt;

    const float rate = Finite(emitter.emissionRate);
    if (rate > 0.0f) {
        // Fractions carry over between updates. At rate 100 and dt 0.016 the sum is 1.6, so one
        // particle spawns and 0.6 stays; the next update reaches 2.2 and spawns two.
        emitter.emitAccumulator =
            std::min(kMaxOwedSpawns, std::min(rate, kMaxEmissionRate) * dt + emitter.emitAccumulator);
        // What a full pool refuses stays owed.
        while (emitter.emitAccumulator >= 1.0f && emitter.aliveCount < emitter.capacity) {
            Spawn(random, emitter, origin);
            emitter.emitAccumulator -= 1.0f;
        }
    }

    const float burstInterval = Finite(emitter.burstInterval);
    if (emitter.burstCount > 0 && burstInterval > 0.0f) {
        emitter.burstTimer += dt;
        if (emitter.burstTimer >= burstInterval) {
            // Subtracting keeps the overshoot, so the rhythm does not drift: a timer of 0.7 with
            // interval 0.5 goes on from 0.2. At most one burst fires per update, and unlike the
            // rate above, what the pool refuses is not owed.
            emitter.burstTimer -= burstInterval;
            for (int32_t n = 0; n < emitter.burstCount && emitter.aliveCount < emitter.capacity; ++n) {
                Spawn(random, emitter, origin);
            }
        }
    }

    Advance(emitter, dt);

    // The time test keeps an emitter that has not spawned anything yet from stopping at once. With
    // lifetime 2 and variance 0.5 it can stop only after 2.5 seconds.
    if (!emitter.loop && emitter.aliveCount == 0 &&
        emitter.elapsed > Finite(emitter.lifetime) + Finite(emitter.lifetimeVariance)) {
        emitter.isPlaying = false;
    }
}

/// Sets the pool up on first sight and follows changes of maxParticles; the only allocations of an update.
void PreparePool(ParticleEmitterComponent& emitter)
{
    const uint32_t wanted = std::min(emitter.maxParticles, kMaxPoolSize);
    if (!emitter.initialized) {
        emitter.particles.assign(wanted, Particle{});
        emitter.capacity = wanted;
        emitter.aliveCount = 0;
        emitter.emitAccumulator = 0.0f;
        emitter.burstTimer = 0.0f;
        emitter.elapsed = 0.0f;
        emitter.initialized = true;
        // When playOnAwake is off, isPlaying keeps the value it already had.
        if (emitter.playOnAwake) {
            emitter.isPlaying = true;
        }
        return;
    }
    // The pool's own length is what indexing trusts, so a capacity that disagrees with it is mended too.
    if (wanted != emitter.capacity || emitter.particles.size() != wanted) {
        emitter.particles.resize(wanted); // keeps the first live particles
        emitter.capacity = wanted;
    }
    // After a shrink the live count may exceed the pool, and Advance would index past its end. The
    // particles beyond the new capacity are lost.
    emitter.aliveCount = std::min(emitter.aliveCount, emitter.capacity);
}

} // namespace

void ParticleEmitterSystem::Update(float dt, ECS::World* world)
{
    if (world == nullptr) {
        return;
    }
    for (const ECS::Entity entity : world->GetEntitiesWith<ParticleEmitterComponent>()) {
        if (!world->IsValid(entity)) {
            continue;
        }
        const ECS::TransformComponent* transform = world->GetComponent<ECS::TransformComponent>(entity);
        ParticleEmitterComponent* emitter = world->GetComponent<ParticleEmitterComponent>(entity);
        if (transform == nullptr || emitter == nullptr) {
            continue;
        }
        // Must come before RunEmitter, which indexes the pool by capacity and aliveCount without
        // checking its real length.
        PreparePool(*emitter);
        // The entity's own position: particles live in world units and parents are not applied.
        RunEmitter(m_RandomState, *emitter, dt, transform->position);
    }
}

} // namespace Orvek::Effects
