/*
 * Turns two raw manifest bytes into at most one 3D and one 2D back-end. Each function follows the
 * same path: an explicit library choice wins whatever the project mode, an automatic choice
 * follows the mode, and the rest ends in null. A project in mode Both with an automatic choice
 * therefore gets Jolt from one function and Box2D from the other.
 */
#include "Physics/PhysicsBackendFactory.h"

#include "Logging/Logger.h"
#include "Physics/Box2DBackend.h"
#include "Physics/JoltBackend.h"

namespace Orvek::Physics {

std::unique_ptr<IPhysicsBackend> CreatePhysicsBackend(uint8_t backendType, uint8_t projectMode)
{
    // The casts check nothing. A byte outside the enumerators matches no condition and ends at the
    // error log and null.
    const auto type = static_cast<PhysicsBackendType>(backendType);
    const auto mode = static_cast<ProjectMode>(projectMode);
    const bool wantJolt =
        type == PhysicsBackendType::Jolt ||
        (type == PhysicsBackendType::Automatic && (mode == ProjectMode::Mode3D || mode == ProjectMode::Both));
    if (wantJolt) {
        auto backend = std::make_unique<JoltBackend>();
        ORVEK_LOG_INFO(PHYS, "Created physics backend: %s", backend->GetName());
        return backend;
    }
    if (type == PhysicsBackendType::Box2D) {
        // Falls through to the error below, so this choice logs two lines.
        ORVEK_LOG_WARN(PHYS, "Box2D is a 2D backend \xE2\x80\x94 cannot use for 3D physics");
    }
    ORVEK_LOG_ERROR(PHYS, "No 3D physics backend available");
    return nullptr;
}

std::unique_ptr<IPhysicsBackend2D> CreatePhysicsBackend2D(uint8_t backendType, uint8_t projectMode)
{
    const auto type = static_cast<PhysicsBackendType>(backendType);
    const auto mode = static_cast<ProjectMode>(projectMode);
    const bool wantBox2D =
        type == PhysicsBackendType::Box2D ||
        (type == PhysicsBackendType::Automatic && (mode == ProjectMode::Mode2D || mode == ProjectMode::Both));
    if (wantBox2D) {
        auto backend = std::make_unique<Box2DBackend>();
        ORVEK_LOG_INFO(PHYS, "Created 2D physics backend: %s", backend->GetName());
        return backend;
    }
    // Must stand before the error log, which would otherwise fire for every automatic 3D-only
    // project.
    if (type == PhysicsBackendType::Automatic) {
        return nullptr; // a 3D-only project: nothing to say
    }
    if (type == PhysicsBackendType::Jolt) {
        ORVEK_LOG_WARN(PHYS, "Jolt is a 3D backend \xE2\x80\x94 cannot use for 2D physics");
    }
    ORVEK_LOG_ERROR(PHYS, "No 2D physics backend available");
    return nullptr;
}

} // namespace Orvek::Physics
