// The Box2D world's lifecycle, the order of one step, the contact dispatch and the small operations.

#include "Physics/Box2DBackend.h"

#include <algorithm>
#include <cmath>

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_world.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Physics/Box2DEvents.h"
#include "Physics/Box2DShapes.h"

namespace Orvek::Physics {

/// Hears the library destroy a joint together with one of its bodies, so the joint is never destroyed twice.
class Box2DJointListener final : public b2DestructionListener {
public:
    // Holds the back-end's own map by reference, so an entry nulled here is seen at once by
    // HasLiveJoint.
    explicit Box2DJointListener(std::unordered_map<ECS::Entity, b2Joint*>& joints) : m_Joints(joints) {}

    // Box2D calls this for joints that go down with a body, not for those destroyed through
    // b2World::DestroyJoint.
    void SayGoodbye(b2Joint* joint) override
    {
        // A joint's user data holds the number of the entity that owns it.
        const auto it = m_Joints.find(static_cast<ECS::Entity>(joint->GetUserData().pointer));
        // The pointer comparison protects an entry that by now holds a different joint.
        if (it != m_Joints.end() && it->second == joint) {
            it->second = nullptr;
        }
    }
    void SayGoodbye(b2Fixture*) override {}

private:
    std::unordered_map<ECS::Entity, b2Joint*>& m_Joints;
};

namespace {

/// The library's own listener and filter, for a baseline without the back-end's bookkeeping.
b2ContactListener sLibraryListener;
// Both objects are static because a b2World keeps only plain pointers to its listener and filter.
b2ContactFilter sLibraryFilter;

} // namespace

// The slot table must be declared before the recorder, which is built from a reference to it. The
// joint listener only binds a reference to m_EntityToJoint, which is constructed later.
Box2DBackend::Box2DBackend()
    : m_Slots(std::make_unique<ShapeSlotTable>()), m_Events(std::make_unique<Box2DEventRecorder>(*m_Slots)),
      m_JointListener(std::make_unique<Box2DJointListener>(m_EntityToJoint)),
      m_FrameEvents(std::make_unique<FrameEvents>())
{
}

Box2DBackend::~Box2DBackend() { Shutdown(); }

// A second call shuts the old world down first. A null world leaves the back-end uninitialised, so
// Step and SyncBodies return at once.
void Box2DBackend::Initialize(ECS::World* world)
{
    if (m_Initialized) {
        Shutdown();
    }
    m_World = world;
    if (world == nullptr) {
        return;
    }
    m_B2World = std::make_unique<b2World>(b2Vec2(m_Gravity.x, m_Gravity.y));
    // Forces (gravity zones) must last every sub-step of a frame; they are cleared once after the last.
    m_B2World->SetAutoClearForces(false);
    m_B2World->SetContactListener(m_Events.get());
    m_B2World->SetContactFilter(m_Events.get());
    m_B2World->SetDestructionListener(m_JointListener.get());
    m_Initialized = true;
    ORVEK_LOG_INFO(PHYS, "Box2D Physics initialized (sub-steps: %u)", m_SubSteps);
}

void Box2DBackend::ReleaseWorld()
{
    if (m_B2World) {
        // The world frees its bodies and joints without a word; nothing of ours may be called back.
        m_B2World->SetDestructionListener(nullptr);
        m_B2World.reset();
    }
}

// Safe to repeat, as the destructor does after an explicit call. Gravity, sub-step count, bullet
// mode and callbacks are kept and apply again after the next Initialize.
void Box2DBackend::Shutdown()
{
    if (!m_Initialized) {
        return;
    }
    m_EntityToBody.clear();
    m_EntityToJoint.clear();
    m_ActiveCollisionPairs.clear();
    m_ActiveTriggerPairs.clear();
    m_Events->Clear();
    m_Slots->Clear();
    m_WarnedBadBody.clear();
    m_WarnedJoint.clear();
    ReleaseWorld();
    m_World = nullptr;
    m_Initialized = false;
}

// Splits dt evenly: 0.02 s over 4 sub-steps gives 0.005 s each. subSteps must be at least 1. The
// recorder brackets the whole loop, so m_FrameEvents describes the frame and not a single
// sub-step.
void Box2DBackend::StepWorld(float dt, uint32_t subSteps)
{
    m_Events->BeginFrame();
    const float h = dt / static_cast<float>(subSteps);
    for (uint32_t i = 0; i < subSteps; ++i) {
        m_B2World->Step(h, kVelocityIterations, kPositionIterations);
    }
    m_B2World->ClearForces();
    m_Events->EndFrame(*m_FrameEvents);
}

void Box2DBackend::Step(float dt)
{
    // Written as !(dt > 0) so that NaN is refused along with zero and negative values; infinity
    // needs the second test.
    if (m_World == nullptr || !m_Initialized || !(dt > 0.0f) || !std::isfinite(dt)) {
        return;
    }
    // Stored before SyncEntities, which divides a kinematic body's remaining distance by it.
    m_LastStepLength = dt;
    SyncEntities();
    SyncJoints();
    ApplyGravityZones();
    // Zone forces have to be in place by now, because StepWorld clears them when it ends. Poses
    // are written back before the dispatch, so callbacks and contact points use the new positions.
    StepWorld(dt, m_SubSteps);
    WriteBackTransforms();
    DispatchContacts();
}

// Brings bodies up to date outside the normal step. The tiny step lets the library find contacts
// with almost no motion; joints are not synchronised and no pose is written back.
void Box2DBackend::SyncBodies()
{
    if (m_World == nullptr || !m_Initialized) {
        return;
    }
    SyncEntities();
    StepWorld(0.0001f, 1);
    DispatchContacts();
}

// Gives 0 for a slot that is no longer live; DispatchContacts skips such events.
ECS::Entity Box2DBackend::EntityOf(const SlotId& slot) const
{
    const ShapeSlot* live = m_Slots->Live(slot);
    return live != nullptr ? live->entity : 0;
}

// Turns shape events into entity pairs. The next active set is this frame's begins plus the pairs
// already active, minus the ends. A collision pair that begins and ends within one frame gets its
// enter call, then its exit call, and is not active afterwards.
void Box2DBackend::DispatchContacts()
{
    ECS::World& world = *m_World;
    const FrameEvents& events = *m_FrameEvents;

    m_NextPairs.clear();
    for (const ShapePair& pair : events.contactBegins) {
        const ECS::Entity a = EntityOf(pair.first);
        const ECS::Entity b = EntityOf(pair.second);
        if (a == 0 || b == 0) {
            continue;
        }
        const ContactPair key = ContactPair::Of(a, b);
        m_NextPairs.insert(key);
        // A further shape contact between entities that already touch does not call enter again.
        if (m_ActiveCollisionPairs.count(key) != 0) {
            continue;
        }
        Contact2D contact{a, b, {}, {}};
        const auto* ta = world.GetComponent<ECS::TransformComponent>(a);
        const auto* tb = world.GetComponent<ECS::TransformComponent>(b);
        if (ta != nullptr && tb != nullptr) {
            const Math::Vector2 pa{ta->position.x, ta->position.y};
            const Math::Vector2 pb{tb->position.x, tb->position.y};
            // Point and normal come from the entities' positions, not from the contact manifold.
            // With a at (0, 0) and b at (3, 4) the point is (1.5, 2) and the normal, from a to b,
            // is (0.6, 0.8). Nearly coincident positions give an upward normal.
            contact.point = (pa + pb) * 0.5f;
            const Math::Vector2 d = pb - pa;
            const float length = std::sqrt(d.x * d.x + d.y * d.y);
            contact.normal = length > 0.001f ? d / length : Math::Vector2{0.0f, 1.0f};
        }
        if (m_OnCollisionEnter) {
            m_OnCollisionEnter(contact);
        }
    }
    // Pairs without an event this frame are still touching and must be carried over.
    m_NextPairs.insert(m_ActiveCollisionPairs.begin(), m_ActiveCollisionPairs.end());
    for (const ShapePair& pair : events.contactEnds) {
        const ECS::Entity a = EntityOf(pair.first);
        const ECS::Entity b = EntityOf(pair.second);
        // erase returns 0 for a pair already removed, so a second end event for the same pair
        // makes no second exit call.
        if (a == 0 || b == 0 || m_NextPairs.erase(ContactPair::Of(a, b)) == 0) {
            continue;
        }
        if (m_OnCollisionExit) {
            m_OnCollisionExit(Contact2D{a, b, {}, {}});
        }
    }
    // The old set becomes scratch and is cleared before its next use.
    m_ActiveCollisionPairs.swap(m_NextPairs);

    m_NextPairs.clear();
    for (const ShapePair& pair : events.sensorBegins) {
        const ECS::Entity sensor = EntityOf(pair.first);
        const ECS::Entity visitor = EntityOf(pair.second);
        if (sensor == 0 || visitor == 0) {
            continue;
        }
        const ContactPair key = ContactPair::Of(sensor, visitor);
        m_NextPairs.insert(key);
        if (m_ActiveTriggerPairs.count(key) == 0 && m_OnTriggerEnter) {
            // In trigger contacts the sensor is the first entity and the visitor the second, on
            // exit as well.
            m_OnTriggerEnter(Contact2D{sensor, visitor, {}, {}});
        }
    }
    m_NextPairs.insert(m_ActiveTriggerPairs.begin(), m_ActiveTriggerPairs.end());
    for (const ShapePair& pair : events.sensorEnds) {
        const ECS::Entity sensor = EntityOf(pair.first);
        const ECS::Entity visitor = EntityOf(pair.second);
        if (sensor == 0 || visitor == 0) {
            continue;
        }
        const ContactPair key = ContactPair::Of(sensor, visitor);
        if (m_ActiveTriggerPairs.count(key) != 0 && m_OnTriggerExit) {
            m_OnTriggerExit(Contact2D{sensor, visitor, {}, {}});
        }
        m_NextPairs.erase(key);
    }
    m_ActiveTriggerPairs.swap(m_NextPairs);
}

// Unusable values are ignored and the old gravity stays. Before Initialize the value is only
// stored, and the new world is then built with it.
void Box2DBackend::SetGravity(const Math::Vector2& gravity)
{
    if (!Box2DShapes::Usable(gravity.x, gravity.y)) {
        return;
    }
    m_Gravity = gravity;
    if (m_Initialized) {
        m_B2World->SetGravity(b2Vec2(gravity.x, gravity.y));
    }
}

Math::Vector2 Box2DBackend::GetGravity() const { return m_Gravity; }

// 10 iterations give 5 sub-steps; 0 and 1 both give 1, which keeps StepWorld from dividing by
// zero.
void Box2DBackend::SetIterations(uint32_t iterations) { m_SubSteps = std::max(1u, iterations / 2); }

void Box2DBackend::ReservedSlot8() {}

void Box2DBackend::SetCollisionEnterCallback(Contact2DCallback callback) { m_OnCollisionEnter = std::move(callback); }

void Box2DBackend::SetCollisionExitCallback(Contact2DCallback callback) { m_OnCollisionExit = std::move(callback); }

void Box2DBackend::SetTriggerEnterCallback(Contact2DCallback callback) { m_OnTriggerEnter = std::move(callback); }

void Box2DBackend::SetTriggerExitCallback(Contact2DCallback callback) { m_OnTriggerExit = std::move(callback); }

void Box2DBackend::SetBulletMode(bool on) { m_BulletMode = on; }

b2Body* Box2DBackend::BodyOf(ECS::Entity entity) const
{
    const auto it = m_EntityToBody.find(entity);
    return it != m_EntityToBody.end() ? it->second.body : nullptr;
}

// When there is no body, velocity is left untouched.
bool Box2DBackend::GetBodyVelocity(ECS::Entity entity, Math::Vector3& velocity)
{
    const b2Body* body = m_Initialized ? BodyOf(entity) : nullptr;
    if (body == nullptr) {
        return false;
    }
    const b2Vec2 v = body->GetLinearVelocity();
    velocity = {v.x, v.y, 0.0f};
    return true;
}

void Box2DBackend::SetBodyState(ECS::Entity entity, const Math::Vector3& position, const Math::Vector3& linearVelocity)
{
    b2Body* body = m_Initialized ? BodyOf(entity) : nullptr;
    if (body == nullptr || !std::isfinite(linearVelocity.x) || !std::isfinite(linearVelocity.y) ||
        !Box2DShapes::Usable(position.x, position.y)) {
        return;
    }
    body->SetLinearVelocity(b2Vec2(linearVelocity.x, linearVelocity.y));
    // Only dynamic bodies are placed here; static and kinematic ones take their position from the
    // transform in SyncEntities.
    if (body->GetType() == b2_dynamicBody) {
        body->SetTransform(b2Vec2(position.x, position.y), 0.0f);
    }
}

bool Box2DBackend::HasLiveJoint(ECS::Entity entity) const
{
    const auto it = m_EntityToJoint.find(entity);
    return it != m_EntityToJoint.end() && it->second != nullptr;
}

// While detached, the recorder hears no contacts from the library. Initialize installs the
// back-end's own pair again.
void Box2DBackend::DetachEventsForTools(bool detached)
{
    if (!m_B2World) {
        return;
    }
    m_B2World->SetContactListener(detached ? &sLibraryListener : static_cast<b2ContactListener*>(m_Events.get()));
    m_B2World->SetContactFilter(detached ? &sLibraryFilter : static_cast<b2ContactFilter*>(m_Events.get()));
}

const char* Box2DBackend::GetName() const { return "Box2D"; }

} // namespace Orvek::Physics
