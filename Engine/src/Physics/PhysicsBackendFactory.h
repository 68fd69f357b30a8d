#pragma once

// Chooses the physics back-ends from the build manifest's "physicsBackend" and "projectMode".

#include <cstdint>
#include <memory>

namespace Orvek::Physics {

class IPhysicsBackend;

/// Manifest "physicsBackend": which library to use.
enum class PhysicsBackendType : uint8_t { Automatic = 0, Jolt = 1, Box2D = 2 };
/// Manifest "projectMode": which kinds of physics the game uses.
enum class ProjectMode : uint8_t { Mode2D = 0, Mode3D = 1, Both = 2 };

/// The 3D back-end for these manifest values, or null (logged) when the game runs without 3D physics.
std::unique_ptr<IPhysicsBackend> CreatePhysicsBackend(uint8_t backendType, uint8_t projectMode);

} // namespace Orvek::Physics
