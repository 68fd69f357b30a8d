// The flower system's own particle list (sap bursts, drips, splashes and puffs) and its jelly meshes.
#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Simulation/FlowerSystem.h"

namespace Orvek::ECS {

using Math::Vector3;

namespace {

constexpr float kTurn = 6.28318f;
constexpr Vector3 kStemGreen{0.08f, 0.35f, 0.05f};

/// A count from a scene record: signed there, so a negative one must not reach a reservation as a huge size.
int32_t ClampedCount(int32_t count) { return std::clamp(count, 0, static_cast<int32_t>(FlowerSystem::kMaxParticles)); }

float Fraction(std::size_t n, uint32_t multiplier, uint32_t offset)
{
    return static_cast<float>((multiplier * n + offset) % 100u) / 100.0f;
}

} // namespace

void FlowerSystem::AddParticle(const FlowerParticle& particle)
{
    // Once the list is full, new particles are dropped silently and the ones already alive keep
    // their places.
    if (m_Particles.size() < kMaxParticles) {
        m_Particles.push_back(particle);
    }
}

// Throws three groups: a ring from the break that also heads toward the body, drips falling from
// the body, and three heavier drops from the break. A config replaces the counts, speeds and
// lifetimes of the first two groups; the third keeps its count of three and scales with the drip
// values.
void FlowerSystem::SpawnBreakParticles(const Vector3& breakPoint, const Vector3& bodyPosition, const Vector3& colour,
                                       const FlowerParticleConfigComponent* config)
{
    const int32_t bursts = config != nullptr ? ClampedCount(config->breakBurstCount) : 10;
    const float burstSpeed = config != nullptr ? config->breakBurstSpeed : 2.5f;
    const float burstLife = config != nullptr ? config->breakBurstLifetime : 0.3f;
    const int32_t drips = config != nullptr ? ClampedCount(config->breakDripCount) : 6;
    const float dripSpeed = config != nullptr ? config->breakDripSpeed : 3.0f;
    const float dripLife = config != nullptr ? config->breakDripLifetime : 0.5f;
    // Room for the three fixed drops is included. The cap matches AddParticle, which will not grow
    // the list further.
    m_Particles.reserve(std::min(kMaxParticles, m_Particles.size() + static_cast<std::size_t>(bursts + drips + 3)));

    const Vector3 toBody = bodyPosition - breakPoint;
    const float length = toBody.Length();
    // When the body sits on the break point there is no direction to normalise, so up is used.
    const Vector3 dir = length > 1e-6f ? toBody / length : Vector3{0.0f, 1.0f, 0.0f};
    for (int32_t i = 0; i < bursts; ++i) {
        const float angle = static_cast<float>(i) / static_cast<float>(bursts) * kTurn;
        const float k = static_cast<float>(i % 3);
        // The speed cycles through three values so that neighbours in the ring separate: a
        // burstSpeed of 2.5 gives 1.75, 2.25 and 2.75. Of that, 0.4 goes around the ring and 0.6
        // toward the body, with an extra downward push of 1 to 2.
        const float u = (0.2f * k + 0.7f) * burstSpeed;
        AddParticle({breakPoint,
                     {0.4f * u * std::cos(angle) + 0.6f * u * dir.x, -1.0f - 0.5f * k + 0.6f * u * dir.y,
                      0.4f * u * std::sin(angle) + 0.6f * u * dir.z},
                     kStemGreen,
                     0.0f,
                     burstLife,
                     0.035f,
                     true});
    }
    // The constant is 0.6 of kStemGreen, so the sap is 40% flower colour and 60% stem green.
    const Vector3 sap = colour * 0.4f + Vector3{0.048f, 0.21f, 0.03f};
    for (int32_t i = 0; i < drips; ++i) {
        const float angle = static_cast<float>(i) / static_cast<float>(drips) * kTurn;
        // Downward speeds also cycle in threes: a dripSpeed of 3 gives 3, 4 and 5.
        AddParticle({bodyPosition,
                     {0.4f * std::cos(angle), -dripSpeed - static_cast<float>(i % 3), 0.4f * std::sin(angle)},
                     sap,
                     0.0f,
                     dripLife,
                     0.08f,
                     true});
    }
    for (int i = 0; i < 3; ++i) {
        // 2.09 radians is about a third of a turn, which spaces the three drops evenly.
        const float angle = 2.09f * static_cast<float>(i);
        AddParticle({breakPoint,
                     {0.2f * std::cos(angle), -0.7f * dripSpeed, 0.2f * std::sin(angle)},
                     kStemGreen,
                     0.0f,
                     0.8f * dripLife,
                     0.06f,
                     true});
    }
}

void FlowerSystem::SpawnLandingSplash(const Vector3& position, const Vector3& colour,
                                      const FlowerParticleConfigComponent* config)
{
    // Without a config the splash is wider and lives longer than the record's defaults.
    const int32_t drops = config != nullptr ? ClampedCount(config->splashCount) : 12;
    const float speed = config != nullptr ? config->splashSpeed : 1.5f;
    const float kick = config != nullptr ? config->splashUpKick : 2.5f;
    const float life = config != nullptr ? config->splashLifetime : 0.7f;
    m_Particles.reserve(std::min(kMaxParticles, m_Particles.size() + static_cast<std::size_t>(drops)));
    const Vector3 blend = colour * 0.4f + Vector3{0.06f, 0.3f, 0.048f};
    for (int32_t i = 0; i < drops; ++i) {
        const float angle = static_cast<float>(i) / static_cast<float>(drops) * kTurn;
        const float k = static_cast<float>(i % 3);
        // Every third drop goes furthest and lasts longest: with no config the outward term w is
        // 1.5, 2 or 2.5, the upward speed 2.5, 3.3 or 4.1, and the life 0.7, 0.9 or 1.1 s.
        const float w = 0.5f * k + speed;
        AddParticle({position + Vector3{0.0f, 0.05f, 0.0f},
                     {0.6f * w * std::cos(angle), 0.8f * k + kick, 0.6f * w * std::sin(angle)},
                     blend,
                     0.0f,
                     0.2f * k + life,
                     0.06f,
                     true});
    }
}

void FlowerSystem::SpawnImpactParticles(const Vector3& position, const Vector3& colour)
{
    m_Particles.reserve(std::min(kMaxParticles, m_Particles.size() + 7));
    // The spread comes from the list's length, not from a random source.
    for (const uint32_t offset : {0u, 29u, 58u, 87u}) {
        // The length is read again for each particle and grows by one with each that is added, so
        // the four differ: starting from an empty list, c is 0, 0.82, 0.64 and 0.46. The same
        // starting length gives the same pattern again.
        const float c = Fraction(m_Particles.size(), 53u, offset);
        AddParticle({{position.x + 0.05f * c, position.y + 0.02f, position.z + 0.05f * (1.0f - c)},
                     {0.15f * std::cos(kTurn * c), 1.5f + c, 0.15f * std::sin(kTurn * c)},
                     {0.15f + 0.1f * c, 0.55f + 0.2f * c, 0.1f},
                     0.0f,
                     0.5f + 0.3f * c,
                     0.03f + 0.02f * c,
                     false});
    }
    const uint32_t offsets[3] = {0u, 67u, 134u};
    for (int j = 0; j < 3; ++j) {
        const float c = Fraction(m_Particles.size(), 41u, offsets[j]);
        // The three are a third of a turn apart, each turned further by up to 0.99 radians so that
        // the ring looks uneven.
        const float angle = static_cast<float>(j) / 3.0f * kTurn + c;
        AddParticle({{position.x, position.y + 0.1f + 0.05f * c, position.z},
                     {0.3f * std::cos(angle), 2.0f + 0.8f * c, 0.3f * std::sin(angle)},
                     colour,
                     0.0f,
                     0.4f + 0.2f * c,
                     0.04f + 0.02f * c,
                     false});
    }
}

// Ages, drops and moves the particles in one pass. Gravity comes from the first particle config
// found and the cut-off height from the first stem, and both apply to the whole list, whichever
// flower a particle came from.
void FlowerSystem::UpdateParticles(float dt)
{
    const auto& configs = m_World->GetEntitiesWith<FlowerParticleConfigComponent>();
    const float gravity = configs.empty()
                              ? 9.81f
                              : m_World->GetComponent<FlowerParticleConfigComponent>(configs.front())->particleGravity;
    const auto& stems = m_World->GetEntitiesWith<FlowerStemComponent>();
    const float floor =
        stems.empty() ? -10.0f : m_World->GetComponent<FlowerStemComponent>(stems.front())->groundLevel - 0.5f;
    std::size_t kept = 0;
    for (FlowerParticle& particle : m_Particles) {
        particle.age += dt;
        // Tested before the move, so a particle that sinks below the floor in this update is
        // removed in the next. Dropping it once its age reaches its lifetime also keeps a lifetime
        // of 0 out of the division below.
        if (particle.age >= particle.lifetime || particle.position.y < floor) {
            continue;
        }
        particle.velocity.y -= gravity * dt;
        particle.position += particle.velocity * dt;
        // Shrinks faster with age: at 60 updates per second, a particle halfway through its life
        // loses 15% of its size per update.
        particle.size *= 1.0f - (particle.age / particle.lifetime) * 0.3f * dt * 60.0f;
        // A long dt can make the factor above negative: 0.1 s at 90% of the life gives -0.62. The
        // lower limit turns that into the smallest size.
        particle.size = particle.size < 0.005f ? 0.005f : particle.size;
        // kept never runs ahead of the particle being read, so survivors can be copied down within
        // the same list, in order.
        m_Particles[kept++] = particle;
    }
    m_Particles.resize(kept);
}

// Each vertex is a damped spring that pulls toward its rest position, or toward a point shifted
// along the pull while the part is grabbed. Rest positions are captured once, then velocity and
// position are stepped, and the result is held within maxStretch of rest.
void FlowerSystem::UpdateJellyMeshes(float dt)
{
    for (const Entity entity : m_World->GetEntitiesWith<JellyMeshComponent>()) {
        auto* jelly = m_World->GetComponent<JellyMeshComponent>(entity);
        const auto* tether = m_World->GetComponent<TetherComponent>(entity);
        auto* mesh = m_World->GetComponent<MeshComponent>(entity);
        // A torn-off part keeps its last shape.
        if ((tether != nullptr && tether->broken) || mesh == nullptr || mesh->vertices.empty()) {
            continue;
        }
        // The shape at this moment becomes the rest shape, so it has to be captured before the
        // loop below moves a vertex. Clearing initialized captures the current shape anew.
        if (!jelly->initialized) {
            jelly->restPositions.clear();
            for (const Vertex& vertex : mesh->vertices) {
                jelly->restPositions.push_back(vertex.position);
            }
            jelly->vertexVelocities.assign(mesh->vertices.size(), Vector3{});
            jelly->initialized = true;
        }
        // A mesh that changed size since it was captured is left alone from then on.
        if (jelly->restPositions.size() != mesh->vertices.size() ||
            jelly->vertexVelocities.size() != mesh->vertices.size()) {
            continue;
        }

        const auto* transform = m_World->GetComponent<TransformComponent>(entity);
        const auto* grabbable = m_World->GetComponent<GrabbableComponent>(entity);
        float pull = 0.0f;
        Vector3 pullDirection;
        if (grabbable != nullptr && grabbable->isGrabbed && transform != nullptr) {
            const Vector3 toTarget = grabbable->grabTarget - transform->position;
            pull = toTarget.Length();
            pullDirection = pull > 1e-6f ? toTarget / pull : Vector3{};
        }
        // Down is the fallback when there is no tether, no transform or no usable anchor. The
        // connected entity is preferred as the anchor, and the stem stands in when there is none.
        Vector3 tetherDirection{0.0f, -1.0f, 0.0f};
        if (tether != nullptr && transform != nullptr) {
            const Entity anchorEntity =
                tether->connectedEntity != kNullEntity ? tether->connectedEntity : tether->stemEntity;
            if (const auto* anchor = m_World->GetComponent<TransformComponent>(anchorEntity)) {
                const Vector3 toAnchor = anchor->position + tether->attachLocalPos - transform->position;
                const float length = toAnchor.Length();
                if (length > 1e-6f) {
                    tetherDirection = toAnchor / length;
                }
            }
        }
        Vector3 centre;
        for (const Vector3& rest : jelly->restPositions) {
            centre += rest;
        }
        // The count is above 0 here: the mesh has vertices, and the rest list was checked to be
        // the same length.
        centre /= static_cast<float>(jelly->restPositions.size());

        bool moved = false;
        for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
            const Vector3& rest = jelly->restPositions[i];
            Vector3& x = mesh->vertices[i].position;
            Vector3& v = jelly->vertexVelocities[i];
            Vector3 target = rest;
            if (pull > 0.01f) {
                const Vector3 q = rest - centre;
                // Vertices on the pulled side, away from the tether, follow most. With a pull of 2
                // directly away from the tether, a vertex 0.5 toward the target has 0.25 + 0.15 +
                // 0.5 = 0.9 and shifts by 0.9 x 0.5 x 2 = 0.9; the opposite one has 0.1 and shifts
                // by 0.1. A vertex at the centre does not shift.
                const float weight =
                    std::clamp(0.5f * q.Dot(pullDirection) - 0.3f * q.Dot(tetherDirection) + 0.5f, 0.05f, 1.0f) *
                    std::clamp(q.Length(), 0.0f, 1.0f) * pull;
                target = rest + pullDirection * weight;
            }
            // Velocity is updated first and the position then uses the new value, which keeps a
            // spring steadier than stepping both from the old state.
            v += ((target - x) * jelly->springStiffness - v * jelly->damping) * dt;
            const float speed = v.Length();
            // Limits how far a stiff spring or a long dt can throw a vertex in one update.
            if (speed > 30.0f) {
                v *= 30.0f / speed;
            }
            x += v * dt;
            const Vector3 e = x - rest;
            const float stretch = e.Length();
            if (stretch > jelly->maxStretch) {
                // Back onto the limit sphere: the outward speed goes, the sideways speed stays.
                x = rest + e * (jelly->maxStretch / stretch);
                const Vector3 n = e / stretch;
                const float outward = v.Dot(n);
                // A vertex already heading back inward keeps its velocity, so the limit does not
                // slow its return.
                if (outward > 0.0f) {
                    v -= n * outward;
                }
            }
            // A vertex that is no longer finite would stay so, since its next step is computed
            // from this one. It restarts at rest, and the mesh is marked because the vertex
            // jumped.
            if (!std::isfinite(x.x) || !std::isfinite(x.y) || !std::isfinite(x.z) || !std::isfinite(v.x) ||
                !std::isfinite(v.y) || !std::isfinite(v.z)) {
                x = rest;
                v = {};
                moved = true;
                continue;
            }
            // The small threshold lets a settled mesh stop being marked as changed, although its
            // springs never reach rest exactly.
            moved = moved || stretch > 1e-5f || v.Length() > 1e-5f;
        }
        if (moved) {
            jelly->meshDirty = true;
        }
    }
}

} // namespace Orvek::ECS
