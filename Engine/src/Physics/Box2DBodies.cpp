// Bodies follow the World's components: creation with their shapes and mass, destruction, pose driving,
// gravity zones and the write-back of the simulated poses.

#include <algorithm>
#include <cmath>
#include <limits>

#include <box2d/b2_body.h>
#include <box2d/b2_circle_shape.h>
#include <box2d/b2_fixture.h>
#include <box2d/b2_polygon_shape.h>
#include <box2d/b2_world.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Physics/Box2DBackend.h"
#include "Physics/Box2DEvents.h"
#include "Physics/Box2DShapes.h"

namespace Orvek::Physics {

namespace {

using Box2DShapes::Usable;
using ECS::TransformComponent;

// Floor for radii and box half extents, so a zero or negative size still makes a valid shape.
constexpr float kMinSize = 0.01f;
// Equals the number of vertices a Box2D polygon holds by default.
constexpr size_t kMaxHullInputs = 8;

unsigned long long BodyEntityNumber(ECS::Entity e) { return static_cast<unsigned long long>(e); }

// Rotation about z in radians. For x = y = 0 and z = w = 0.7071 this is atan2(1, 0), a quarter
// turn.
float AngleOf(const Math::Quaternion& q)
{
    return std::atan2(2.0f * (q.w * q.z + q.x * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
}

// Taken from the sine and cosine, not from GetAngle, which keeps counting full turns. The result
// lies in the same range as the quaternion version, so the two can be compared.
float AngleOf(const b2Body& body)
{
    const b2Rot& q = body.GetTransform().q;
    return std::atan2(q.s, q.c);
}

// A NaN or infinity in the rotation shows up as a non-finite angle, so testing the angle covers
// the quaternion's components.
bool UsablePose(const TransformComponent& t)
{
    return Usable(t.position.x, t.position.y) && std::isfinite(AngleOf(t.rotation));
}

/// One logical shape waiting to be made: a circle, a convex polygon or a capsule (box and two circles).
struct PlannedShape {
    enum class Kind : uint8_t { Circle, Polygon, Capsule };
    Kind kind = Kind::Circle;
    b2Vec2 centre{0.0f, 0.0f};
    float radius = 0.0f;
    float halfSegment = 0.0f;     ///< capsule: half the distance between its circles' centres
    std::vector<b2Vec2> vertices; ///< polygon, counter-clockwise
    // Filled in by CreateBodyForEntity and added to the slot table once the body exists.
    ShapeSlot slot;
    float friction = 0.0f;
    float restitution = 0.0f;
};

// Checks the common values and those of the selected shape only: a box with a NaN circleRadius
// passes. Friction and restitution need only be finite because they are clamped to 0..1 later.
bool UsableBody(const TransformComponent& t, const Body2DComponent& b)
{
    bool ok = UsablePose(t) && Usable(b.linearVelocity.x, b.linearVelocity.y) && Usable(b.angularVelocity) &&
              Usable(b.gravityScale) && Usable(b.linearDamping) && Usable(b.angularDamping) && Usable(b.density) &&
              std::isfinite(b.friction) && std::isfinite(b.restitution);
    switch (b.shapeType) {
    case Body2DShapeType::Circle:
        ok = ok && Usable(b.circleRadius) && Usable(b.circleOffset.x, b.circleOffset.y);
        break;
    case Body2DShapeType::Box:
        ok = ok && Usable(b.boxHalfExtents.x, b.boxHalfExtents.y) && Usable(b.boxOffset.x, b.boxOffset.y) &&
             Usable(b.boxRotation);
        break;
    case Body2DShapeType::Polygon:
        ok = ok && Usable(b.polygonOffset.x, b.polygonOffset.y) &&
             std::all_of(b.polygonVertices.begin(), b.polygonVertices.end(),
                         [](const Math::Vector2& v) { return Usable(v.x, v.y); });
        break;
    case Body2DShapeType::Capsule:
        ok = ok && Usable(b.capsuleRadius) && Usable(b.capsuleHeight) && Usable(b.capsuleOffset.x, b.capsuleOffset.y);
        break;
    default: break;
    }
    return ok;
}

// Lets the library work out the corners, rotation included, and keeps them as a polygon. Boxes
// thus share the polygon path for both fixtures and mass.
PlannedShape Box(float hx, float hy, const b2Vec2& centre, float angle)
{
    b2PolygonShape box;
    box.SetAsBox(std::max(kMinSize, hx), std::max(kMinSize, hy), centre, angle);
    PlannedShape shape;
    shape.kind = PlannedShape::Kind::Polygon;
    shape.vertices.assign(box.m_vertices, box.m_vertices + box.m_count);
    return shape;
}

/// The shape of the body component, or false when it makes none.
bool ShapeFromBody(ECS::Entity e, const Body2DComponent& b, PlannedShape& out)
{
    switch (b.shapeType) {
    case Body2DShapeType::Circle:
        out.kind = PlannedShape::Kind::Circle;
        out.centre = b2Vec2(b.circleOffset.x, b.circleOffset.y);
        out.radius = std::max(kMinSize, b.circleRadius);
        return true;
    case Body2DShapeType::Box:
        out = Box(b.boxHalfExtents.x, b.boxHalfExtents.y, b2Vec2(b.boxOffset.x, b.boxOffset.y), b.boxRotation);
        return true;
    case Body2DShapeType::Polygon: {
        const size_t n = b.polygonVertices.size();
        // The fallback is a 1 x 1 box on the body's origin; polygonOffset is not applied to it.
        if (n < 3 || n > b2_maxPolygonVertices) {
            ORVEK_LOG_WARN(
                PHYS, "Polygon has %zu vertices (must be 3-8) for entity %llu \xE2\x80\x94 using unit box fallback", n,
                BodyEntityNumber(e));
            out = Box(0.5f, 0.5f, b2Vec2(0.0f, 0.0f), 0.0f);
            return true;
        }
        std::vector<b2Vec2> points;
        for (const Math::Vector2& v : b.polygonVertices) {
            // The offset is baked into the vertices, so centre stays unused for polygons.
            points.emplace_back(v.x + b.polygonOffset.x, v.y + b.polygonOffset.y);
        }
        out.kind = PlannedShape::Kind::Polygon;
        // When no hull can be made the body component adds no shape, but the body itself is still
        // created.
        return Box2DShapes::ComputeHull(points, out.vertices);
    }
    case Body2DShapeType::Capsule: {
        const float r = std::max(kMinSize, b.capsuleRadius);
        // capsuleHeight is the full height, round ends included. Radius 0.5 and height 2 give a
        // half segment of 0.5. A height of 0.8 is raised to 1.01, giving 0.005, so the half
        // segment stays positive.
        const float h = std::max(2.0f * r + kMinSize, b.capsuleHeight);
        out.kind = PlannedShape::Kind::Capsule;
        out.centre = b2Vec2(b.capsuleOffset.x, b.capsuleOffset.y);
        out.radius = r;
        out.halfSegment = (h - 2.0f * r) / 2.0f;
        return true;
    }
    default: return false;
    }
}

/// The mesh collider's outline: its first eight vertices, or eight spread over a larger mesh.
bool ShapeFromMeshCollider(ECS::Entity e, ECS::MeshColliderComponent& m, const ECS::MeshComponent* mesh,
                           PlannedShape& out)
{
    // Copies the render mesh into the collider component itself. hasMeshData then stops the copy
    // from being repeated, so a later change of the render mesh is not picked up here.
    if (m.autoGenerate && !m.hasMeshData && mesh != nullptr && !mesh->vertices.empty() && !mesh->indices.empty()) {
        m.vertices.clear();
        for (const ECS::Vertex& v : mesh->vertices) {
            m.vertices.push_back(v.position);
        }
        m.indices = mesh->indices;
        m.hasMeshData = true;
    }
    const size_t n = m.vertices.size();
    if (!m.hasMeshData || n == 0) {
        return false;
    }
    std::vector<b2Vec2> points;
    const size_t count = std::min(n, kMaxHullInputs);
    for (size_t i = 0; i < count; ++i) {
        // Multiplying before dividing spreads the picks over the mesh: 20 vertices give indices 0,
        // 2, 5, 7, 10, 12, 15 and 17. Only x and y are used, so the outline is the mesh seen along
        // z.
        const Math::Vector3& v = m.vertices[n <= kMaxHullInputs ? i : i * n / kMaxHullInputs];
        points.emplace_back(v.x, v.y);
    }
    out.kind = PlannedShape::Kind::Polygon;
    // A failed hull costs only this shape; one made from the body component is still used.
    if (!Box2DShapes::ComputeHull(points, out.vertices)) {
        ORVEK_LOG_WARN(PHYS, "MeshCollider 2D hull failed for entity %llu \xE2\x80\x94 mesh has %zu vertices",
                       BodyEntityNumber(e), n);
        return false;
    }
    return true;
}

/// The fixtures of one logical shape; each carries the slot's index + 1.
void AddFixtures(b2Body& body, const PlannedShape& shape, uint32_t slotIndex)
{
    b2FixtureDef def;
    // The offset of one keeps 0, the library's default user data, apart from slot 0. DestroyBody
    // looks slots up with the same offset.
    def.userData.pointer = static_cast<uintptr_t>(slotIndex) + 1;
    def.friction = shape.friction;
    def.restitution = shape.restitution;
    // Mass comes from SetMassData: the library's own sums assert on inertia it cannot represent.
    def.density = 0.0f;
    def.isSensor = shape.slot.isSensor;
    // CreateFixture copies the shape, so the local circle may go out of scope and def can serve
    // for the next fixture.
    auto circle = [&](const b2Vec2& centre) {
        b2CircleShape c;
        c.m_p = centre;
        c.m_radius = shape.radius;
        def.shape = &c;
        body.CreateFixture(&def);
    };
    switch (shape.kind) {
    case PlannedShape::Kind::Circle: circle(shape.centre); break;
    case PlannedShape::Kind::Polygon: {
        b2PolygonShape polygon;
        // Set needs 3 to 8 vertices; these come from ComputeHull or from a box.
        polygon.Set(shape.vertices.data(), static_cast<int32>(shape.vertices.size()));
        def.shape = &polygon;
        body.CreateFixture(&def);
        break;
    }
    case PlannedShape::Kind::Capsule: {
        // The box is inset by the polygon skin so the capsule's sides are as round as its ends.
        const float halfWidth = shape.radius - b2_polygonRadius;
        // A box too thin or too short would not be a valid polygon, so the two circles stand
        // alone. With the default skin of 0.01, a radius at kMinSize leaves a half width of 0 and
        // takes this way.
        if (halfWidth > b2_linearSlop && shape.halfSegment > b2_linearSlop) {
            b2PolygonShape box;
            box.SetAsBox(halfWidth, shape.halfSegment, shape.centre, 0.0f);
            def.shape = &box;
            body.CreateFixture(&def);
        }
        // The capsule stands along the body's local y axis. All its fixtures carry the same slot
        // index, so events see one shape.
        circle(shape.centre + b2Vec2(0.0f, shape.halfSegment));
        circle(shape.centre - b2Vec2(0.0f, shape.halfSegment));
        break;
    }
    }
}

/// The summed mass data as the library takes it; false when it overflows a float.
bool MassDataOf(const std::vector<PlannedShape>& shapes, double density, b2MassData& out)
{
    // Summed in double so that large values can be checked before they are narrowed to float.
    // Every planned shape counts, sensors included.
    Box2DShapes::MassSum sum;
    for (const PlannedShape& shape : shapes) {
        switch (shape.kind) {
        case PlannedShape::Kind::Circle: sum.AddCircle(shape.centre, shape.radius, density); break;
        case PlannedShape::Kind::Polygon: sum.AddPolygon(shape.vertices, density); break;
        case PlannedShape::Kind::Capsule: sum.AddCapsule(shape.centre, shape.radius, shape.halfSegment, density); break;
        }
    }
    // b2Vec2's constructor leaves it unset: every field is written here.
    out.mass = 0.0f;
    out.center = b2Vec2(0.0f, 0.0f);
    out.I = 0.0f;
    // Also true for an empty shape list, for zero density and for NaN.
    if (!(sum.mass > 0.0)) {
        return true; // the library's unit mass for a massless dynamic body
    }
    const double maxFloat = std::numeric_limits<float>::max();
    // The centre of mass is the summed moment over the mass: 1 kg at x = 0 and 3 kg at x = 2 give
    // 6 / 4 = 1.5.
    const double cx = sum.momentX / sum.mass;
    const double cy = sum.momentY / sum.mass;
    // Each test is negated so that NaN counts as a failure too.
    if (!(sum.mass < maxFloat) || !(std::abs(sum.inertia) < maxFloat) || !(std::abs(cx) < maxFloat) ||
        !(std::abs(cy) < maxFloat)) {
        return false;
    }
    out.mass = static_cast<float>(sum.mass);
    out.center = b2Vec2(static_cast<float>(cx), static_cast<float>(cy));
    // This inertia is about the body's origin, as SetMassData expects. The library subtracts
    // m|c|^2 itself: for mass 2 centred at (3, 0) it takes away 18.
    out.I = static_cast<float>(sum.inertia);
    // The library keeps I - m|c|^2 in float and asserts it positive; far from the origin that difference can
    // vanish, and such a body is given no rotational inertia rather than a crash.
    if (!(out.I - out.mass * b2Dot(out.center, out.center) > 0.0f)) {
        // With zero inertia the body still moves, but torque does not turn it.
        out.I = 0.0f;
    }
    return true;
}

} // namespace

// Works in three passes: create missing bodies, destroy those whose component is gone, then push
// poses into the library. A body that already exists is not rebuilt here when the shape, density
// or friction in its component changes.
void Box2DBackend::SyncEntities()
{
    ECS::World& world = *m_World;
    const std::vector<ECS::Entity> withBody = world.GetEntitiesWith<Body2DComponent>();
    size_t kept = 0;
    for (ECS::Entity e : withBody) {
        if (m_EntityToBody.count(e) == 0) {
            CreateBodyForEntity(e);
        }
        // Adds 1 or 0, since a creation may be refused. With five components and one refusal kept
        // is 4; a map of 4 bodies then has nothing stale, while a map of 5 holds one leftover.
        kept += m_EntityToBody.count(e);
    }
    // Every body still has its component unless some are left over; only then is the set of them built.
    if (kept != m_EntityToBody.size()) {
        m_Seen.clear();
        m_Seen.insert(withBody.begin(), withBody.end());
        m_Stale.clear();
        for (const auto& [e, record] : m_EntityToBody) {
            if (m_Seen.count(e) == 0) {
                // Collected first because DestroyBody erases from the map this loop is walking.
                m_Stale.push_back(e);
            }
        }
        for (ECS::Entity e : m_Stale) {
            DestroyBody(e);
        }
    }

    for (auto& [e, record] : m_EntityToBody) {
        const auto* t = world.GetComponent<TransformComponent>(e);
        const auto* b = world.GetComponent<Body2DComponent>(e);
        // With an unusable pose the body stays as it was in the library.
        if (t == nullptr || b == nullptr || !UsablePose(*t)) {
            continue;
        }
        b2Body& body = *record.body;
        const b2Vec2 p = body.GetPosition();
        const float angle = AngleOf(t->rotation);
        // An ordinary dynamic body matches neither this branch nor the next: the simulation owns
        // its pose, and edits to its transform are not read here.
        if (b->isKinematic && !b->isStatic) {
            const float h = m_LastStepLength > 0.0f ? m_LastStepLength : 1.0f / 60.0f;
            // Driven by velocity instead of being placed, so that it pushes what it meets. A
            // target 0.5 units ahead with a step of 1/60 s gives 30 units per second, which covers
            // the distance in that step.
            body.SetLinearVelocity(b2Vec2((t->position.x - p.x) / h, (t->position.y - p.y) / h));
            if (std::abs(AngleOf(body) - angle) > 0.01f) {
                // Only the angle is set here. The body keeps its current position p, because the
                // velocity above makes the move.
                body.SetTransform(p, angle);
            }
        } else if (b->isStatic || b->isSensor) {
            // The tolerance avoids a SetTransform, and the broad-phase update it brings, for
            // bodies that have not moved.
            if (std::abs(p.x - t->position.x) > 0.001f || std::abs(p.y - t->position.y) > 0.001f) {
                body.SetTransform(b2Vec2(t->position.x, t->position.y), angle);
            }
            if (b->isSensor && !b->isStatic) {
                // A trigger goes where its transform says and nowhere else.
                body.SetLinearVelocity(b2Vec2(0.0f, 0.0f));
                // Velocities are zeroed at each sync so that none gained in between carries the
                // trigger away.
                body.SetAngularVelocity(0.0f);
            }
        }
    }
}

// Every check that can refuse the entity comes before CreateBody. A refusal therefore leaves no
// body, slot or map entry behind, and SyncEntities tries again on its next run.
void Box2DBackend::CreateBodyForEntity(ECS::Entity e)
{
    ECS::World& world = *m_World;
    const auto* t = world.GetComponent<TransformComponent>(e);
    const auto* b = world.GetComponent<Body2DComponent>(e);
    if (t == nullptr || b == nullptr) {
        return;
    }
    if (m_EntityToBody.count(e) != 0) {
        ORVEK_LOG_WARN(PHYS,
                       "CreateBodyForEntity called for entity %llu that already has a body \xE2\x80\x94 replacing",
                       BodyEntityNumber(e));
        DestroyBody(e);
    }
    if (!UsableBody(*t, *b)) {
        // insert reports true only the first time, which limits the warning to one while the
        // retries go on.
        if (m_WarnedBadBody.insert(e).second) {
            ORVEK_LOG_WARN(PHYS,
                           "Body2D of entity %llu has a non-finite or out-of-range value \xE2\x80\x94 no body yet",
                           BodyEntityNumber(e));
        }
        return;
    }

    // Starting values for both possible shapes; the mesh hull replaces the layer bits and the
    // sensor flag with those of its own collider.
    ShapeSlot bodySlot;
    bodySlot.entity = e;
    bodySlot.categoryBits = b->categoryBits;
    bodySlot.collisionMask = b->collisionMask;
    bodySlot.isSensor = b->isSensor;
    // The solid shape of a static body is the one case that leaves sensor events off.
    bodySlot.sensorEvents = b->isSensor || !b->isStatic;
    bodySlot.contactEvents = !b->isSensor;

    std::vector<PlannedShape> shapes;
    PlannedShape fromBody;
    // A body can end up with two shapes, one or none, as the component and the mesh collider
    // contribute independently.
    if (ShapeFromBody(e, *b, fromBody)) {
        fromBody.slot = bodySlot;
        fromBody.friction = std::clamp(b->friction, 0.0f, 1.0f);
        fromBody.restitution = std::clamp(b->restitution, 0.0f, 1.0f);
        shapes.push_back(std::move(fromBody));
    }
    if (auto* meshCollider = world.GetComponent<ECS::MeshColliderComponent>(e)) {
        PlannedShape hull;
        if (std::isfinite(meshCollider->friction) && std::isfinite(meshCollider->bounciness) &&
            ShapeFromMeshCollider(e, *meshCollider, world.GetComponent<ECS::MeshComponent>(e), hull)) {
            hull.slot = bodySlot;
            hull.slot.categoryBits = meshCollider->categoryBits;
            hull.slot.collisionMask = meshCollider->collisionMask;
            hull.slot.isSensor = meshCollider->isTrigger;
            hull.friction = std::clamp(meshCollider->friction, 0.0f, 1.0f);
            hull.restitution = std::clamp(meshCollider->bounciness, 0.0f, 1.0f);
            shapes.push_back(std::move(hull));
        }
    }

    const bool isDynamic = !b->isStatic && !b->isKinematic;
    b2MassData mass{0.0f, b2Vec2(0.0f, 0.0f), 0.0f};
    // A negative density counts as zero, which leaves the mass at zero and so leads to the
    // library's unit mass. Static and kinematic bodies skip this, having no mass in the library.
    if (isDynamic && !MassDataOf(shapes, std::max(0.0f, b->density), mass)) {
        if (m_WarnedBadBody.insert(e).second) {
            ORVEK_LOG_WARN(PHYS, "Body2D of entity %llu is too large or too dense to simulate \xE2\x80\x94 no body yet",
                           BodyEntityNumber(e));
        }
        return;
    }

    b2BodyDef def;
    def.position = b2Vec2(t->position.x, t->position.y);
    def.angle = AngleOf(t->rotation);
    def.linearVelocity = b2Vec2(b->linearVelocity.x, b->linearVelocity.y);
    def.angularVelocity = b->angularVelocity;
    // The library asserts that damping is not negative.
    def.linearDamping = std::max(0.0f, b->linearDamping);
    def.angularDamping = std::max(0.0f, b->angularDamping);
    // A dynamic trigger is moved by its transform only; under gravity it would fall away between syncs.
    def.gravityScale = b->isSensor && isDynamic ? 0.0f : b->gravityScale;
    def.userData.pointer = static_cast<uintptr_t>(e);
    def.fixedRotation = b->fixedRotation;
    // isStatic wins when both flags are set.
    def.type = b->isStatic ? b2_staticBody : (b->isKinematic ? b2_kinematicBody : b2_dynamicBody);
    // Bullets get continuous collision against other moving bodies too. The mode is read at
    // creation, so SetBulletMode does not reach bodies that already exist.
    def.bullet = m_BulletMode && !b->isStatic;
    if (b->isSensor && isDynamic) {
        def.linearVelocity = b2Vec2(0.0f, 0.0f);
        def.angularVelocity = 0.0f;
    }

    BodyRecord record;
    record.body = m_B2World->CreateBody(&def);
    for (const PlannedShape& shape : shapes) {
        // The slot comes first because its index goes into the user data of the fixtures.
        const SlotId slot = m_Slots->Add(shape.slot);
        record.slots.push_back(slot.index);
        AddFixtures(*record.body, shape, slot.index);
    }
    if (isDynamic) {
        // The fixtures have zero density, so this call alone decides the mass. A zero mass passed
        // here becomes 1 in the library.
        record.body->SetMassData(&mass);
    }
    // Forgetting the warning lets a later refusal of the same entity be reported again.
    m_WarnedBadBody.erase(e);
    m_EntityToBody[e] = std::move(record);
}

// Does nothing for an entity without a body. The order matters: joint, slots, library body, then
// the records.
void Box2DBackend::DestroyBody(ECS::Entity e)
{
    const auto it = m_EntityToBody.find(e);
    if (it == m_EntityToBody.end()) {
        return;
    }
    // Removes the joint this entity owns. Joints that other entities own on this body go with it
    // in the library's DestroyBody, and the joint listener nulls their entries.
    DestroyJoint(e);
    for (uint32_t index : it->second.slots) {
        const ShapeSlot* slot = m_Slots->FromUserData(static_cast<uintptr_t>(index) + 1);
        if (slot != nullptr) {
            // Forget needs the generation, so it is read and passed on before Kill retires the
            // slot.
            m_Events->Forget(SlotId{index, slot->generation});
        }
        m_Slots->Kill(index);
    }
    // The library ends the body's touching contacts during this call; its slots are already dead
    // by then.
    m_B2World->DestroyBody(it->second.body);
    m_EntityToBody.erase(it);
    // The active pairs are dropped without an exit callback.
    std::erase_if(m_ActiveCollisionPairs, [&](const ContactPair& p) { return p.low == e || p.high == e; });
    std::erase_if(m_ActiveTriggerPairs, [&](const ContactPair& p) { return p.low == e || p.high == e; });
}

// Each moving body obeys one zone, the one with the highest priority that contains it; zones do
// not add up. Must run before StepWorld, which uses the forces and then clears them.
void Box2DBackend::ApplyGravityZones()
{
    ECS::World& world = *m_World;
    const std::vector<ECS::Entity> zones = world.GetEntitiesWith<ECS::GravityZoneComponent>();
    if (zones.empty()) {
        return;
    }
    for (auto& [e, record] : m_EntityToBody) {
        const auto* b = world.GetComponent<Body2DComponent>(e);
        const auto* t = world.GetComponent<TransformComponent>(e);
        if (b == nullptr || b->isStatic || b->isSensor || t == nullptr) {
            continue;
        }
        bool found = false;
        int32_t best = std::numeric_limits<int32_t>::min();
        Math::Vector2 g;
        for (ECS::Entity z : zones) {
            const auto* zone = world.GetComponent<ECS::GravityZoneComponent>(z);
            const auto* zoneTransform = world.GetComponent<TransformComponent>(z);
            // On equal priority the earlier zone in the list stays chosen. Zones of too low a
            // priority are dropped before the distance test.
            if (zone == nullptr || zoneTransform == nullptr || !zone->isActive || zone->priority <= best) {
                continue;
            }
            const Math::Vector2 d{zoneTransform->position.x - t->position.x, zoneTransform->position.y - t->position.y};
            // A sphere takes its radius from halfExtents.x and compares squares, edge included:
            // radius 5 holds a body at offset (3, 4), as 25 >= 25. A box is aligned to the axes,
            // whatever the zone's rotation. Depth is not compared in either case.
            const bool inside = zone->shape == ECS::GravityZoneShape::Sphere
                                    ? zone->halfExtents.x * zone->halfExtents.x >= d.x * d.x + d.y * d.y
                                    : zone->halfExtents.x >= std::abs(d.x) && zone->halfExtents.y >= std::abs(d.y) &&
                                          zone->halfExtents.z >= 0.0f;
            if (!inside) {
                continue;
            }
            if (zone->mode == ECS::GravityZoneMode::TowardsCentre) {
                const float length = std::sqrt(d.x * d.x + d.y * d.y);
                // The pull has the same strength at any distance. At the centre there is no
                // direction, so the zone gives zero gravity there.
                g = length > 0.001f ? d / length * zone->gravityStrength : Math::Vector2{};
            } else {
                // The direction is not normalised here, so its length scales the strength.
                g = Math::Vector2{zone->gravityDirection.x, zone->gravityDirection.y} * zone->gravityStrength;
            }
            found = true;
            best = zone->priority;
        }
        b2Body& body = *record.body;
        if (!found) {
            // Outside all zones the world's gravity applies again, undoing the zero scale an
            // earlier zone may have set.
            body.SetGravityScale(b->gravityScale);
            continue;
        }
        // Turns off the world's gravity so that the force below replaces it.
        body.SetGravityScale(0.0f);
        const float m = body.GetMass();
        // Multiplying by the mass makes the acceleration independent of it. Mass 2, g = (0, -10)
        // and scale 0.5 give a force of (0, -10), which is an acceleration of -5.
        const b2Vec2 force(g.x * b->gravityScale * m, g.y * b->gravityScale * m);
        // Kinematic bodies have zero mass in the library and are left out here, as is a force that
        // overflowed.
        if (m > 0.0001f && force.IsValid()) {
            // The second argument wakes a sleeping body, so entering a zone takes effect at once.
            body.ApplyForceToCenter(force, true);
        }
    }
}

// Only dynamic bodies that are not triggers are written, since the others follow their transforms.
// Position z is left alone, while the rotation is replaced by a pure turn about z.
void Box2DBackend::WriteBackTransforms()
{
    ECS::World& world = *m_World;
    for (auto& [e, record] : m_EntityToBody) {
        auto* t = world.GetComponent<TransformComponent>(e);
        auto* b = world.GetComponent<Body2DComponent>(e);
        if (t == nullptr || b == nullptr || b->isStatic || b->isSensor || b->isKinematic) {
            continue;
        }
        const b2Body& body = *record.body;
        const b2Vec2 p = body.GetPosition();
        const float angle = AngleOf(body);
        t->position.x = p.x;
        t->position.y = p.y;
        // The half angle makes this the inverse of AngleOf: a quarter turn gives z = w = 0.7071.
        t->rotation = Math::Quaternion{0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)};
        const b2Vec2 v = body.GetLinearVelocity();
        b->linearVelocity = {v.x, v.y};
        b->angularVelocity = body.GetAngularVelocity();
        const float mass = body.GetMass();
        const b2Vec2 c = body.GetLocalCenter();
        // GetInertia is about the body's origin, so m|c|^2 is removed to get the value about the
        // centre of mass. Mass 2, centre (3, 0) and 20 from the library leave 2.
        const float inertia = body.GetInertia() - mass * b2Dot(c, c);
        b->mass = mass;
        b->inverseMass = mass > 0.0001f ? 1.0f / mass : 0.0f;
        b->rotationalInertia = inertia;
        // Zero stands for a body that cannot be turned, such as one with fixedRotation, and avoids
        // a division by zero.
        b->inverseInertia = inertia > 0.0001f ? 1.0f / inertia : 0.0f;
    }
}

} // namespace Orvek::Physics
