// Jolt constraints made from the six joint components.

#include <cfloat>
#include <cmath>

#include <Jolt/Jolt.h>

#include <Jolt/Physics/Body/Body.h>
#include <Jolt/Physics/Body/BodyLockMulti.h>
#include <Jolt/Physics/Constraints/ConeConstraint.h>
#include <Jolt/Physics/Constraints/DistanceConstraint.h>
#include <Jolt/Physics/Constraints/FixedConstraint.h>
#include <Jolt/Physics/Constraints/HingeConstraint.h>
#include <Jolt/Physics/Constraints/PointConstraint.h>
#include <Jolt/Physics/Constraints/SliderConstraint.h>
#include <Jolt/Physics/PhysicsSystem.h>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Physics/JoltBackend.h"
#include "Physics/JoltConversions.h"

namespace Orvek::Physics {

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

// The order decides which joint an entity gets when it holds several joint components: SyncJoints
// stops creating once one kind has succeeded. FirstJointLoad follows the same order.
constexpr JointKind kJointKinds[] = {JointKind::Distance, JointKind::Hinge, JointKind::BallSocket,
                                     JointKind::Spring,   JointKind::Fixed, JointKind::Slider};

/// The entities holding a joint component of this kind (a copy: creation may touch the World).
std::vector<Entity> EntitiesWithJoint(ECS::World& world, JointKind kind)
{
    switch (kind) {
    case JointKind::Distance: return world.GetEntitiesWith<ECS::DistanceJointComponent>();
    case JointKind::Hinge: return world.GetEntitiesWith<ECS::HingeJointComponent>();
    case JointKind::BallSocket: return world.GetEntitiesWith<ECS::BallSocketJointComponent>();
    case JointKind::Spring: return world.GetEntitiesWith<ECS::SpringJointComponent>();
    case JointKind::Fixed: return world.GetEntitiesWith<ECS::FixedJointComponent>();
    case JointKind::Slider: return world.GetEntitiesWith<ECS::SliderJointComponent>();
    }
    return {};
}

/// The shared part of the entity's joint component of this kind, or null.
const ECS::JointAnchors* AnchorsOf(ECS::World& world, Entity e, JointKind kind)
{
    switch (kind) {
    case JointKind::Distance: return world.GetComponent<ECS::DistanceJointComponent>(e);
    case JointKind::Hinge: return world.GetComponent<ECS::HingeJointComponent>(e);
    case JointKind::BallSocket: return world.GetComponent<ECS::BallSocketJointComponent>(e);
    case JointKind::Spring: return world.GetComponent<ECS::SpringJointComponent>(e);
    case JointKind::Fixed: return world.GetComponent<ECS::FixedJointComponent>(e);
    case JointKind::Slider: return world.GetComponent<ECS::SliderJointComponent>(e);
    }
    return nullptr;
}

/// Break settings and current load of the entity's first joint component, in kind order.
struct JointLoad {
    bool found = false;
    bool breakable = false;
    float breakForce = 0.0f;
    float load = 0.0f;
};

// Fills out from component T and returns true if the entity has one, even if it is not breakable.
// The member pointer picks the load field, as its name differs between components. Without the
// component, out stays untouched.
template <typename T>
bool ReadLoad(ECS::World& world, Entity e, JointLoad& out, float T::*loadField)
{
    const T* joint = world.GetComponent<T>(e);
    if (joint == nullptr) {
        return false;
    }
    out = {true, joint->breakable, joint->breakForce, joint->*loadField};
    return true;
}

JointLoad FirstJointLoad(ECS::World& world, Entity e)
{
    JointLoad load;
    // The first component found ends the chain, so later kinds can't overwrite its values. With
    // none, found stays false.
    ReadLoad(world, e, load, &ECS::DistanceJointComponent::currentStress) ||
        ReadLoad(world, e, load, &ECS::HingeJointComponent::currentForce) ||
        ReadLoad(world, e, load, &ECS::BallSocketJointComponent::currentForce) ||
        ReadLoad(world, e, load, &ECS::SpringJointComponent::currentForce) ||
        ReadLoad(world, e, load, &ECS::FixedJointComponent::currentForce) ||
        ReadLoad(world, e, load, &ECS::SliderJointComponent::currentForce);
    return load;
}

// Treats an axis shorter than about 1e-6 as unset, since normalizing a zero vector would give NaN.
// The fallback is returned as it is and must already have unit length.
JPH::Vec3 AxisOr(const Math::Vector3& axis, JPH::Vec3Arg fallback)
{
    return axis.LengthSquared() < 1e-12f ? fallback : ToJolt(axis).Normalized();
}

/// A unit vector perpendicular to axis, picked the same way for hinges and sliders.
JPH::Vec3 NormalAxisFor(JPH::Vec3Arg axis)
{
    // The cross product vanishes when both vectors are parallel, so an axis within about 26
    // degrees of Y, in either direction, is crossed with X instead. Axis Y gives -Z and axis X
    // gives +Z. The 0.9 test relies on axis having unit length.
    const JPH::Vec3 reference =
        std::abs(axis.Dot(JPH::Vec3::sAxisY())) > 0.9f ? JPH::Vec3::sAxisX() : JPH::Vec3::sAxisY();
    return axis.Cross(reference).Normalized();
}

} // namespace

// Brings the Jolt constraints in line with the joint components, and needs m_World to be set. A
// joint that could not be created, for instance because a body was absent, is tried again on the
// next call. An existing joint is left alone, so edits to its component don't reach the constraint
// here.
void JoltBackend::SyncJoints()
{
    ECS::World& world = *m_World;
    m_SeenJoints.clear();
    for (JointKind kind : kJointKinds) {
        for (Entity e : EntitiesWithJoint(world, kind)) {
            m_SeenJoints.insert(e);
            if (m_Joints.count(e) == 0 && m_BrokenJoints.count(e) == 0) {
                CreateJoint(e, kind);
            }
        }
    }
    // DestroyJoint erases from m_Joints, so the entities are collected first rather than destroyed
    // inside the loop over that map.
    m_ToDestroy.clear();
    for (const auto& [e, record] : m_Joints) {
        if (m_SeenJoints.count(e) == 0) {
            m_ToDestroy.push_back(e);
        }
    }
    for (Entity e : m_ToDestroy) {
        DestroyJoint(e);
    }
    m_ToDestroy.clear();
    // A broken joint stays broken as long as its entity holds a joint component. Once a sync sees
    // none, the mark goes and a component added later makes a new joint.
    std::erase_if(m_BrokenJoints, [&](Entity e) { return m_SeenJoints.count(e) == 0; });
    // Must come before the break check, which reads the currentForce written here.
    MeasureSpringTension();
    BreakOverloadedJoints();
}

// Estimates the force in each breakable spring from the entities' transforms and velocities and
// stores it in currentForce. With rest length 2, spring constant 50 and a distance of 3, the
// stretch gives 50; damping 5 with the ends parting at speed 2 adds 10, making 60. Other springs
// keep the value they had.
void JoltBackend::MeasureSpringTension()
{
    ECS::World& world = *m_World;
    for (const auto& [e, record] : m_Joints) {
        auto* spring = world.GetComponent<ECS::SpringJointComponent>(e);
        if (spring == nullptr || !spring->breakable) {
            continue;
        }
        const auto* transformA = world.GetComponent<ECS::TransformComponent>(spring->entityA);
        const auto* transformB = world.GetComponent<ECS::TransformComponent>(spring->entityB);
        if (transformA == nullptr || transformB == nullptr) {
            continue;
        }
        const Math::Vector3 pA = transformA->position + spring->anchorA;
        const Math::Vector3 pB = transformB->position + spring->anchorB;
        const Math::Vector3 delta = pB - pA;
        const float d = delta.Length();
        float force = (d - spring->restLength) * spring->springConstant;
        // Damping needs the direction between the anchors, which is undefined when they coincide;
        // dividing by d would then fail. An entity without a rigidbody counts as standing still.
        if (d > 1e-6f) {
            const auto* rbA = world.GetComponent<ECS::RigidbodyComponent>(spring->entityA);
            const auto* rbB = world.GetComponent<ECS::RigidbodyComponent>(spring->entityB);
            const Math::Vector3 vA = rbA != nullptr ? rbA->velocity : Math::Vector3{};
            const Math::Vector3 vB = rbB != nullptr ? rbB->velocity : Math::Vector3{};
            force += spring->dampingCoefficient * ((vB - vA).Dot(delta) / d);
        }
        // The sign is dropped, so a compressed spring can break just as a stretched one can.
        spring->currentForce = std::abs(force);
    }
}

void JoltBackend::BreakOverloadedJoints()
{
    ECS::World& world = *m_World;
    m_ToDestroy.clear();
    for (const auto& [e, record] : m_Joints) {
        const JointLoad load = FirstJointLoad(world, e);
        // A load exactly equal to breakForce still holds.
        if (load.found && load.breakable && load.load > load.breakForce) {
            m_ToDestroy.push_back(e);
        }
    }
    for (Entity e : m_ToDestroy) {
        DestroyJoint(e);
        // Without this mark the next SyncJoints would find the component still there and rebuild
        // the joint.
        m_BrokenJoints.insert(e);
    }
    m_ToDestroy.clear();
}

// Builds the constraint for one joint component and records it under the entity. It returns
// without a trace when an entity id is 0, a body is absent or both ends share one body, which
// leaves SyncJoints free to try again.
void JoltBackend::CreateJoint(Entity e, JointKind kind)
{
    ECS::World& world = *m_World;
    const ECS::JointAnchors* anchors = AnchorsOf(world, e, kind);
    if (anchors == nullptr || anchors->entityA == 0 || anchors->entityB == 0) {
        return;
    }
    const uint32_t bodyA = BodyOf(anchors->entityA);
    const uint32_t bodyB = BodyOf(anchors->entityB);
    // A constraint needs two distinct bodies.
    if (bodyA == kNoBody || bodyB == kNoBody || bodyA == bodyB) {
        return;
    }

    const JPH::BodyID ids[2] = {JPH::BodyID(bodyA), JPH::BodyID(bodyB)};
    // Takes both body locks in one go, so that Jolt can order them and two threads locking the
    // same pair can't deadlock.
    JPH::BodyLockMultiWrite lock(m_PhysicsSystem->GetBodyLockInterface(), ids, 2);
    JPH::Body* a = lock.GetBody(0);
    JPH::Body* b = lock.GetBody(1);
    // An id that no longer names a live body yields null.
    if (a == nullptr || b == nullptr) {
        return;
    }
    // Anchors are offsets along the world axes from each body's position, matching the WorldSpace
    // setting of the constraints below.
    const JPH::Vec3 point1 = JPH::Vec3(a->GetPosition()) + ToJolt(anchors->anchorA);
    const JPH::Vec3 point2 = JPH::Vec3(b->GetPosition()) + ToJolt(anchors->anchorB);

    JPH::Ref<JPH::Constraint> constraint;
    JPH::Ref<JPH::Constraint> cone;
    switch (kind) {
    case JointKind::Distance: {
        const auto& joint = *world.GetComponent<ECS::DistanceJointComponent>(e);
        JPH::DistanceConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        settings.mPoint1 = JPH::RVec3(point1);
        settings.mPoint2 = JPH::RVec3(point2);
        // The distance may move freely within the tolerance: rest 2 and tolerance 0.1 allow 1.9 to
        // 2.1.
        settings.mMinDistance = joint.restDistance - joint.tolerance;
        settings.mMaxDistance = joint.restDistance + joint.tolerance;
        // Only values strictly between 0 and 1 soften the limits, so 0.5 gives a 5 Hz spring.
        // Otherwise Jolt's default applies, which is a rigid limit.
        if (joint.stiffness > 0.0f && joint.stiffness < 1.0f) {
            settings.mLimitsSpringSettings.mFrequency = joint.stiffness * 10.0f;
            settings.mLimitsSpringSettings.mDamping = 0.5f;
        }
        constraint = settings.Create(*a, *b);
        break;
    }
    case JointKind::Hinge: {
        const auto& joint = *world.GetComponent<ECS::HingeJointComponent>(e);
        JPH::HingeConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        settings.mPoint1 = JPH::RVec3(point1);
        settings.mPoint2 = JPH::RVec3(point2);
        const JPH::Vec3 axis = AxisOr(joint.axis, JPH::Vec3::sAxisY());
        // Both bodies get the same world axes, so the pose at creation becomes angle zero, from
        // which the limits are measured.
        settings.mHingeAxis1 = settings.mHingeAxis2 = axis;
        settings.mNormalAxis1 = settings.mNormalAxis2 = NormalAxisFor(axis);
        if (joint.useLimits) {
            // Limits entered the wrong way round are swapped: 45 and -30 become a range of -30 to
            // 45 degrees, in radians.
            settings.mLimitsMin = std::min(joint.lowerLimit, joint.upperLimit) * kDegreesToRadians;
            settings.mLimitsMax = std::max(joint.lowerLimit, joint.upperLimit) * kDegreesToRadians;
        } else {
            // A full turn in both directions leaves the hinge free.
            settings.mLimitsMin = -JPH::JPH_PI;
            settings.mLimitsMax = JPH::JPH_PI;
        }
        constraint = settings.Create(*a, *b);
        if (joint.useMotor) {
            // The motor is switched on through the finished constraint. The cast holds because
            // hinge settings create a HingeConstraint. A motorSpeed of 90 degrees per second
            // becomes about 1.57 radians.
            auto* hinge = static_cast<JPH::HingeConstraint*>(constraint.GetPtr());
            hinge->SetMotorState(JPH::EMotorState::Velocity);
            hinge->SetTargetAngularVelocity(joint.motorSpeed * kDegreesToRadians);
        }
        break;
    }
    case JointKind::BallSocket: {
        const auto& joint = *world.GetComponent<ECS::BallSocketJointComponent>(e);
        if (joint.useConeLimit) {
            // The cone pivots where the joint sits and opens along the line from A to B.
            JPH::ConeConstraintSettings settings;
            settings.mSpace = JPH::EConstraintSpace::WorldSpace;
            settings.mPoint1 = settings.mPoint2 = JPH::RVec3(point1);
            const JPH::Vec3 span = JPH::Vec3(b->GetPosition() - a->GetPosition());
            // Bodies at the same position give no direction, so X stands in. Using one twist axis
            // for both bodies puts the starting pose at the centre of the cone.
            const JPH::Vec3 twist = span.LengthSq() > 1e-12f ? span.Normalized() : JPH::Vec3::sAxisX();
            settings.mTwistAxis1 = settings.mTwistAxis2 = twist;
            // The limit is measured from the centre line, so 30 allows a cone 60 degrees wide.
            settings.mHalfConeAngle = joint.coneAngleLimit * kDegreesToRadians;
            cone = settings.Create(*a, *b);
        }
        JPH::PointConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        settings.mPoint1 = JPH::RVec3(point1);
        settings.mPoint2 = JPH::RVec3(point2);
        constraint = settings.Create(*a, *b);
        break;
    }
    case JointKind::Spring: {
        const auto& joint = *world.GetComponent<ECS::SpringJointComponent>(e);
        JPH::DistanceConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        settings.mPoint1 = JPH::RVec3(point1);
        settings.mPoint2 = JPH::RVec3(point2);
        settings.mMinDistance = std::max(joint.minDistance, 0.0f);
        // A maxDistance of 0 or less means no limit was set, and 1000 is used instead.
        settings.mMaxDistance = joint.maxDistance > 0.0f ? joint.maxDistance : 1000.0f;
        // A frequency of 0, which negative values also become, makes Jolt treat the distance
        // limits as rigid.
        settings.mLimitsSpringSettings.mFrequency = std::max(joint.springConstant, 0.0f);
        settings.mLimitsSpringSettings.mDamping = std::max(joint.dampingCoefficient, 0.0f);
        constraint = settings.Create(*a, *b);
        break;
    }
    case JointKind::Fixed: {
        JPH::FixedConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        // Jolt picks the attachment point from the bodies' current poses, so the anchors computed
        // above are not used, and the bodies keep the relative pose they have now.
        settings.mAutoDetectPoint = true;
        constraint = settings.Create(*a, *b);
        break;
    }
    case JointKind::Slider: {
        const auto& joint = *world.GetComponent<ECS::SliderJointComponent>(e);
        JPH::SliderConstraintSettings settings;
        settings.mSpace = JPH::EConstraintSpace::WorldSpace;
        settings.mAutoDetectPoint = true;
        const JPH::Vec3 axis = AxisOr(joint.slideAxis, JPH::Vec3::sAxisX());
        settings.mSliderAxis1 = settings.mSliderAxis2 = axis;
        settings.mNormalAxis1 = settings.mNormalAxis2 = NormalAxisFor(axis);
        if (joint.useLimits) {
            // Slider limits are distances along the axis from the pose at creation, so no degree
            // conversion applies.
            settings.mLimitsMin = joint.lowerLimit;
            settings.mLimitsMax = joint.upperLimit;
        } else {
            settings.mLimitsMin = -FLT_MAX;
            settings.mLimitsMax = FLT_MAX;
        }
        constraint = settings.Create(*a, *b);
        if (joint.useMotor) {
            auto* slider = static_cast<JPH::SliderConstraint*>(constraint.GetPtr());
            slider->SetMotorState(JPH::EMotorState::Velocity);
            slider->SetTargetVelocity(joint.motorSpeed);
        }
        break;
    }
    }
    // The bodies are needed only while the constraints are built; a and b must not be used past
    // this point.
    lock.ReleaseLocks();
    // Leaves before anything is added, so a cone is never registered without its main constraint.
    if (constraint == nullptr) {
        return;
    }
    if (cone != nullptr) {
        m_PhysicsSystem->AddConstraint(cone);
        // The record stores a raw pointer and the local Ref ends with this method, so the record
        // takes a reference of its own, which ReleaseJoint gives back.
        cone->AddRef();
        m_ConeConstraints[e] = {cone.GetPtr(), bodyA, bodyB};
    }
    m_PhysicsSystem->AddConstraint(constraint);
    constraint->AddRef();
    // The body ids are kept so DestroyJointsOfBody can find the joint without reading its
    // component, which may have changed or gone by then.
    m_Joints[e] = {constraint.GetPtr(), bodyA, bodyB};
}

// Takes the constraint out of the simulation before giving up the record's reference, as the
// pointer may be dead afterwards. Clearing it makes a second call harmless.
void JoltBackend::ReleaseJoint(JointRecord& record)
{
    if (record.constraint != nullptr) {
        m_PhysicsSystem->RemoveConstraint(record.constraint);
        record.constraint->Release();
        record.constraint = nullptr;
    }
}

// Removes the main constraint and, for a ball socket with a limit, its cone; an entity with
// neither is ignored. It sets no broken mark, so SyncJoints makes the joint again if the component
// is still there.
void JoltBackend::DestroyJoint(Entity entity)
{
    if (const auto it = m_Joints.find(entity); it != m_Joints.end()) {
        ReleaseJoint(it->second);
        m_Joints.erase(it);
    }
    if (const auto it = m_ConeConstraints.find(entity); it != m_ConeConstraints.end()) {
        ReleaseJoint(it->second);
        m_ConeConstraints.erase(it);
    }
}

// Jolt constraints point straight at their bodies, so this has to run before the body is
// destroyed. The ids compared are full ones, so a later body reusing the same index doesn't match.
void JoltBackend::DestroyJointsOfBody(uint32_t bodyId)
{
    std::vector<Entity> joined;
    for (const auto& [e, record] : m_Joints) {
        if (record.bodyA == bodyId || record.bodyB == bodyId) {
            joined.push_back(e);
        }
    }
    // An entity with a cone can be listed twice; its second DestroyJoint finds nothing left to do.
    for (const auto& [e, record] : m_ConeConstraints) {
        if (record.bodyA == bodyId || record.bodyB == bodyId) {
            joined.push_back(e);
        }
    }
    for (Entity e : joined) {
        DestroyJoint(e);
    }
}

} // namespace Orvek::Physics
