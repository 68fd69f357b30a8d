// Ray casts and overlap queries of the 2D world; every value is checked before the library sees it.

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <box2d/b2_fixture.h>
#include <box2d/b2_world.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/Box2DBackend.h"
#include "Physics/Box2DEvents.h"
#include "Physics/Box2DShapes.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Physics {

namespace {

using Box2DShapes::Usable;

/// The shape's entity when it passes the query mask (both its category and its mask meet it).
bool PassesMask(const ShapeSlotTable& slots, b2Fixture* fixture, uint32_t mask, ECS::Entity& entity,
                SlotId* id = nullptr)
{
    const ShapeSlot* slot = slots.FromUserData(fixture->GetUserData().pointer, id);
    if (slot == nullptr) {
        entity = 0;
        return false;
    }
    entity = slot->entity;
    // The query mask must meet both fields: a shape with category 1 and mask 2 fails query mask 1,
    // which misses its collision mask, and passes query mask 3.
    return (slot->categoryBits & mask) != 0 && (slot->collisionMask & mask) != 0;
}

/// The ray's translation, or false when the library would be handed a degenerate ray.
bool RayTranslation(const Math::Vector2& origin, const Math::Vector2& direction, float maxDistance, b2Vec2& out)
{
    if (!Usable(origin.x, origin.y) || !Usable(direction.x, direction.y) || !Usable(maxDistance) ||
        !(maxDistance > 0.0f)) {
        return false;
    }
    const float length = std::hypot(direction.x, direction.y);
    if (length < 0.0001f) {
        return false;
    }
    // Scaled to full length, so a fraction of the ray times maxDistance is a distance: direction
    // (3, 4) with maxDistance 10 gives (6, 8).
    out = b2Vec2(direction.x / length * maxDistance, direction.y / length * maxDistance);
    // A tiny maxDistance can square to zero in float, and the library asserts on a ray of zero
    // length.
    return out.LengthSquared() > 0.0f;
}

// Keeps the nearest solid fixture along the ray. Fixtures arrive in no order of distance, so
// m_Best holds the smallest fraction so far; as it starts at 1, a crossing exactly at the ray's
// end is left out. Raycast reads the public fields after the cast.
class ClosestHit final : public b2RayCastCallback {
public:
    ClosestHit(const ShapeSlotTable& slots, const ECS::World& world, uint32_t mask)
        : m_Slots(slots), m_World(world), m_Mask(mask)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        // The library clips the ray to any non-negative answer: -1 passes through, the best fraction keeps it.
        ECS::Entity e = 0;
        if (!PassesMask(m_Slots, fixture, m_Mask, e)) {
            return -1.0f;
        }
        // Sensors are passed over by the component's flag; a shape whose entity is 0 or has no
        // Body2DComponent counts as solid.
        const auto* body = e != 0 ? m_World.GetComponent<Body2DComponent>(e) : nullptr;
        if (body != nullptr && body->isSensor) {
            return -1.0f;
        }
        if (fraction >= m_Best) {
            return m_Best;
        }
        m_Best = fraction;
        m_Hit = true;
        m_Result.entity = e;
        m_Result.point = {point.x, point.y};
        m_Result.normal = {normal.x, normal.y};
        return fraction;
    }

    bool m_Hit = false;
    float m_Best = 1.0f;
    RaycastHit2D m_Result;

private:
    const ShapeSlotTable& m_Slots;
    const ECS::World& m_World;
    uint32_t m_Mask;
};

// Gathers one hit per slot, sensors included, in the order the library reports them. m_BySlot
// stores positions in m_Hits, so the list must not be reordered until the cast is over; RaycastAll
// sorts it afterwards.
class AllHits final : public b2RayCastCallback {
public:
    AllHits(const ShapeSlotTable& slots, uint32_t mask, float maxDistance, std::vector<RaycastHit2D>& hits)
        : m_Slots(slots), m_Mask(mask), m_MaxDistance(maxDistance), m_Hits(hits)
    {
    }

    float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) override
    {
        ECS::Entity e = 0;
        SlotId slot;
        if (!PassesMask(m_Slots, fixture, m_Mask, e, &slot)) {
            return -1.0f;
        }
        // A capsule's three fixtures are one shape: its nearest crossing stands for it.
        const RaycastHit2D hit{e, {point.x, point.y}, {normal.x, normal.y}, fraction * m_MaxDistance};
        // For a new slot, m_Hits.size() is the position its hit is about to take. If a capsule is
        // crossed at 4.0 and then at 3.2, the second hit replaces the first in place.
        const auto [it, added] = m_BySlot.try_emplace(slot.index, m_Hits.size());
        if (added) {
            m_Hits.push_back(hit);
        } else if (hit.distance < m_Hits[it->second].distance) {
            m_Hits[it->second] = hit;
        }
        // Answering 1 keeps the ray at full length, so farther shapes are reported too.
        return 1.0f;
    }

private:
    const ShapeSlotTable& m_Slots;
    uint32_t m_Mask;
    float m_MaxDistance;
    std::vector<RaycastHit2D>& m_Hits;
    std::unordered_map<uint32_t, size_t> m_BySlot;
};

// Collects the entities of fixtures whose bounding boxes meet the queried box. The library's tree
// keeps those boxes slightly enlarged, so a shape just outside can be included.
class Overlaps final : public b2QueryCallback {
public:
    Overlaps(const ShapeSlotTable& slots, uint32_t mask, std::vector<ECS::Entity>& found)
        : m_Slots(slots), m_Mask(mask), m_Found(found)
    {
    }

    bool ReportFixture(b2Fixture* fixture) override
    {
        ECS::Entity e = 0;
        SlotId slot;
        if (PassesMask(m_Slots, fixture, m_Mask, e, &slot) && e != 0 && m_Seen.insert(slot.index).second) {
            m_Found.push_back(e);
        }
        return true;
    }

private:
    const ShapeSlotTable& m_Slots;
    uint32_t m_Mask;
    std::vector<ECS::Entity>& m_Found;
    std::unordered_set<uint32_t> m_Seen; ///< slots reported, so a capsule counts once
};

// Half sizes must not be negative, or the lower corner would pass the upper; both callers check
// this first.
b2AABB BoxAround(const Math::Vector2& centre, float halfX, float halfY)
{
    b2AABB box;
    box.lowerBound = b2Vec2(centre.x - halfX, centre.y - halfY);
    box.upperBound = b2Vec2(centre.x + halfX, centre.y + halfY);
    return box;
}

} // namespace

// hit is written only on success and keeps its old contents when the answer is false.
bool Box2DBackend::Raycast(const Math::Vector2& origin, const Math::Vector2& direction, float maxDistance,
                           RaycastHit2D& hit, uint32_t mask)
{
    b2Vec2 translation;
    if (!m_Initialized || !RayTranslation(origin, direction, maxDistance, translation)) {
        return false;
    }
    ClosestHit closest(*m_Slots, *m_World, mask);
    const b2Vec2 start(origin.x, origin.y);
    m_B2World->RayCast(&closest, start, start + translation);
    if (!closest.m_Hit) {
        return false;
    }
    hit = closest.m_Result;
    hit.distance = closest.m_Best * maxDistance;
    return true;
}

std::vector<RaycastHit2D> Box2DBackend::RaycastAll(const Math::Vector2& origin, const Math::Vector2& direction,
                                                   float maxDistance, uint32_t mask)
{
    std::vector<RaycastHit2D> hits;
    b2Vec2 translation;
    if (!m_Initialized || !RayTranslation(origin, direction, maxDistance, translation)) {
        return hits;
    }
    AllHits all(*m_Slots, mask, maxDistance, hits);
    const b2Vec2 start(origin.x, origin.y);
    m_B2World->RayCast(&all, start, start + translation);
    std::stable_sort(hits.begin(), hits.end(),
                     [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.distance < b.distance; });
    return hits;
}

// Works in two steps: the tree gives candidates whose boxes meet the square around the circle,
// then the entity's transform position, not its outline, must lie within the radius. results is
// empty whenever false is returned.
bool Box2DBackend::OverlapCircle(const Math::Vector2& centre, float radius, std::vector<ECS::Entity>& results,
                                 uint32_t mask)
{
    results.clear();
    if (!m_Initialized || !Usable(centre.x, centre.y) || !Usable(radius) || radius < 0.0f) {
        return false;
    }
    std::vector<ECS::Entity> near;
    Overlaps query(*m_Slots, mask, near);
    m_B2World->QueryAABB(&query, BoxAround(centre, radius, radius));
    for (ECS::Entity e : near) {
        const auto* t = m_World->GetComponent<ECS::TransformComponent>(e);
        if (t == nullptr) {
            continue;
        }
        const float dx = t->position.x - centre.x;
        const float dy = t->position.y - centre.y;
        // Comparing squares avoids a root, and the rim counts as inside: offset (3, 4) with radius
        // 5 gives 25 <= 25.
        if (dx * dx + dy * dy <= radius * radius) {
            results.push_back(e);
        }
    }
    return !results.empty();
}

bool Box2DBackend::OverlapBox(const Math::Vector2& centre, const Math::Vector2& halfExtents,
                              std::vector<ECS::Entity>& results, uint32_t mask)
{
    results.clear();
    if (!m_Initialized || !Usable(centre.x, centre.y) || !Usable(halfExtents.x, halfExtents.y) ||
        halfExtents.x < 0.0f || halfExtents.y < 0.0f) {
        return false;
    }
    // The bounding-box candidates go straight into results, with no finer test after them.
    Overlaps query(*m_Slots, mask, results);
    m_B2World->QueryAABB(&query, BoxAround(centre, halfExtents.x, halfExtents.y));
    return !results.empty();
}

Ray Box2DBackend::ScreenToWorldRay(Renderer::RenderCamera* camera, float screenX, float screenY, float width,
                                   float height)
{
    Ray ray;
    // The negated comparisons also send a NaN size to the fallback ray.
    if (camera == nullptr || !(width > 0.0f) || !(height > 0.0f)) {
        ray.direction = {0.0f, 0.0f, -1.0f};
        return ray;
    }
    const Math::Matrix4 inverse = camera->GetViewProjectionMatrix().Inverse();
    // Maps pixels to the range -1 to 1: on a width of 800, 0 gives -1, 400 gives 0 and 800 gives
    // 1. y is not flipped, so screenY 0 also gives -1.
    const float nx = 2.0f * screenX / width - 1.0f;
    const float ny = 2.0f * screenY / height - 1.0f;
    // Dividing by w undoes the perspective; depth 0 is taken as the near plane and 1 as the far
    // one.
    auto unproject = [&](float depth) {
        const Math::Vector4 p = inverse * Math::Vector4{nx, ny, depth, 1.0f};
        return Math::Vector3{p.x / p.w, p.y / p.w, p.z / p.w};
    };
    const Math::Vector3 nearPoint = unproject(0.0f);
    const Math::Vector3 farPoint = unproject(1.0f);
    ray.origin = nearPoint;
    const Math::Vector3 d = farPoint - nearPoint;
    const float length = d.Length();
    // Points that nearly coincide give no direction, so the division is skipped.
    ray.direction = length > 1.1920929e-7f ? d / length : Math::Vector3{};
    return ray;
}

} // namespace Orvek::Physics
