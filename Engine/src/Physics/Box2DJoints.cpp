// 2D joints follow the entities' joint components.

#include <algorithm>
#include <cmath>
#include <utility>

#include <box2d/b2_body.h>
#include <box2d/b2_distance_joint.h>
#include <box2d/b2_prismatic_joint.h>
#include <box2d/b2_revolute_joint.h>
#include <box2d/b2_weld_joint.h>
#include <box2d/b2_world.h>

#include "ECS/Components/JointComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Physics/Box2DBackend.h"
#include "Physics/Box2DShapes.h"

namespace Orvek::Physics {

namespace {

using Box2DShapes::Usable;

// CreateJoint casts the component's type number straight to this, so the values must stay as they
// are.
enum class Joint2DKind : uint32_t { Revolute = 0, Prismatic = 1, Distance = 2, Rope = 3, Weld = 4 };

unsigned long long JointEntityNumber(ECS::Entity e) { return static_cast<unsigned long long>(e); }

// maxMotorTorque only has to be finite; the magnitude limit in Usable does not apply to it.
bool UsableJoint(const Joint2DComponent& j)
{
    return Usable(j.anchorA.x, j.anchorA.y) && Usable(j.anchorB.x, j.anchorB.y) && Usable(j.lowerAngle) &&
           Usable(j.upperAngle) && Usable(j.motorSpeed) && std::isfinite(j.maxMotorTorque) &&
           Usable(j.axis.x, j.axis.y) && Usable(j.lowerTranslation) && Usable(j.upperTranslation) && Usable(j.length) &&
           Usable(j.minLength) && Usable(j.maxLength) && Usable(j.stiffness) && Usable(j.damping);
}

/// The pair in ascending order: the library asserts on a reversed limit.
std::pair<float, float> Ordered(float lower, float upper)
{
    return lower <= upper ? std::pair{lower, upper} : std::pair{upper, lower};
}

// Side A is the body of the entity that owns the component, so anchorA and the prismatic axis are
// in that body's local frame.
void Common(b2JointDef& def, b2Body* a, b2Body* b, const Joint2DComponent& j, ECS::Entity owner)
{
    def.bodyA = a;
    def.bodyB = b;
    def.collideConnected = j.collideConnected;
    def.userData.pointer = static_cast<uintptr_t>(owner);
}

} // namespace

// Matches joints to components by presence alone: an entity with a component but no joint gets a
// CreateJoint attempt on each call, and a joint whose component is gone is destroyed. Changed
// values in a component do not rebuild an existing joint here.
void Box2DBackend::SyncJoints()
{
    ECS::World& world = *m_World;
    m_Seen.clear();
    const std::vector<ECS::Entity> withJoint = world.GetEntitiesWith<Joint2DComponent>();
    for (ECS::Entity e : withJoint) {
        m_Seen.insert(e);
        if (m_EntityToJoint.count(e) == 0) {
            CreateJoint(e);
        }
    }
    // Stale entities are gathered first because DestroyJoint erases from m_EntityToJoint, which
    // must not happen while the loop walks it.
    m_Stale.clear();
    for (const auto& [e, joint] : m_EntityToJoint) {
        if (m_Seen.count(e) == 0) {
            m_Stale.push_back(e);
        }
    }
    for (ECS::Entity e : m_Stale) {
        DestroyJoint(e);
    }
}

// Stores the joint only on success. After an early return nothing is stored, so the next
// SyncJoints tries again; that is how a joint waits for a connected entity or a body that appears
// later.
void Box2DBackend::CreateJoint(ECS::Entity e)
{
    const auto* j = m_World->GetComponent<Joint2DComponent>(e);
    if (j == nullptr || j->connectedEntity == 0) {
        return;
    }
    if (j->connectedEntity == e || !UsableJoint(*j)) {
        // insert reports true only the first time, so retries on later syncs do not repeat the
        // warning.
        if (m_WarnedJoint.insert(e).second) {
            ORVEK_LOG_WARN(PHYS, "Joint2D of entity %llu %s \xE2\x80\x94 not created", JointEntityNumber(e),
                           j->connectedEntity == e ? "connects the entity to itself"
                                                   : "has a non-finite or out-of-range value");
        }
        return;
    }
    b2Body* a = BodyOf(e);
    b2Body* b = BodyOf(j->connectedEntity);
    if (a == nullptr || b == nullptr) {
        return;
    }
    const b2Vec2 anchorA(j->anchorA.x, j->anchorA.y);
    const b2Vec2 anchorB(j->anchorB.x, j->anchorB.y);
    const float maxMotor = std::max(0.0f, j->maxMotorTorque);
    b2Joint* joint = nullptr;
    switch (static_cast<Joint2DKind>(j->type)) {
    case Joint2DKind::Revolute: {
        b2RevoluteJointDef def;
        Common(def, a, b, *j, e);
        def.localAnchorA = anchorA;
        def.localAnchorB = anchorB;
        def.enableLimit = j->enableLimit;
        // The library measures these as B's angle minus A's, since referenceAngle stays at its
        // default of 0. Limits given as 1 and -1 are stored as -1 and 1.
        std::tie(def.lowerAngle, def.upperAngle) = Ordered(j->lowerAngle, j->upperAngle);
        def.enableMotor = j->enableMotor;
        def.motorSpeed = j->motorSpeed;
        def.maxMotorTorque = maxMotor;
        joint = m_B2World->CreateJoint(&def);
        break;
    }
    case Joint2DKind::Prismatic: {
        b2PrismaticJointDef def;
        Common(def, a, b, *j, e);
        def.localAnchorA = anchorA;
        def.localAnchorB = anchorB;
        // The library wants a unit axis: (3, 4) becomes (0.6, 0.8). A near-zero axis has no usable
        // direction, so the body's x axis stands in.
        const float length = std::hypot(j->axis.x, j->axis.y);
        def.localAxisA = length < 0.0001f ? b2Vec2(1.0f, 0.0f) : b2Vec2(j->axis.x / length, j->axis.y / length);
        def.enableLimit = j->enableLimit;
        std::tie(def.lowerTranslation, def.upperTranslation) = Ordered(j->lowerTranslation, j->upperTranslation);
        def.enableMotor = j->enableMotor;
        def.motorSpeed = j->motorSpeed;
        def.maxMotorForce = maxMotor;
        joint = m_B2World->CreateJoint(&def);
        break;
    }
    case Joint2DKind::Distance: {
        b2DistanceJointDef def;
        Common(def, a, b, *j, e);
        def.localAnchorA = anchorA;
        def.localAnchorB = anchorB;
        def.length = j->length;
        if (j->stiffness > 0.0f) {
            // Here stiffness is a frequency in hertz and damping a ratio; the library turns them
            // into spring constants from the masses of both bodies, so those must be set before
            // the joint is made.
            b2LinearStiffness(def.stiffness, def.damping, j->stiffness, std::max(0.0f, j->damping), a, b);
            if (j->minLength > 0.0f) {
                // With length 3, minLength 1 and maxLength 0, the limits become 1 and 6.
                std::tie(def.minLength, def.maxLength) =
                    Ordered(j->minLength, j->maxLength > 0.0f ? j->maxLength : 2.0f * j->length);
            } else if (j->maxLength > 0.0f) {
                std::tie(def.minLength, def.maxLength) = Ordered(j->minLength, j->maxLength);
            }
        } else {
            // Without a spring the joint is a rod at its rest length.
            def.minLength = j->length;
            def.maxLength = j->length;
        }
        joint = m_B2World->CreateJoint(&def);
        break;
    }
    case Joint2DKind::Rope: {
        b2DistanceJointDef def;
        Common(def, a, b, *j, e);
        def.localAnchorA = anchorA;
        def.localAnchorB = anchorB;
        def.length = j->length;
        // With no stiffness and a gap between the limits, the joint stays slack until the anchors
        // are maxLength apart, then holds them like a taut rope.
        def.minLength = 0.0f;
        def.maxLength = j->maxLength > 0.0f ? j->maxLength : j->length;
        joint = m_B2World->CreateJoint(&def);
        break;
    }
    case Joint2DKind::Weld: {
        b2WeldJointDef def;
        Common(def, a, b, *j, e);
        def.localAnchorA = anchorA;
        def.localAnchorB = anchorB;
        // Zero stiffness leaves the weld rigid; above zero it gives way in rotation only.
        if (j->stiffness > 0.0f) {
            b2AngularStiffness(def.stiffness, def.damping, j->stiffness, std::max(0.0f, j->damping), a, b);
        }
        joint = m_B2World->CreateJoint(&def);
        break;
    }
    default: return;
    }
    if (joint != nullptr) {
        m_EntityToJoint[e] = joint;
    }
}

// Box2D frees a body's joints together with the body, so this must run before either body is
// destroyed; afterwards the stored pointer would dangle.
void Box2DBackend::DestroyJoint(ECS::Entity e)
{
    const auto it = m_EntityToJoint.find(e);
    if (it == m_EntityToJoint.end()) {
        return;
    }
    if (it->second != nullptr) {
        m_B2World->DestroyJoint(it->second);
    }
    m_EntityToJoint.erase(it);
}

} // namespace Orvek::Physics
