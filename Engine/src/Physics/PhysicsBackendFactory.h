#pragma once

// Chooses the physics back-ends from the build manifest's "physicsBackend" and "projectMode".

#include <cstdint>
#include <memory>

namespace Orvek::Physics {

class IPhysicsBackend;
class IPhysicsBackend2D;

/// Manifest "physicsBackend": which library to use.
enum class PhysicsBackendType : uint8_t { Automatic = 0, Jolt = 1, Box2D = 2 };
/// Manifest "projectMode": which kinds of physics the game uses.
enum class ProjectMode : uint8_t { Mode2D = 0, Mode3D = 1, Both = 2 };

/// The 3D back-end for these manifest values, or null (logged) when the game runs without 3D physics.
std::unique_ptr<IPhysicsBackend> CreatePhysicsBackend(uint8_t backendType, uint8_t projectMode);
/// The 2D back-end for these manifest values, or null when the game runs without 2D physics (logged unless
/// an automatic choice simply found no 2D in the project).
std::unique_ptr<IPhysicsBackend2D> CreatePhysicsBackend2D(uint8_t backendType, uint8_t projectMode);

} // namespace Orvek::Physics
