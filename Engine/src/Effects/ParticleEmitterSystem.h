#pragma once

#include <cstdint>

namespace Orvek::ECS {
class World;
}

namespace Orvek::Effects {

/// Simulates every particle emitter of a World on the CPU: spawns from the emitter's position in its shape,
/// moves under gravity and drag, ages along the size, speed, alpha and colour curves and removes the dead.
/// All state lives in the components but the system's random generator, never reseeded, so a run's particles
/// follow from its first frame.
class ParticleEmitterSystem {
public:
    /// Runs each emitter (an entity with a ParticleEmitterComponent and a TransformComponent) once, in the
    /// component storage's order. dt in seconds; nothing happens when world is null.
    void Update(float dt, ECS::World* world);

    /// The state of the emitters' xorshift32 generator, so that a caller can predict the next draws.
    uint32_t RandomState() const { return m_RandomState; }

private:
    uint32_t m_RandomState = 2463534242u;
};

} // namespace Orvek::Effects
