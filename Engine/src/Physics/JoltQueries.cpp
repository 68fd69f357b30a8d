// Ray casts, overlap queries, the box mover, the pure overlap tests and direct body access.

#include <algorithm>
#include <cmath>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Body/BodyInterface.h>
#include <Jolt/Physics/Body/BodyLock.h>
#include <Jolt/Physics/Collision/CastResult.h>
#include <Jolt/Physics/Collision/CollisionCollectorImpl.h>
#include <Jolt/Physics/Collision/RayCast.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/ColliderLookup.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltConversions.h"
#include "Physics/JoltLayers.h"

namespace Orvek::Physics {

namespace {

// Pushing the box out of one obstacle can press it into a neighbour, so MoveBox repeats its test.
// After this many passes it returns the position reached, even if something still overlaps.
constexpr int kMoveBoxPasses = 3;

// World-space box held as centre and half extents; MoveBox turns it into an AABB as centre - half
// and centre + half.
struct ObstacleBox {
    Math::Vector3 centre;
    Math::Vector3 half;
};

/// The axis-aligned box a collider blocks for MoveBox; false when it blocks nothing.
bool ObstacleOf(const FirstCollider& collider, const Math::Vector3& p, const Math::Vector3& s, ObstacleBox& out)
{
    switch (collider.kind) {
    // size is the full edge length, hence the final half: an edge of 2 at scale 3 gives a half
    // extent of 3.
    case FirstCollider::Kind::Box: out = {p + collider.center, collider.box->size * s * 0.5f}; return true;
    case FirstCollider::Kind::Sphere:
        // The largest scale component is used on all three axes, so radius 0.5 at scale (1, 2, 1)
        // becomes a cube with half extent 1.
        out = {p + collider.center, Math::Vector3(collider.sphere->radius * std::max({s.x, s.y, s.z}))};
        return true;
    case FirstCollider::Kind::Capsule: {
        // The wider of the two horizontal scales sets the radius. The capsule's height is taken as
        // its whole height, so no cap radius is added to the vertical half extent.
        const float r = collider.capsule->radius * std::max(s.x, s.z);
        out = {p + collider.center, {r, collider.capsule->height * s.y * 0.5f, r}};
        return true;
    }
    case FirstCollider::Kind::Mesh: {
        const auto& vertices = collider.mesh->vertices;
        // Must come before front(), which is undefined on an empty vector. Such a collider blocks
        // nothing.
        if (!collider.mesh->hasMeshData || vertices.empty()) {
            return false;
        }
        // Bounds start at a real vertex; starting at zero would stretch the box to the origin for
        // a mesh lying wholly to one side of it.
        Math::Vector3 low = vertices.front();
        Math::Vector3 high = vertices.front();
        for (const Math::Vector3& v : vertices) {
            low = {std::min(low.x, v.x), std::min(low.y, v.y), std::min(low.z, v.z)};
            high = {std::max(high.x, v.x), std::max(high.y, v.y), std::max(high.z, v.z)};
        }
        out = {p + (low + high) * 0.5f, (high - low) * s * 0.5f};
        return true;
    }
    case FirstCollider::Kind::None: return false;
    }
    // Reached only by a kind value outside the enumerators; it then blocks nothing.
    return false;
}

} // namespace

// The mask test for the queries that walk m_EntityToBody instead of asking Jolt. Only a body with
// a layer record can be rejected: categories 0b0010 pass mask 0b0110 but fail 0b0100.
bool JoltBackend::PassesLayerMask(Entity entity, uint32_t layerMask) const
{
    const SyncedBody* body = m_EntityToBody.Find(entity);
    if (body == nullptr) {
        return true;
    }
    // Layer records are keyed by the index part of the body id, so the stored id, which also holds
    // a sequence number, is unpacked first.
    const BodyLayerInfo* layers = m_BodyLayers.Find(JPH::BodyID(body->bodyId).GetIndex());
    return layers == nullptr || (layers->categoryBits & layerMask) != 0;
}

// Finds the closest hit. A miss, or a back-end that is not initialised, returns the default result
// with hit false.
RaycastHit JoltBackend::Raycast(const Ray& ray, float maxDistance, uint32_t layerMask)
{
    RaycastHit result;
    if (!m_Initialized) {
        return result;
    }
    // Jolt takes the reach as the length of the direction vector and reports hits as a fraction of
    // it: with maxDistance 20, a fraction of 0.25 is distance 5. That is a world length only if
    // direction has unit length.
    const JPH::Vec3 span = ToJolt(ray.direction) * maxDistance;
    const JPH::RRayCast cast(JPH::RVec3(ToJolt(ray.origin)), span);
    JPH::RayCastResult hit;
    const OrvekBodyFilter filter(&m_BodyLayers, layerMask);
    // The two empty filters accept every broad-phase and object layer, so the body filter alone
    // applies the mask.
    if (!m_PhysicsSystem->GetNarrowPhaseQuery().CastRay(cast, hit, {}, {}, filter)) {
        return result;
    }
    result.hit = true;
    result.distance = hit.mFraction * maxDistance;
    result.point = ray.origin + ray.direction * (hit.mFraction * maxDistance);
    result.entity = EntityOfBody(hit.mBodyID.GetIndex());
    // The query has released its own locks by now, and the normal needs the body's shape and
    // transform. If the body is gone when the lock is taken, the normal stays zero and the hit
    // still counts.
    const JPH::BodyLockRead lock(m_PhysicsSystem->GetBodyLockInterface(), hit.mBodyID);
    if (lock.Succeeded()) {
        result.normal =
            FromJolt(lock.GetBody().GetWorldSpaceSurfaceNormal(hit.mSubShapeID2, JPH::RVec3(ToJolt(result.point))));
    }
    return result;
}

std::vector<RaycastHit> JoltBackend::RaycastAll(const Ray& ray, float maxDistance, uint32_t layerMask)
{
    std::vector<RaycastHit> results;
    if (!m_Initialized) {
        return results;
    }
    const JPH::RRayCast cast(JPH::RVec3(ToJolt(ray.origin)), ToJolt(ray.direction) * maxDistance);
    // Gathers hits in no set order; Sort then orders them by fraction, nearest first. A body with
    // several sub-shapes can appear more than once.
    JPH::AllHitCollisionCollector<JPH::CastRayCollector> collector;
    const OrvekBodyFilter filter(&m_BodyLayers, layerMask);
    m_PhysicsSystem->GetNarrowPhaseQuery().CastRay(cast, JPH::RayCastSettings(), collector, {}, {}, filter);
    collector.Sort();
    results.reserve(collector.mHits.size());
    for (const JPH::RayCastResult& hit : collector.mHits) {
        // The normal keeps its zero default here, as no body is locked to compute it.
        RaycastHit entry;
        entry.hit = true;
        entry.distance = hit.mFraction * maxDistance;
        entry.point = ray.origin + ray.direction * (hit.mFraction * maxDistance);
        entry.entity = EntityOfBody(hit.mBodyID.GetIndex());
        results.push_back(entry);
    }
    return results;
}

// Casts straight down from origin. On false, out is left untouched; on true, everything but its
// normal is written, so a caller must not read the normal from this query.
bool JoltBackend::RaycastIgnoring(const Math::Vector3& origin, float maxDistance, RaycastHit& out, uint32_t layerMask,
                                  Entity ignored)
{
    if (!m_Initialized) {
        return false;
    }
    const JPH::RRayCast cast(JPH::RVec3(ToJolt(origin)), JPH::Vec3(0.0f, -maxDistance, 0.0f));
    JPH::RayCastResult hit;
    // The back-end and the filter each have their own "no body" constant, so one is mapped to the
    // other. An ignored entity without a body then excludes nothing.
    const uint32_t ignoredBody = BodyOf(ignored);
    const OrvekBodyFilter filter(&m_BodyLayers, layerMask,
                                 ignoredBody == kNoBody ? OrvekBodyFilter::kNoBody : ignoredBody);
    if (!m_PhysicsSystem->GetNarrowPhaseQuery().CastRay(cast, hit, {}, {}, filter)) {
        return false;
    }
    out.hit = true;
    out.distance = hit.mFraction * maxDistance;
    // From height 5 with maxDistance 10, a fraction of 0.3 puts the point at height 2 and the
    // distance at 3.
    out.point = origin + Math::Vector3(0.0f, -maxDistance, 0.0f) * hit.mFraction;
    out.entity = EntityOfBody(hit.mBodyID.GetIndex());
    return true;
}

// Tests each synced entity's transform position, not the extent of its collider: a large body
// reaching into the sphere is found only if its position lies inside or on the surface.
std::vector<Entity> JoltBackend::OverlapSphere(const Math::Vector3& centre, float radius, uint32_t layerMask)
{
    std::vector<Entity> found;
    if (m_World == nullptr) {
        return found;
    }
    for (const auto& [e, body] : m_EntityToBody) {
        const auto* transform = m_World->GetComponent<ECS::TransformComponent>(e);
        if (transform == nullptr || !PassesLayerMask(e, layerMask)) {
            continue;
        }
        if ((transform->position - centre).LengthSquared() <= radius * radius) {
            found.push_back(e);
        }
    }
    return found;
}

// Works on positions like OverlapSphere, with an axis-aligned box whose faces count as inside. For
// half extents (1, 2, 1), an offset of (0.5, -2, 1) is found.
std::vector<Entity> JoltBackend::OverlapBox(const Math::Vector3& centre, const Math::Vector3& halfExtents,
                                            uint32_t layerMask)
{
    std::vector<Entity> found;
    if (m_World == nullptr) {
        return found;
    }
    for (const auto& [e, body] : m_EntityToBody) {
        const auto* transform = m_World->GetComponent<ECS::TransformComponent>(e);
        if (transform == nullptr || !PassesLayerMask(e, layerMask)) {
            continue;
        }
        const Math::Vector3 d = transform->position - centre;
        if (std::abs(d.x) <= halfExtents.x && std::abs(d.y) <= halfExtents.y && std::abs(d.z) <= halfExtents.z) {
            found.push_back(e);
        }
    }
    return found;
}

bool JoltBackend::TestAABBOverlap(const AABB& a, const AABB& b, OverlapContact& out) const
{
    // Cleared first, so a false return leaves no contact from an earlier call.
    out = {};
    for (int axis = 0; axis < 3; ++axis) {
        // The strict comparison makes touching boxes overlap with depth 0, for example a.max 1
        // against b.min 1. TestSphereOverlap treats touching as a miss.
        if (b.max[axis] < a.min[axis] || a.max[axis] < b.min[axis]) {
            return false;
        }
    }
    Math::Vector3 penetration;
    Math::Vector3 overlapMin;
    Math::Vector3 overlapMax;
    for (int axis = 0; axis < 3; ++axis) {
        overlapMin[axis] = std::max(a.min[axis], b.min[axis]);
        overlapMax[axis] = std::min(a.max[axis], b.max[axis]);
        penetration[axis] = overlapMax[axis] - overlapMin[axis];
    }
    const float px = penetration.x;
    const float py = penetration.y;
    const float pz = penetration.z;
    // Picks the axis with the least penetration, the shortest way out: depths (0.5, 0.2, 0.9) give
    // y. On a tie x goes before y and y before z.
    const int axis = (py >= px && px <= pz) ? 0 : ((py <= px && py <= pz) ? 1 : 2);
    out.depth = penetration[axis];
    const float centreA = (a.min[axis] + a.max[axis]) * 0.5f;
    const float centreB = (b.min[axis] + b.max[axis]) * 0.5f;
    // The normal points from b towards a, which is the way MoveBox pushes its box. With a centred
    // at 0 and b at 1 it is -1; equal centres give +1.
    out.normal[axis] = centreB > centreA ? -1.0f : 1.0f;
    out.point = (overlapMin + overlapMax) * 0.5f;
    out.overlapping = true;
    return true;
}

bool JoltBackend::TestSphereOverlap(const Math::Vector3& centreA, float radiusA, const Math::Vector3& centreB,
                                    float radiusB, OverlapContact& out) const
{
    out = {};
    const float d2 = (centreB - centreA).LengthSquared();
    const float s = radiusA + radiusB;
    // Comparing squares spares the root on a miss.
    if (d2 >= s * s) {
        return false;
    }
    const float d = std::sqrt(d2);
    // The normal points from a to b, opposite to TestAABBOverlap. Nearly coincident centres have
    // no usable direction and would divide by almost zero, so up is used.
    out.normal = d > 1e-4f ? (centreB - centreA) / d : Math::Vector3(0.0f, 1.0f, 0.0f);
    out.depth = s - d;
    // The point lies on the surface of sphere a. For two unit spheres 1.5 apart, the depth is 0.5.
    out.point = centreA + out.normal * radiusA;
    out.overlapping = true;
    return true;
}

// Applies the whole step at once and then pushes the box out of what it overlaps; the path between
// start and end is not swept. Without a back-end or world, the uncorrected target is returned.
Math::Vector3 JoltBackend::MoveBox(const Math::Vector3& position, const Math::Vector3& velocity, const AABB& box,
                                   float dt, uint32_t layerMask)
{
    Math::Vector3 target = position + velocity * dt;
    if (!m_Initialized || m_World == nullptr) {
        return target;
    }
    // Only the size of box matters; its own position is dropped and the mover is centred on
    // target.
    Math::Vector3 half = (box.max - box.min) * 0.5f;
    for (int axis = 0; axis < 3; ++axis) {
        // Written as a negated test so that NaN is caught along with zero and negative sizes.
        if (!(half[axis] > 0.0f)) {
            half[axis] = 0.01f;
        }
    }
    for (int pass = 0; pass < kMoveBoxPasses; ++pass) {
        // Built once per pass: every obstacle in a pass is tested against the same box, while the
        // pushes add up in target and are seen by the next pass.
        const AABB mover{target - half, target + half};
        bool overlapped = false;
        for (const auto& [e, body] : m_EntityToBody) {
            if (!PassesLayerMask(e, layerMask)) {
                continue;
            }
            const auto* transform = m_World->GetComponent<ECS::TransformComponent>(e);
            if (transform == nullptr) {
                continue;
            }
            const FirstCollider collider = FindFirstCollider(*m_World, e);
            ObstacleBox obstacle;
            if (collider.isTrigger || !ObstacleOf(collider, transform->position, transform->scale, obstacle)) {
                continue;
            }
            OverlapContact contact;
            if (TestAABBOverlap(mover, {obstacle.centre - obstacle.half, obstacle.centre + obstacle.half}, contact)) {
                target += contact.normal * contact.depth;
                // Also set by mere touching, where the push is zero, so a box at rest on a surface
                // takes another pass without moving.
                overlapped = true;
            }
        }
        if (!overlapped) {
            break;
        }
    }
    return target;
}

// Both outputs are written only when true is returned, which needs a body that is currently added
// to the simulation.
bool JoltBackend::GetBodyVelocity(Entity entity, Math::Vector3& linear, Math::Vector3& angular)
{
    const uint32_t id = BodyOf(entity);
    if (!m_Initialized || id == kNoBody) {
        return false;
    }
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterface();
    const JPH::BodyID bodyId(id);
    if (!bodies.IsAdded(bodyId)) {
        return false;
    }
    JPH::Vec3 l;
    JPH::Vec3 a;
    bodies.GetLinearAndAngularVelocity(bodyId, l, a);
    linear = FromJolt(l);
    angular = FromJolt(a);
    return true;
}

// Overwrites pose and velocities outright. An entity whose body is missing or not added is ignored
// without a message.
void JoltBackend::SetBodyState(Entity entity, const Math::Vector3& position, const Math::Quaternion& rotation,
                               const Math::Vector3& linearVelocity, const Math::Vector3& angularVelocity)
{
    const uint32_t id = BodyOf(entity);
    if (!m_Initialized || id == kNoBody) {
        return;
    }
    JPH::BodyInterface& bodies = m_PhysicsSystem->GetBodyInterface();
    const JPH::BodyID bodyId(id);
    if (!bodies.IsAdded(bodyId)) {
        return;
    }
    // Activation wakes a sleeping body, which would otherwise stay asleep at its new place.
    bodies.SetPositionAndRotation(bodyId, JPH::RVec3(ToJolt(position)), ToJoltRotation(rotation),
                                  JPH::EActivation::Activate);
    // The next step must hand a static body its transform again and resting bodies must look for ground anew.
    m_EntityToBody.Find(entity)->poseDriven = false;
    m_BodiesMoved = true;
    bodies.SetLinearVelocity(bodyId, ToJolt(linearVelocity));
    bodies.SetAngularVelocity(bodyId, ToJolt(angularVelocity));
}

} // namespace Orvek::Physics
