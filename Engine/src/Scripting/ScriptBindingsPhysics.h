#pragma once

#include <cstdint>

class asIScriptEngine;

namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics

// The physics modules: Physics_* (3D ray casts, overlaps, rigidbody velocity and forces, script-made joints) with
// the value type RaycastHit, and Physics2D_* (2D ray casts, overlaps, gravity and rigidbody velocity). Queries go
// to the back-ends; everything that changes physics writes components, which the next step applies.
namespace Orvek::Scripting {

void RegisterPhysicsBindings(asIScriptEngine* engine);
void RegisterPhysics2DBindings(asIScriptEngine* engine);

/// The rigidbody's gravityScale; the one native behind both modules' gravity-scale setters.
void SetRigidbodyGravityScale(uint64_t entity, float scale);

} // namespace Orvek::Scripting
