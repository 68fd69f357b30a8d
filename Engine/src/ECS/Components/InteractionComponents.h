#pragma once

// Physical interaction zones and objects: gravity zones, conveyors, pushables, grabbables, fracturing.

#include <cmath>
#include <span>

#include "Core/CodeName.h"
#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// The volume of a gravity zone.
enum class GravityZoneShape : uint32_t {
    Box = 0,    ///< the unrotated box of halfExtents
    Sphere = 1, ///< radius halfExtents.x
};

inline constexpr CodeName<GravityZoneShape> kGravityZoneShapeNames[] = {
    {GravityZoneShape::Box, "box"},
    {GravityZoneShape::Sphere, "sphere"},
};
constexpr std::span<const CodeName<GravityZoneShape>> CodeNames(GravityZoneShape) { return kGravityZoneShapeNames; }

/// Which way a gravity zone pulls.
enum class GravityZoneMode : uint32_t {
    AlongDirection = 0, ///< along gravityDirection
    TowardsCentre = 1,  ///< towards the zone's centre
};

inline constexpr CodeName<GravityZoneMode> kGravityZoneModeNames[] = {
    {GravityZoneMode::AlongDirection, "along gravityDirection"},
    {GravityZoneMode::TowardsCentre, "towards the centre"},
};
constexpr std::span<const CodeName<GravityZoneMode>> CodeNames(GravityZoneMode) { return kGravityZoneModeNames; }

struct GravityZoneComponent {
    GravityZoneShape shape = GravityZoneShape::Box;
    GravityZoneMode mode = GravityZoneMode::AlongDirection;
    Vector3 halfExtents{10.0f, 10.0f, 10.0f};
    Vector3 gravityDirection{0.0f, -1.0f, 0.0f};
    float gravityStrength = 9.81f;
    int32_t priority = 0;
    bool isActive = true;

    /// Whether point lies in the zone centred at centre: a sphere of radius halfExtents.x for a sphere, else the
    /// unrotated box of halfExtents.
    bool Contains(const Vector3& centre, const Vector3& point) const
    {
        const Vector3 d = point - centre;
        if (shape == GravityZoneShape::Sphere) {
            return d.Dot(d) <= halfExtents.x * halfExtents.x;
        }
        return std::fabs(d.x) <= halfExtents.x && std::fabs(d.y) <= halfExtents.y && std::fabs(d.z) <= halfExtents.z;
    }
};

struct ConveyorComponent {
    Vector3 direction{1.0f, 0.0f, 0.0f};
    float speed = 3.0f;
    bool affectsPlayer = true;
    bool affectsPushables = true;
    bool isActive = true;
};

struct PushableComponent {
    float mass = 1.0f;
    float pushSpeed = 3.0f;
    float friction = 0.9f;
    bool gridSnap = false;
    float gridCellSize = 1.0f;
    float gridMoveSpeed = 6.0f;
    bool isGridMoving = false;
    Vector3 gridMoveStart;
    Vector3 gridMoveTarget;
    float gridMoveProgress = 0.0f;
    bool pushableX = true;
    bool pushableY = false;
    bool pushableZ = true;
    bool canBePushedOff = false;
    bool isBeingPushed = false;
    Entity pusher{}; ///< entity pushing it now
    float pushTimer = 0.0f;
    uint64_t lastPushFrame = 0;
};

struct GrabbableComponent {
    float grabSpring = 40.0f;
    float grabDamper = 12.0f;
    float maxAccel = 20.0f;
    float maxSpeed = 5.0f;
    float grabRadius = 0.5f;
    float windSwayScale = 0.15f;
    bool isGrabbed = false;
    bool detached = false;     ///< its tether broke: while held it follows the cursor exactly
    Vector3 grabStartPosition; ///< where it stood when it was picked
    Vector3 grabTarget;        ///< the point under the cursor on the drag plane
};

struct FractureConfigComponent {
    int32_t fragmentCount = 8;
    float explosionForce = 5.0f;
    bool persistentFragments = true;
    bool allowRefracture = true;
    int32_t maxRefractureDepth = 2;
    int32_t currentDepth = 0; ///< how many fractures produced this entity
    int32_t maxFragmentEntities = 256;
    bool autoCleanup = false;
    float cleanupDelay = 10.0f; ///< seconds
    bool preFracture = false;
    bool preFractured = false;
    float jointBreakForce = 100.0f;
    float fragmentDensity = 1.0f;
    float fragmentFriction = 0.6f;
    float fragmentBounciness = 0.1f;
    float impactBias = 0.5f;
};

} // namespace Orvek::ECS
