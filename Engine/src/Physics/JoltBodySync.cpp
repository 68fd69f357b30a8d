// Bodies follow the World's components: creation, destruction, pose driving, gravity zones and write-back.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <limits>
#include <mutex>
#include <span>
#include <vector>

#include <Jolt/Jolt.h>

#include <Jolt/Core/JobSystemThreadPool.h>
#include <Jolt/Core/TempAllocator.h>
#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Body/BodyCreationSettings.h>
#include <Jolt/Physics/Body/BodyInterface.h>
#include <Jolt/Physics/Body/BodyLockInterface.h>
#include <Jolt/Physics/Collision/Shape/BoxShape.h>
#include <Jolt/Physics/Collision/Shape/CapsuleShape.h>
#include <Jolt/Physics/Collision/Shape/ConvexHullShape.h>
#include <Jolt/Physics/Collision/Shape/MeshShape.h>
#include <Jolt/Physics/Collision/Shape/RotatedTranslatedShape.h>
#include <Jolt/Physics/Collision/Shape/SphereShape.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Physics/ColliderLookup.h"
#include "Physics/GroundProbe.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltContactListener.h"
#include "Physics/JoltConversions.h"
#include "Physics/JoltLayers.h"

namespace Orvek::Physics {

namespace {

using ECS::BodyType;
using ECS::CollisionMode;
using ECS::RigidbodyComponent;
using ECS::TransformComponent;

// Lower bound for shape dimensions, so a collider of zero or negative size still gives Jolt a
// shape it can build.
constexpr float kMinExtent = 0.01f;
constexpr float kGroundProbeInset = 0.02f;

// Shared by all back-ends of the process, so the diagnostic prints stop after the first few steps
// overall and not per back-end. Atomic because two back-ends may step on different threads.
std::atomic<int> sLoggedSteps{0};
std::atomic<int> sLoggedExternalGathers{0};

unsigned long long SyncedEntityNumber(Entity e) { return static_cast<unsigned long long>(e); }

// An entity with a collider but no rigidbody is static scenery. SyncEntities compares this result
// with the type the body was created with and rebuilds the body when they differ.
JPH::EMotionType WantedMotionType(const RigidbodyComponent* rigidbody)
{
    if (rigidbody == nullptr) {
        return JPH::EMotionType::Static;
    }
    switch (rigidbody->bodyType) {
    case BodyType::Dynamic: return JPH::EMotionType::Dynamic;
    case BodyType::Kinematic: return JPH::EMotionType::Kinematic;
    case BodyType::Static: break;
    }
    return JPH::EMotionType::Static;
}

float GravityFactor(const RigidbodyComponent& rigidbody)
{
    // A scale of 25 becomes 10, and switched-off gravity becomes 0 whatever the scale is.
    // ApplyGravityZones may overwrite the factor later in the same step.
    return rigidbody.useGravity ? std::clamp(rigidbody.gravityScale, -10.0f, 10.0f) : 0.0f;
}

// Folds a failed shape build into null, so callers have a single failure to test for; the error
// text in the result is dropped.
JPH::RefConst<JPH::Shape> Finish(JPH::ShapeSettings::ShapeResult result)
{
    return result.IsValid() ? result.Get() : nullptr;
}

JPH::RefConst<JPH::Shape> RotatedAbout(const JPH::Shape* shape, const JPH::Quat& rotation)
{
    return Finish(JPH::RotatedTranslatedShapeSettings(JPH::Vec3::sZero(), rotation, shape).Create());
}

/// Fills the mesh collider from the entity's mesh when asked to and it is still empty.
void AutoGenerateMesh(ECS::World& world, Entity entity, ECS::MeshColliderComponent& collider)
{
    // The copy is made once: after hasMeshData is set, later edits of the entity's mesh do not
    // reach the collider through here.
    if (!collider.autoGenerate || collider.hasMeshData) {
        return;
    }
    const auto* mesh = world.GetComponent<ECS::MeshComponent>(entity);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) {
        return;
    }
    collider.vertices.clear();
    collider.vertices.reserve(mesh->vertices.size());
    for (const ECS::Vertex& v : mesh->vertices) {
        collider.vertices.push_back(v.position);
    }
    collider.indices = mesh->indices;
    collider.hasMeshData = true;
}

// Builds either a convex hull, which needs only the points and may move, or a triangle mesh, which
// is for static bodies. Null means the entity gets no body for now; after a gather from the
// collider pools it is remembered as unbuilt and tried again in later steps, so mesh data that
// arrives late is picked up.
JPH::RefConst<JPH::Shape> BuildMeshShape(ECS::World& world, Entity entity, ECS::MeshColliderComponent& collider)
{
    AutoGenerateMesh(world, entity, collider);
    if (!collider.hasMeshData || collider.vertices.empty()) {
        return nullptr;
    }
    if (collider.convex) {
        JPH::Array<JPH::Vec3> points;
        points.reserve(collider.vertices.size());
        for (const Math::Vector3& v : collider.vertices) {
            points.push_back(ToJolt(v));
        }
        // The hull is computed from the points alone and the collider's indices play no part.
        // Degenerate point sets can make Jolt refuse it.
        JPH::RefConst<JPH::Shape> shape = Finish(JPH::ConvexHullShapeSettings(points).Create());
        if (shape == nullptr) {
            ORVEK_LOG_WARN(PHYS, "MeshCollider convex hull creation failed for entity %llu",
                           SyncedEntityNumber(entity));
        }
        return shape;
    }
    const auto* rigidbody = world.GetComponent<RigidbodyComponent>(entity);
    // A triangle mesh is a surface without volume, from which no sensible mass can be derived.
    // Kinematic bodies are refused here as well, and an entity without a rigidbody counts as
    // static.
    if (rigidbody != nullptr && rigidbody->bodyType != BodyType::Static) {
        ORVEK_LOG_WARN(PHYS, "MeshCollider triangle mesh mode requires static body (entity %llu)",
                       SyncedEntityNumber(entity));
        return nullptr;
    }
    const auto& indices = collider.indices;
    if (indices.empty() || indices.size() % 3 != 0) {
        return nullptr;
    }
    const size_t vertexCount = collider.vertices.size();
    JPH::TriangleList triangles;
    triangles.reserve(indices.size() / 3);
    for (size_t i = 0; i < indices.size(); i += 3) {
        // Checked before corner() reads the vertices, which does no bounds check of its own. One
        // bad index rejects the whole mesh: with 4 vertices the valid indices are 0 to 3, and a 4
        // ends the build.
        if (indices[i] >= vertexCount || indices[i + 1] >= vertexCount || indices[i + 2] >= vertexCount) {
            ORVEK_LOG_WARN(PHYS, "MeshCollider triangle mesh has an index past its %zu vertices (entity %llu)",
                           vertexCount, SyncedEntityNumber(entity));
            return nullptr;
        }
        const auto corner = [&](uint32_t index) {
            const Math::Vector3& v = collider.vertices[index];
            return JPH::Float3(v.x, v.y, v.z);
        };
        triangles.push_back(JPH::Triangle(corner(indices[i]), corner(indices[i + 1]), corner(indices[i + 2])));
    }
    JPH::RefConst<JPH::Shape> shape = Finish(JPH::MeshShapeSettings(triangles).Create());
    if (shape == nullptr) {
        ORVEK_LOG_WARN(PHYS, "MeshCollider triangle mesh creation failed for entity %llu", SyncedEntityNumber(entity));
    }
    return shape;
}

/// The shape of the entity's deciding collider, its centre offset applied; null when there is none.
JPH::RefConst<JPH::Shape> BuildShape(ECS::World& world, Entity entity, const FirstCollider& collider)
{
    JPH::RefConst<JPH::Shape> shape;
    switch (collider.kind) {
    case FirstCollider::Kind::Box: {
        const Math::Vector3 half = collider.box->size * 0.5f;
        // Jolt takes half extents, while the collider stores the full size. A size of (1, 0, 2)
        // halves to (0.5, 0, 1) and is raised to (0.5, 0.01, 1); the convex radius below then
        // drops from 0.05 to 0.01.
        const JPH::Vec3 extents(std::max(kMinExtent, half.x), std::max(kMinExtent, half.y),
                                std::max(kMinExtent, half.z));
        // A convex radius larger than the smallest half extent is rejected by Jolt.
        const float radius = std::min(0.05f, extents.ReduceMin());
        shape = new JPH::BoxShape(extents, radius);
        break;
    }
    case FirstCollider::Kind::Sphere:
        shape = new JPH::SphereShape(std::max(kMinExtent, collider.sphere->radius));
        break;
    case FirstCollider::Kind::Capsule: {
        const auto& capsule = *collider.capsule;
        const float radius = std::max(kMinExtent, capsule.radius);
        // The collider's height includes both round caps, while Jolt wants half of the straight
        // part only. Height 2 with radius 0.5 gives 1 - 0.5 = 0.5; height 1 with radius 0.5 gives
        // 0, which is raised to 0.01 and leaves almost a sphere.
        const float halfHeight = std::max(kMinExtent, capsule.height * 0.5f - capsule.radius);
        shape = new JPH::CapsuleShape(halfHeight, radius);
        // Jolt's capsule stands along Y. Direction 0 turns it 90 degrees about Z so that it lies
        // along X, and direction 2 turns it 90 degrees about X so that it lies along Z; 0.7071 is
        // the sine and cosine of half that angle. Other values leave it upright.
        if (capsule.direction == 0) {
            shape = RotatedAbout(shape, JPH::Quat(0.0f, 0.0f, 0.70710677f, 0.70710677f));
        } else if (capsule.direction == 2) {
            shape = RotatedAbout(shape, JPH::Quat(0.70710677f, 0.0f, 0.0f, 0.70710677f));
        }
        break;
    }
    // Returns past the centre offset below, so mesh vertices are used as they are stored.
    case FirstCollider::Kind::Mesh: return BuildMeshShape(world, entity, *collider.mesh);
    case FirstCollider::Kind::None: return nullptr;
    }
    // Applied after the capsule's turn, so the offset runs along the entity's own axes and not the
    // capsule's. A zero offset skips the wrapper shape, which would cost an extra transform in
    // collision queries.
    if (shape != nullptr && (collider.center.x != 0.0f || collider.center.y != 0.0f || collider.center.z != 0.0f)) {
        shape = Finish(
            JPH::RotatedTranslatedShapeSettings(ToJolt(collider.center), JPH::Quat::sIdentity(), shape).Create());
    }
    return shape;
}

// Starts with all six axes free and clears one bit for each frozen one: freezing position Y turns
// 0b111111 into 0b111101. The result is read when the body is created, and SyncEntities does not
// apply it again, so a flag changed later waits for the body to be rebuilt.
JPH::EAllowedDOFs AllowedDegreesOfFreedom(const RigidbodyComponent& rb)
{
    auto dofs = static_cast<uint8_t>(JPH::EAllowedDOFs::All);
    const auto clear = [&](bool frozen, JPH::EAllowedDOFs dof) {
        if (frozen) {
            dofs &= static_cast<uint8_t>(~static_cast<uint8_t>(dof));
        }
    };
    clear(rb.freezePositionX, JPH::EAllowedDOFs::TranslationX);
    clear(rb.freezePositionY, JPH::EAllowedDOFs::TranslationY);
    clear(rb.freezePositionZ, JPH::EAllowedDOFs::TranslationZ);
    clear(rb.freezeRotationX, JPH::EAllowedDOFs::RotationX);
    clear(rb.freezeRotationY, JPH::EAllowedDOFs::RotationY);
    clear(rb.freezeRotationZ, JPH::EAllowedDOFs::RotationZ);
    return static_cast<JPH::EAllowedDOFs>(dofs);
}

/// Half the body's height as the ground probe sees it.
float ProbeHalfHeight(const ColliderPools& pools, Entity entity, float scaleY)
{
    const FirstCollider collider = FindFirstCollider(pools, entity);
    switch (collider.kind) {
    case FirstCollider::Kind::Box: return scaleY * collider.box->size.y * 0.5f;
    case FirstCollider::Kind::Capsule: return scaleY * collider.capsule->height * 0.5f;
    case FirstCollider::Kind::Mesh:
        if (collider.mesh->hasMeshData && !collider.mesh->vertices.empty()) {
            // Opposite extremes, so the first vertex sets both. It has to be lowest(), because
            // min() of a float is the smallest positive value. Vertices from y = -1 to y = 3 at
            // scale 1 give a half height of 2.
            float low = std::numeric_limits<float>::max();
            float high = std::numeric_limits<float>::lowest();
            for (const Math::Vector3& v : collider.mesh->vertices) {
                low = std::min(low, v.y);
                high = std::max(high, v.y);
            }
            return scaleY * (high - low) * 0.5f;
        }
        return 0.5f;
    default: return 0.5f;
    }
}

/// The pools one pass of the synchronisation reads, found once with the World's lock held.
struct SyncPools {
    // Make a new one for each pass while holding the lock: the pointers are looked up once and not
    // refreshed. A pool may be null when the World has none of that component, which the accessors
    // turn into a missing component.
    explicit SyncPools(ECS::World& world)
        : transforms(world.FindPool<TransformComponent>()), rigidbodies(world.FindPool<RigidbodyComponent>()),
          colliders(world)
    {
    }
    TransformComponent* Transform(Entity e) const { return transforms != nullptr ? transforms->Get(e) : nullptr; }
    RigidbodyComponent* Rigidbody(Entity e) const { return rigidbodies != nullptr ? rigidbodies->Get(e) : nullptr; }

    ECS::ComponentPool<TransformComponent>* transforms;
    ECS::ComponentPool<RigidbodyComponent>* rigidbodies;
    ColliderPools colliders;
};

// A missing pool counts as an empty list, so the gather memo gets the same four lists to compare
// whichever colliders the World uses.
template <typename T>
std::span<const Entity> EntitiesOf(const ECS::ComponentPool<T>* pool)
{
    return pool != nullptr ? std::span<const Entity>(pool->GetEntities()) : std::span<const Entity>();
}

bool SameLayers(const BodyLayerInfo& a, const BodyLayerInfo& b)
{
    return a.categoryBits == b.categoryBits && a.collisionMask == b.collisionMask;
}

} // namespace

// The order matters. Joints need the bodies that SyncEntities makes, and gravity zones must come
// after it because it resets the gravity factor of dynamic bodies. Update then uses up the forces
// the zones added, and the write-back reads the finished result.
void JoltBackend::Step(float dt)
{
    // Written as !(dt > 0) and not dt <= 0, so that a NaN step is turned away too.
    if (m_World == nullptr || !m_Initialized || !(dt > 0.0f)) {
        return;
    }
    // Set before SyncEntities, which needs the step length to work out kinematic velocities.
    m_CurrentStep = dt;
    SyncEntities();
    if (sLoggedSteps.fetch_add(1) < 5) {
        std::printf("[PHYSICS] bodies=%d entities_with_colliders=%d\n", static_cast<int>(m_EntityToBody.Size()),
                    static_cast<int>(m_LastGatheredCount));
    }
    SyncJoints();
    ApplyGravityZones();
    m_PhysicsSystem->Update(dt, 1, m_TempAllocator.get(), m_JobSystem.get());
    // Also dispatches the contacts, while the write-back runs on the workers.
    WriteBackTransforms();
}

void JoltBackend::GatherAll(const GatherMemo::Lists& lists, bool external)
{
    // Each gather numbers the bodies it sees, so the ones left over are found without a set of their own.
    const uint32_t gather = ++m_GatherNumber;
    size_t seen = 0;
    m_Fresh.Clear();
    // An entity can be on several lists, for instance with both a box and a sphere. The gather
    // number lets an existing body count once, and m_Fresh does the same for entities still
    // without one.
    const auto see = [&](Entity e) {
        if (SyncedBody* body = m_EntityToBody.Find(e)) {
            if (body->gathered != gather) {
                body->gathered = gather;
                ++seen;
            }
        } else if (!m_Fresh.Contains(e)) {
            m_Fresh.Insert(e, true);
        }
    };
    if (external) {
        for (Entity e : m_ExternalEntities) {
            see(e);
        }
        if (sLoggedExternalGathers.fetch_add(1) < 3) {
            std::printf("[PHYSICS-EXT] external=%zu cached=%zu\n", m_ExternalEntities.size(), seen + m_Fresh.Size());
        }
    } else {
        for (const std::span<const Entity> list : lists) {
            for (Entity e : list) {
                see(e);
            }
        }
    }
    m_LastGatheredCount = seen + m_Fresh.Size();

    if (external) {
        // The memo describes the collider pools. After a gather from the external list it would be
        // wrong, so going back to the pools must start with a full gather.
        m_GatherMemo.Forget();
    } else {
        m_GatherMemo.Remember(lists);
    }
    // Bodies made here are stamped with the current gather number, so the removal pass below does
    // not take them for leftovers. An entity whose body could not be made is noted, so that steps
    // with unchanged lists try it again.
    for (const auto& [e, unused] : m_Fresh) {
        CreateBodyForEntity(e);
        if (!external && !m_EntityToBody.Contains(e)) {
            m_GatherMemo.AddUnbuilt(e);
        }
    }
    // Collected first and destroyed afterwards, because DestroyBody erases from the map being
    // walked.
    m_ToDestroy.clear();
    for (const auto& [e, body] : m_EntityToBody) {
        if (body.gathered != gather) {
            m_ToDestroy.push_back(e);
        }
    }
    for (Entity e : m_ToDestroy) {
        DestroyBody(e);
    }
}

void JoltBackend::SyncEntities()
{
    ECS::World& world = *m_World;
    // Held for the whole pass, since the pool pointers in SyncPools are used down to its end.
    std::lock_guard lock(world.GetMutex());
    const SyncPools pools(world);

    if (m_UseExternalEntities && !m_ExternalEntities.empty()) {
        GatherAll({}, true);
    } else {
        // The order of these lists is the gather order, and with it the order in which new bodies
        // are created.
        const GatherMemo::Lists lists = {EntitiesOf(pools.colliders.boxes), EntitiesOf(pools.colliders.spheres),
                                         EntitiesOf(pools.colliders.capsules), EntitiesOf(pools.colliders.meshes)};
        if (m_GatherMemo.Matches(lists)) {
            // The same entities as at the last gather: each of them still has its body, no other entity has
            // one, and only those left without a body are tried again, in gather order as a full gather would.
            m_GatherMemo.RetryUnbuilt([&](Entity e) {
                CreateBodyForEntity(e);
                return m_EntityToBody.Contains(e);
            });
        } else {
            GatherAll(lists, false);
        }
    }

    m_ToDestroy.clear();
    for (const auto& [e, body] : m_EntityToBody) {
        // Compares with the type at creation. A change needs a rebuild and not just a switch,
        // because the object layer, mass and damping were chosen for the old type, and a body
        // created static has no motion data. An entity going from Static to Dynamic thus also
        // moves from NON_MOVING to MOVING.
        if (body.motion != static_cast<uint8_t>(WantedMotionType(pools.Rigidbody(e)))) {
            m_ToDestroy.push_back(e);
        }
    }
    for (Entity e : m_ToDestroy) {
        DestroyBody(e);
        CreateBodyForEntity(e);
    }
    if (!m_ToDestroy.empty()) {
        // A rebuild that fails leaves its entity without a body out of gather order.
        m_GatherMemo.Forget();
    }
    m_ToDestroy.clear();

    // Nothing else touches the bodies between steps' updates, so the unlocked interface serves.
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterfaceNoLock();
    const JPH::BodyLockInterfaceNoLock& access = m_PhysicsSystem->GetBodyLockInterfaceNoLock();
    for (auto& [e, body] : m_EntityToBody) {
        const TransformComponent* transform = pools.Transform(e);
        // Without a transform there is no pose to follow; the body stays where it is.
        if (transform == nullptr) {
            continue;
        }
        const JPH::BodyID bodyId(body.bodyId);
        const RigidbodyComponent* rigidbody = pools.Rigidbody(e);
        if (rigidbody == nullptr || rigidbody->bodyType == BodyType::Static) {
            // Only a changed transform can move a static body: nothing else drives it.
            if (!body.poseDriven || !(body.drivenPosition == transform->position) ||
                !(body.drivenRotation == transform->rotation)) {
                bodies.SetPositionAndRotationWhenChanged(bodyId, JPH::RVec3(ToJolt(transform->position)),
                                                         ToJoltRotation(transform->rotation),
                                                         JPH::EActivation::DontActivate);
                body.poseDriven = true;
                body.drivenPosition = transform->position;
                body.drivenRotation = transform->rotation;
                m_BodiesMoved = true;
            }
        } else if (rigidbody->bodyType == BodyType::Kinematic) {
            // The rebuild above has already matched the type at creation, so this catches a body
            // whose type was switched on the Jolt side since then.
            if (const JPH::Body* current = access.TryGetBody(bodyId);
                current != nullptr && current->GetMotionType() == JPH::EMotionType::Dynamic) {
                bodies.SetMotionType(bodyId, JPH::EMotionType::Kinematic, JPH::EActivation::Activate);
            }
            // Gives the body the velocity that brings it to the target by the end of the step, so
            // it pushes what it meets instead of jumping into it. A target 0.1 units away with a
            // step of 1/60 s means a velocity of 6 units per second.
            bodies.MoveKinematic(bodyId, JPH::RVec3(ToJolt(transform->position)), ToJoltRotation(transform->rotation),
                                 m_CurrentStep);
            // Only a kinematic body that is awake counts as moved; one resting at its target would
            // otherwise make every sleeping body probe the ground again.
            const JPH::Body* moved = access.TryGetBody(bodyId);
            if (moved != nullptr && moved->IsActive()) {
                m_BodiesMoved = true;
            }
        } else if (rigidbody->bodyType == BodyType::Dynamic) {
            // Read and set on the body itself: through the interface each call would find it again.
            if (JPH::Body* simulated = access.TryGetBody(bodyId)) {
                // A held piece let go (a released pre-cut fragment) starts falling from here.
                if (simulated->GetMotionType() == JPH::EMotionType::Kinematic) {
                    bodies.SetMotionType(bodyId, JPH::EMotionType::Dynamic, JPH::EActivation::Activate);
                }
                if (JPH::MotionProperties* motion = simulated->GetMotionPropertiesUnchecked()) {
                    motion->SetGravityFactor(GravityFactor(*rigidbody));
                }
                const JPH::Vec3 wanted = ToJolt(rigidbody->velocity);
                // The last write-back stored the simulated velocity in the component, so a
                // difference means that something outside the simulation changed it. If the
                // simulation left 2 and the component now says 5, the 5 is applied; differences up
                // to 0.01 are ignored, so the solver's value stands.
                if ((wanted - simulated->GetLinearVelocity()).Length() > 0.01f) {
                    bodies.SetLinearVelocity(bodyId, wanted);
                }
            }
        }
        const BodyLayerInfo layers = FirstColliderLayers(pools.colliders, e);
        // Layer changes need no rebuild: the contact listener was given this map, so updating the
        // entry before Update is enough.
        if (!SameLayers(layers, body.layers)) {
            m_BodyLayers.Set(bodyId.GetIndex(), layers);
            body.layers = layers;
        }
    }
}

// Leaves the entity without a body when it has no transform, no usable shape or no room in Jolt.
// Nothing is returned, so callers look in m_EntityToBody to learn whether it worked.
void JoltBackend::CreateBodyForEntity(Entity entity)
{
    ECS::World& world = *m_World;
    const auto* transform = world.GetComponent<TransformComponent>(entity);
    if (transform == nullptr) {
        return;
    }
    if (m_EntityToBody.Contains(entity)) {
        ORVEK_LOG_WARN(PHYS,
                       "CreateBodyForEntity called for entity %llu that already has a body \xE2\x80\x94 replacing",
                       SyncedEntityNumber(entity));
        DestroyBody(entity);
    }
    const FirstCollider collider = FindFirstCollider(world, entity);
    JPH::RefConst<JPH::Shape> shape = BuildShape(world, entity, collider);
    if (shape == nullptr) {
        return;
    }

    const auto* rigidbody = world.GetComponent<RigidbodyComponent>(entity);
    const JPH::EMotionType motion = WantedMotionType(rigidbody);
    // The object layer follows the motion type, which is one reason why a change of type rebuilds
    // the body.
    const JPH::ObjectLayer layer = motion == JPH::EMotionType::Static ? ObjectLayers::NON_MOVING : ObjectLayers::MOVING;

    JPH::BodyCreationSettings settings(shape, JPH::RVec3(ToJolt(transform->position)),
                                       ToJoltRotation(transform->rotation), motion, layer);
    settings.mUserData = entity;
    settings.mIsSensor = collider.isTrigger;
    settings.mUseManifoldReduction = true;
    settings.mAllowSleeping = true;
    settings.mApplyGyroscopicForce = false;
    settings.mEnhancedInternalEdgeRemoval = false;
    // Friction and bounciness are limited to 0 to 1, so no contact can return more energy than
    // went into it through an oversized bounce.
    settings.mFriction = std::clamp(collider.friction, 0.0f, 1.0f);
    settings.mRestitution = std::clamp(collider.bounciness, 0.0f, 1.0f);
    settings.mMaxLinearVelocity = 500.0f;
    // About 47.1 radians per second, which is 45 degrees in a step of 1/60 s.
    settings.mMaxAngularVelocity = 0.25f * JPH::JPH_PI * 60.0f;
    if (rigidbody != nullptr) {
        settings.mAllowedDOFs = AllowedDegreesOfFreedom(*rigidbody);
        // LinearCast sweeps the shape along its path, so a fast body does not pass through thin
        // ones: at 100 units per second it covers about 1.67 units in a step of 1/60 s. It costs
        // more than Discrete, so only the two continuous modes ask for it.
        settings.mMotionQuality = rigidbody->collisionMode == CollisionMode::Continuous ||
                                          rigidbody->collisionMode == CollisionMode::ContinuousDynamic
                                      ? JPH::EMotionQuality::LinearCast
                                      : JPH::EMotionQuality::Discrete;
        settings.mLinearDamping = rigidbody->drag;
        settings.mAngularDamping = rigidbody->angularDrag;
        settings.mGravityFactor = GravityFactor(*rigidbody);
        settings.mLinearVelocity = ToJolt(rigidbody->velocity);
        settings.mAngularVelocity = ToJolt(rigidbody->angularVelocity);
        // The given mass replaces the computed one, and the inertia is still derived from the
        // shape to fit it. With a mass of zero or less, Jolt's own value from volume and density
        // stays.
        if (motion == JPH::EMotionType::Dynamic && rigidbody->mass > 0.0f) {
            settings.mOverrideMassProperties = JPH::EOverrideMassProperties::CalculateInertia;
            settings.mMassPropertiesOverride.mMass = rigidbody->mass;
        }
    }

    const JPH::BodyID id = m_PhysicsSystem->GetBodyInterface().CreateAndAddBody(settings, JPH::EActivation::Activate);
    // Jolt returns an invalid id when it has no free body left, which happens at kMaxBodies. No
    // map has been touched yet, so there is nothing to undo.
    if (id.IsInvalid()) {
        ORVEK_LOG_WARN(PHYS, "Failed to create Jolt body for entity %llu", SyncedEntityNumber(entity));
        return;
    }
    SyncedBody body;
    body.bodyId = id.GetIndexAndSequenceNumber();
    body.motion = static_cast<uint8_t>(motion);
    body.gathered = m_GatherNumber;
    body.layers = collider.layers;
    m_EntityToBody.Insert(entity, body);
    // Jolt reuses the indices of destroyed bodies, so the table grows only to the highest index
    // used. Index 10 with 4 entries resizes it to 11, and the entries between stay without an
    // owner.
    if (id.GetIndex() >= m_BodyOwners.size()) {
        m_BodyOwners.resize(id.GetIndex() + 1);
    }
    m_BodyOwners[id.GetIndex()] = {entity, body.bodyId};
    m_BodyLayers.Set(id.GetIndex(), collider.layers);
    m_BodiesMoved = true;
}

void JoltBackend::DestroyBody(Entity entity)
{
    const SyncedBody* body = m_EntityToBody.Find(entity);
    if (body == nullptr) {
        return;
    }
    // Copied out, because the record that body points to is gone once the map entry is erased.
    const uint32_t fullId = body->bodyId;
    const JPH::BodyID id(fullId);
    DestroyJoint(entity);
    // Constraints of other joint entities that name this body would point at freed memory.
    DestroyJointsOfBody(fullId);
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterface();
    bodies.RemoveBody(id);
    bodies.DestroyBody(id);
    if (id.GetIndex() < m_BodyOwners.size()) {
        // Clears the slot, so a look-up by this index finds no entity until a new body takes it
        // over.
        m_BodyOwners[id.GetIndex()] = {};
    }
    m_BodyLayers.Erase(id.GetIndex());
    m_EntityToBody.Erase(entity);
    m_BodiesMoved = true;
}

void JoltBackend::ApplyGravityZones()
{
    ECS::World& world = *m_World;
    std::lock_guard lock(world.GetMutex());
    const std::vector<Entity>& zones = world.GetEntitiesWith<ECS::GravityZoneComponent>();
    // With no zones at all, the gravity factors set by SyncEntities stand.
    if (zones.empty()) {
        return;
    }
    const SyncPools pools(world);
    ECS::ComponentPool<ECS::GravityZoneComponent>* zonePool = world.FindPool<ECS::GravityZoneComponent>();
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterfaceNoLock();
    for (const auto& [e, body] : m_EntityToBody) {
        const RigidbodyComponent* rigidbody = pools.Rigidbody(e);
        const TransformComponent* transform = pools.Transform(e);
        // Zones act on dynamic bodies that use gravity; switching gravity off also switches off
        // the zones' pull.
        if (rigidbody == nullptr || rigidbody->bodyType != BodyType::Dynamic || !rigidbody->useGravity ||
            transform == nullptr) {
            continue;
        }
        const Math::Vector3 p = transform->position;
        int32_t best = std::numeric_limits<int32_t>::min();
        bool found = false;
        Math::Vector3 gravity;
        for (Entity z : zones) {
            const ECS::GravityZoneComponent* zone = zonePool->Get(z);
            const TransformComponent* zoneTransform = pools.Transform(z);
            // A zone must beat the best priority so far, so of equal ones the first in the list
            // wins: with priorities 0, 5, 5 around a body, the first 5 counts. Priorities are
            // compared before the shape test, but only a zone that contains the body raises the
            // bar.
            if (zone == nullptr || zoneTransform == nullptr || !zone->isActive || zone->priority <= best) {
                continue;
            }
            const Math::Vector3 c = zoneTransform->position;
            const Math::Vector3 d = p - c;
            // A sphere uses halfExtents.x alone as its radius and compares squares to save the
            // root. A box is aligned with the world axes, since the zone's rotation is not
            // consulted. A point exactly on the border is inside.
            const bool inside = zone->shape == ECS::GravityZoneShape::Sphere
                                    ? d.LengthSquared() <= zone->halfExtents.x * zone->halfExtents.x
                                    : std::abs(d.x) <= zone->halfExtents.x && std::abs(d.y) <= zone->halfExtents.y &&
                                          std::abs(d.z) <= zone->halfExtents.z;
            if (!inside) {
                continue;
            }
            if (zone->mode == ECS::GravityZoneMode::TowardsCentre) {
                const Math::Vector3 towards = c - p;
                const float length = towards.Length();
                // This close to the centre the direction is meaningless and the division would
                // blow up, so the pull becomes zero.
                gravity = length > 0.001f ? towards / length * zone->gravityStrength : Math::Vector3{};
            } else {
                // The direction is not normalised here, so its length scales the strength.
                gravity = zone->gravityDirection * zone->gravityStrength;
            }
            found = true;
            best = zone->priority;
        }
        const JPH::BodyID bodyId(body.bodyId);
        if (found) {
            // The zone replaces the world's gravity instead of adding to it, so Jolt's own pull is
            // switched off first. The force includes the mass, which makes the acceleration
            // independent of it: strength 5, scale 2 and mass 3 give a force of 30 and an
            // acceleration of 10. Forces last for one update and are therefore added anew in each
            // step; Activate wakes a sleeping body so that it feels them.
            bodies.SetGravityFactor(bodyId, 0.0f);
            if (rigidbody->mass > 0.0001f) {
                bodies.AddForce(bodyId, ToJolt(gravity * rigidbody->gravityScale * rigidbody->mass),
                                JPH::EActivation::Activate);
            }
        } else {
            bodies.SetGravityFactor(bodyId, std::clamp(rigidbody->gravityScale, -10.0f, 10.0f));
        }
    }
}

void JoltBackend::WriteBackTransforms()
{
    ECS::World& world = *m_World;
    // This thread keeps the lock until the jobs are done, and the workers rely on that without
    // taking it themselves.
    std::lock_guard lock(world.GetMutex());
    const SyncPools pools(world);
    const JPH::BodyLockInterfaceNoLock& access = m_PhysicsSystem->GetBodyLockInterfaceNoLock();
    const JPH::NarrowPhaseQuery& query = m_PhysicsSystem->GetNarrowPhaseQueryNoLock();
    // Each range touches only its own bodies and their components, and only reads Jolt, so ranges run on
    // the workers side by side.
    const auto writeBack = [&](size_t begin, size_t end) {
        const auto items = m_EntityToBody.begin();
        for (size_t i = begin; i < end; ++i) {
            const Entity e = items[i].first;
            SyncedBody& body = items[i].second;
            TransformComponent* transform = pools.Transform(e);
            RigidbodyComponent* rigidbody = pools.Rigidbody(e);
            // Static and kinematic bodies get their pose from the components, so there is nothing
            // to read back for them.
            if (transform == nullptr || rigidbody == nullptr || rigidbody->bodyType != BodyType::Dynamic) {
                continue;
            }
            const JPH::BodyID bodyId(body.bodyId);
            const JPH::Body* simulated = access.TryGetBody(bodyId);
            if (simulated == nullptr) {
                continue;
            }
            transform->position = FromJolt(JPH::Vec3(simulated->GetPosition()));
            transform->rotation = FromJolt(simulated->GetRotation());
            rigidbody->velocity = FromJolt(simulated->GetLinearVelocity());
            rigidbody->angularVelocity = FromJolt(simulated->GetAngularVelocity());
            const bool active = simulated->IsActive();
            rigidbody->isSleeping = !active;

            const float halfHeight = ProbeHalfHeight(pools.colliders, e, transform->scale.y);
            const Math::Vector3 p = transform->position;
            // The probe starts slightly above the underside, so a body resting on the ground does
            // not start it at or below the surface. A body at y = 1 with half height 0.5 probes
            // from 1 - 0.5 + 0.02 = 0.52.
            const Math::Vector3 origin{p.x, p.y - halfHeight + kGroundProbeInset, p.z};
            // A body that slept through the whole step, under which nothing was made, removed or moved by
            // hand, sees the ground it saw before.
            const bool resting = !active && !body.wasActive && !m_BodiesMoved;
            // Updated only after resting has used the previous value. It starts as true, so a new
            // body casts at least once before an old answer can be reused.
            body.wasActive = active;
            // The origin is compared as well, because a changed scale or collider height moves it
            // even while the body sleeps.
            if (resting && body.probe.WasCastFrom(origin)) {
                rigidbody->isGrounded = body.probe.Grounded();
                continue;
            }
            rigidbody->isGrounded = body.probe.Cast(query, access, m_BodyLayers, origin, body.bodyId);
        }
    };
    const size_t count = m_EntityToBody.Size();
    // Below 128 bodies the work would not fill two jobs, so it is done right here and waking the
    // workers is saved.
    if (count < 2 * kBodiesPerJob) {
        writeBack(0, count);
        DispatchContacts();
    } else {
        // Held back by one dependency and then released together, so the workers are woken once for all of
        // them; the main thread turns the contact reports into events meanwhile (they read none of what the
        // write-back writes) and then helps with what is left.
        // No allocation per step: the handles sit on the stack (Jolt holds at most kMaxBodies bodies, one per
        // entry), and each job's function holds two words, which its std::function keeps in place.
        std::array<JPH::JobHandle, (kMaxBodies + kBodiesPerJob - 1) / kBodiesPerJob> jobs;
        // The last range is cut to the count: 130 bodies give 0 to 64, 64 to 128 and 128 to 130.
        const auto writeBackFrom = [&](size_t begin) { writeBack(begin, std::min(count, begin + kBodiesPerJob)); };
        JPH::uint jobCount = 0;
        for (size_t begin = 0; begin < count; begin += kBodiesPerJob) {
            // The job refers to writeBackFrom on this stack frame, which holds only because the
            // barrier is waited for before the frame ends. The final 1 is the dependency that
            // keeps the job from starting yet.
            jobs[jobCount++] = m_JobSystem->CreateJob(
                "WriteBack", JPH::Color::sGreen, [&writeBackFrom, begin] { writeBackFrom(begin); }, 1);
        }
        JPH::JobSystem::Barrier* barrier = m_JobSystem->CreateBarrier();
        barrier->AddJobs(jobs.data(), jobCount);
        JPH::JobHandle::sRemoveDependencies(jobs.data(), jobCount);
        DispatchContacts();
        m_JobSystem->WaitForJobs(barrier);
        m_JobSystem->DestroyBarrier(barrier);
    }
    // Cleared only once all ranges are finished, since each of them reads it to decide whether old
    // probe results still hold.
    m_BodiesMoved = false;
}

} // namespace Orvek::Physics
