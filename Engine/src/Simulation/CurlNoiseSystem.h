#pragma once

namespace Orvek::ECS {
class World;
}

namespace Orvek::Simulation {

/// The curl-noise fields of the running game: each field's box pushes the CPU particles of every playing emitter
/// inside it along a drifting divergence-free flow, before the particle system moves them.
class CurlNoiseSystem {
public:
    /// The World whose fields and emitters Update reads; not owned, null for none.
    void SetWorld(ECS::World* world) { m_World = world; }
    /// Forgets the World.
    void Shutdown() { m_World = nullptr; }

    /// Advances every field's drift and adds its push to the particles inside it; nothing without a World.
    void Update(float dt);

private:
    ECS::World* m_World = nullptr;
};

} // namespace Orvek::Simulation
