#pragma once

// Rigid bodies, colliders and soft bodies of the 3D and 2D physics back-ends.

#include <span>

#include "Core/CodeName.h"
#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// How a rigid body moves; the numbers are those scene files store.
enum class BodyType : uint8_t {
    Dynamic = 0,   ///< moved by the simulation
    Kinematic = 1, ///< moved by its transform, pushing dynamic bodies
    Static = 2,    ///< never moves but with its transform
};

inline constexpr CodeName<BodyType> kBodyTypeNames[] = {
    {BodyType::Dynamic, "dynamic"},
    {BodyType::Kinematic, "kinematic"},
    {BodyType::Static, "static"},
};
constexpr std::span<const CodeName<BodyType>> CodeNames(BodyType) { return kBodyTypeNames; }

/// How a rigid body's collisions are found; the numbers are those scene files store.
enum class CollisionMode : uint8_t {
    Discrete = 0,          ///< tested where the step ends
    Continuous = 1,        ///< the 3D back-end sweeps the body's motion
    ContinuousDynamic = 2, ///< swept as Continuous is
};

inline constexpr CodeName<CollisionMode> kCollisionModeNames[] = {
    {CollisionMode::Discrete, "discrete"},
    {CollisionMode::Continuous, "continuous"},
    {CollisionMode::ContinuousDynamic, "continuous dynamic"},
};
constexpr std::span<const CodeName<CollisionMode>> CodeNames(CollisionMode) { return kCollisionModeNames; }

struct RigidbodyComponent {
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    float gravityScale = 1.0f;
    Vector3 velocity;
    Vector3 angularVelocity;
    float maxVelocity = 100.0f;
    float maxAngularVelocity = 50.0f;
    bool freezePositionX = false;
    bool freezePositionY = false;
    bool freezePositionZ = false;
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    BodyType bodyType = BodyType::Dynamic;
    CollisionMode collisionMode = CollisionMode::Discrete;
    bool isGrounded = false;
    bool isSleeping = false;
};

struct BoxColliderComponent {
    Vector3 center;
    Vector3 size{1.0f, 1.0f, 1.0f};
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    uint32_t categoryBits = kDefaultCategoryBits; ///< categories this collider is in
    uint32_t collisionMask = kAllBits;            ///< categories it collides with
};

struct SphereColliderComponent {
    Vector3 center;
    float radius = 0.5f;
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    uint32_t categoryBits = kDefaultCategoryBits;
    uint32_t collisionMask = kAllBits;
};

struct CapsuleColliderComponent {
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;
    uint8_t direction = 1; ///< axis of the capsule: 0 x, 1 y, 2 z
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    uint32_t categoryBits = kDefaultCategoryBits;
    uint32_t collisionMask = kAllBits;
};

/// One 2D box per animation frame, offset from the entity.
struct FrameCollider {
    Vector2 offset;
    Vector2 size;
    bool enabled = true;
};

struct PerFrameColliderComponent {
    std::vector<FrameCollider> frameColliders;
    bool autoApply = true;
};

/// A 3D collider made of a triangle mesh or of its convex hull.
struct MeshColliderComponent {
    bool convex = true;       ///< collide with the convex hull instead of the triangles
    bool autoGenerate = true; ///< take the geometry from the entity's mesh when the collider has none
    bool hasMeshData = false; ///< vertices and indices are filled
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    uint32_t categoryBits = kDefaultCategoryBits;
    uint32_t collisionMask = kAllBits;
    std::vector<Vector3> vertices;
    std::vector<uint32_t> indices; ///< triangle list into vertices
};

struct PolygonCollider2DComponent {
    std::vector<Vector2> vertices;
    bool isTrigger = false;
    float friction = 0.5f;
    float bounciness = 0.0f;
    uint32_t categoryBits = kDefaultCategoryBits;
    uint32_t collisionMask = kAllBits;
};

/// A ragdoll bone's joint kind, 0 to 5: scene files carry it, and no system of the player tells the kinds apart,
/// so they are named by number.
enum class RagdollJointType : uint8_t { Type0 = 0, Type1, Type2, Type3, Type4, Type5 };

/// One bone's physics part of a ragdoll.
struct RagdollBoneJoint {
    std::string boneName;
    int32_t boneIndex = -1; ///< -1 until resolved against the skeleton
    RagdollJointType jointType = RagdollJointType::Type2;
    Entity jointEntity{};
    float mass = 1.0f;
    float colliderRadius = 0.1f;
    Vector3 colliderSize{0.1f, 0.2f, 0.1f};
    float coneAngleLimit = 45.0f; ///< degrees
    float twistLimit = 30.0f;     ///< degrees
};

struct RagdollComponent {
    std::vector<RagdollBoneJoint> boneJoints;
    bool enabled = false;
    bool autoDisableAfterSettle = true;
    float settleThreshold = 0.01f;
    float settleTimer = 0.0f;
    float settleTime = 1.0f;  ///< seconds
    float blendWeight = 1.0f; ///< weight of the ragdoll pose
    float blendSpeed = 5.0f;
    float blendTime = 0.3f; ///< seconds
    float blendTimer = 0.0f;
    bool autoActivateOnDeath = true;
    float gravityScale = 1.0f;
    float linearDamping = 0.1f;
    float angularDamping = 0.3f;
    bool active = false;            ///< switched on by the entity's death
    bool savedAnimatorFlag = false; ///< the animator flag saved when the ragdoll took over
};

/// A wobbling soft mesh; the jelly simulation keeps its per-vertex state here.
struct JellyMeshComponent {
    float springStiffness = 80.0f;
    float damping = 5.0f;
    float maxStretch = 0.3f;
    std::vector<Vector3> restPositions;
    std::vector<Vector3> vertexVelocities;
    bool initialized = false;
    bool meshDirty = false;
};

/// A breakable spring that ties an entity to a stem or to another entity.
struct TetherComponent {
    Entity stemEntity{};
    Entity connectedEntity{}; ///< 0: the stem entity
    Vector3 attachLocalPos;   ///< in the connected entity's space
    float maxDistance = 1.2f; ///< stretch beyond the rest length that counts as fully stretched
    float relativeSpeedThreshold = 8.0f;
    float ownSpeedThreshold = 10.0f;
    float absoluteTravelThreshold = 8.0f;
    float relativeTravelThreshold = 8.0f;
    float armDelay = 0.15f; ///< seconds after creation during which it cannot break
    float autoMass = 0.3f;
    float autoSpringK = 1200.0f;
    float autoDamping = 60.0f;
    float autoDrag = 1.5f;
    float driveMaxForce = 500.0f;
    float sustainedStretchRatio = 0.85f;
    float sustainedStretchTime = 0.3f;
    float snapArmRatio = 0.8f;
    float snapReleaseRatio = 0.4f;
    float stiffnessScaleMin = 0.3f; ///< spring factor at stretch ratio 0
    float stiffnessScaleMax = 2.0f; ///< spring factor at stretch ratio 1
    float dampingScaleMin = 0.5f;
    float dampingScaleMax = 1.5f;
    bool broken = false;
    bool breakReported = false;
    float stretchRatio = 0.0f; ///< (distance - restLength) / maxDistance, 0 to 1
    bool initialised = false;
    float restLength = 0.0f;
    // Tracking state of the tether simulation.
    Vector3 previousOwnPosition;
    Vector3 previousConnectedPosition; ///< the anchor point at the last tracking step
    Vector3 previousOffset;            ///< own position minus anchor point at the last tracking step
    Vector3 breakPoint;                ///< where the stem end tears: 30% of the way to the anchor point
    float ownTravel = 0.0f;
    float relativeTravel = 0.0f;
    float timeSinceArmed = 0.0f;
    float sustainedStretchTimer = 0.0f;
    bool snapArmed = false;
    Vector3 endVelocity; ///< velocity of the simulated end
};

} // namespace Orvek::ECS

namespace Orvek::Physics {

enum class Body2DShapeType : uint8_t { Circle = 0, Box = 1, Polygon = 2, Capsule = 3 };

/// A body of the 2D physics back-end; the write-back fields are refreshed after each step.
struct Body2DComponent {
    Body2DShapeType shapeType = Body2DShapeType::Box;
    float circleRadius = 0.5f;
    Math::Vector2 circleOffset;
    Math::Vector2 boxHalfExtents{0.5f, 0.5f};
    Math::Vector2 boxOffset;
    float boxRotation = 0.0f;
    std::vector<Math::Vector2> polygonVertices; ///< 3 to 8 vertices
    Math::Vector2 polygonOffset;
    float capsuleRadius = 0.3f;
    float capsuleHeight = 1.0f;
    Math::Vector2 capsuleOffset;
    float friction = 0.3f;
    float restitution = 0.2f;
    float density = 1.0f;
    bool isStatic = false;
    bool isKinematic = false;
    bool isSensor = false;
    bool fixedRotation = false;
    float gravityScale = 1.0f;
    float linearDamping = 0.1f;
    float angularDamping = 0.1f;
    Math::Vector2 linearVelocity; ///< written back
    float angularVelocity = 0.0f; ///< written back
    float mass = 1.0f;            ///< written back
    float inverseMass = 1.0f;
    float rotationalInertia = 1.0f;
    float inverseInertia = 1.0f;
    uint32_t categoryBits = ECS::kDefaultCategoryBits;
    uint32_t collisionMask = ECS::kAllBits;
};

} // namespace Orvek::Physics
