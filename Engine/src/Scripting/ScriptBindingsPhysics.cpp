/*
 * Gives scripts ray casts, overlap tests, rigidbody velocities and joints. Rays, spheres and the
 * overlap lists are answered by the physics back-end, whereas box checks, bodies and joints work
 * directly on the components of the active World. The query functions reject non-finite input
 * before it reaches the back-end and report it as a miss. Overlap queries return a count and leave
 * their entities in a shared list, which scripts then read by index with Physics_GetOverlapResult
 * before starting another such query.
 */
#include "Scripting/ScriptBindingsPhysics.h"

#include <angelscript.h>

#include <cmath>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/JointComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"
#include "Physics/IPhysicsBackend.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::World;
using Math::Vector3;
using Physics::kAllLayers;

// The last overlap result, shared by all scripts. It holds ids and not pointers, so an entity in
// it may have been destroyed by the time a script reads it.
std::vector<ECS::Entity> sOverlapResults3D;

/// The record behind the script type RaycastHit.
struct ScriptRaycastHit {
    // The defaults are what a script sees after a miss: a point at its default value, a normal
    // pointing up, distance 0 and entity 0. The fields are registered by offset, so they may be
    // reordered, but a changed type needs a changed declaration.
    Vector3 point;
    Vector3 normal{0.0f, 1.0f, 0.0f};
    float distance = 0.0f;
    ECS::Entity entity = 0;
};

// AngelScript provides raw memory and these two functions build the record in it with placement
// new. The memory pointer comes last because both are registered with asCALL_CDECL_OBJLAST.
void ConstructRaycastHit(void* memory) { new (memory) ScriptRaycastHit(); }
void CopyConstructRaycastHit(const ScriptRaycastHit& other, void* memory) { new (memory) ScriptRaycastHit(other); }

/// The back-end's closest hit; a miss when there is no back-end, a value is not finite or the direction is zero.
Physics::RaycastHit CastRay3D(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    // Checked before any arithmetic, so that a NaN or infinity in the script's numbers does not
    // reach the back-end.
    if (services.physics == nullptr || !Math::IsFinite(origin) || !Math::IsFinite(direction) ||
        !Math::IsFinite(maxDistance)) {
        return {};
    }
    const float lengthSquared = direction.LengthSquared();
    // Directions shorter than about 1e-6 count as zero, which avoids dividing by zero or scaling
    // up rounding noise. A direction of (0, 0, 5) has a squared length of 25 and is divided by 5,
    // giving (0, 0, 1).
    if (lengthSquared < 1e-12f) {
        return {};
    }
    // Unit length, so the hit's distance is in metres whatever length the script passed.
    return services.physics->Raycast({origin, direction / std::sqrt(lengthSquared)}, maxDistance, mask);
}

// Gives only the yes or no of the cast. Both script overloads end here, the one without a mask
// passing kAllLayers.
bool RaycastMask(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask)
{
    return CastRay3D(origin, direction, maxDistance, mask).hit;
}
bool Physics_Raycast(const Vector3& origin, const Vector3& direction, float maxDistance)
{
    return RaycastMask(origin, direction, maxDistance, kAllLayers);
}
bool Physics_Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask)
{
    return RaycastMask(origin, direction, maxDistance, mask);
}

bool RaycastHitMask(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask,
                    ScriptRaycastHit& out)
{
    const Physics::RaycastHit hit = CastRay3D(origin, direction, maxDistance, mask);
    // Reset before the hit is looked at, so a script that reuses one RaycastHit in a loop does not
    // see the previous hit's values after a miss.
    out = {};
    if (hit.hit) {
        out.point = hit.point;
        out.normal = hit.normal;
        out.distance = hit.distance;
        out.entity = hit.entity;
    }
    return hit.hit;
}
bool Physics_RaycastHit(const Vector3& origin, const Vector3& direction, float maxDistance, ScriptRaycastHit& out)
{
    return RaycastHitMask(origin, direction, maxDistance, kAllLayers, out);
}
// The mask comes before the output record, as in the script declaration; the shorter overload has
// the same order without it.
bool Physics_RaycastHit(const Vector3& origin, const Vector3& direction, float maxDistance, uint32_t mask,
                        ScriptRaycastHit& out)
{
    return RaycastHitMask(origin, direction, maxDistance, mask, out);
}

bool CheckSphereMask(const Vector3& centre, float radius, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    // Asks for the full overlap list and tests only whether it is empty. The shared result list
    // stays untouched, so a script can make this check while still reading the results of an
    // earlier overlap query.
    return services.physics != nullptr && Math::IsFinite(centre) && Math::IsFinite(radius) &&
           !services.physics->OverlapSphere(centre, radius, mask).empty();
}
bool Physics_CheckSphere(const Vector3& centre, float radius) { return CheckSphereMask(centre, radius, kAllLayers); }
bool Physics_CheckSphere(const Vector3& centre, float radius, uint32_t mask)
{
    return CheckSphereMask(centre, radius, mask);
}

/// Against the unrotated, unscaled boxes of the box colliders (touching counts); other colliders are not looked
/// at. Without a mask every box counts, whatever its categories.
bool CheckBoxes(const Vector3& centre, const Vector3& halfExtents, const uint32_t* mask)
{
    const ScriptServices& services = ActiveScriptServices();
    World* world = services.world;
    // The back-end is not asked for anything below, yet the test still answers false without one,
    // in line with the other queries.
    if (services.physics == nullptr || world == nullptr || !Math::IsFinite(centre) || !Math::IsFinite(halfExtents)) {
        return false;
    }
    // The query box spans centre plus and minus the half extents: centre 0 with half extent 1
    // covers -1 to 1 on that axis.
    const Vector3 min = centre - halfExtents;
    const Vector3 max = centre + halfExtents;
    // Held for the whole scan and released on each return path, so that code taking the same mutex
    // on another thread cannot change the components while their pointers are in use.
    const std::lock_guard lock(world->GetMutex());
    for (const ECS::Entity e : world->GetEntitiesWith<ECS::BoxColliderComponent>()) {
        const auto* box = world->GetComponent<ECS::BoxColliderComponent>(e);
        const auto* transform = world->GetComponent<ECS::TransformComponent>(e);
        // A collider without a transform has no position and is skipped. With a mask, one shared
        // bit is enough: category bits 4 against mask 6 leave 4 and count, against mask 1 they
        // leave 0 and do not.
        if (box == nullptr || transform == nullptr || (mask != nullptr && (box->categoryBits & *mask) == 0)) {
            continue;
        }
        // The collider's centre is an offset from the entity's position, and its size is the full
        // edge length, hence the halving.
        const Vector3 boxCentre = transform->position + box->center;
        const Vector3 half = box->size * 0.5f;
        bool meets = true;
        // Boxes meet only if their intervals overlap on all three axes, so the loop stops at the
        // first axis that separates them. A collider covering 1 to 2 against a query covering -1
        // to 1 still meets on that axis, since the comparisons include equality.
        for (int axis = 0; axis < 3 && meets; ++axis) {
            meets = boxCentre[axis] - half[axis] <= max[axis] && min[axis] <= boxCentre[axis] + half[axis];
        }
        if (meets) {
            return true;
        }
    }
    return false;
}
bool Physics_CheckBox(const Vector3& centre, const Vector3& halfExtents)
{
    // Null means no filter, which differs from a mask with all bits set: a collider whose category
    // bits are 0 is found here but would fail any mask.
    return CheckBoxes(centre, halfExtents, nullptr);
}
bool Physics_CheckBox(const Vector3& centre, const Vector3& halfExtents, uint32_t mask)
{
    // The address of the parameter is enough, since CheckBoxes uses it only during this call.
    return CheckBoxes(centre, halfExtents, &mask);
}

// Shared lookup for the rigidbody and joint functions. The result is null without a World or
// component, and it is borrowed, so use it within the same call.
template <class T>
T* ComponentOf(uint64_t entity)
{
    World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<T>(entity) : nullptr;
}

/// Forces and impulses alike change a dynamic body's velocity at once, by vector / mass.
void Physics_AddForce(uint64_t entity, const Vector3& vector)
{
    auto* rigidbody = ComponentOf<ECS::RigidbodyComponent>(entity);
    // Static and kinematic bodies are left alone. Requiring a mass above zero guards the division
    // and also rejects NaN. A vector of (10, 0, 0) on a mass of 2 adds 5 to the x velocity, with
    // no time step involved.
    if (rigidbody != nullptr && rigidbody->bodyType == ECS::BodyType::Dynamic && rigidbody->mass > 0.0f) {
        rigidbody->velocity += vector / rigidbody->mass;
    }
}
void Physics_SetVelocity(uint64_t entity, const Vector3& velocity)
{
    if (auto* rigidbody = ComponentOf<ECS::RigidbodyComponent>(entity)) {
        // Overwrites the velocity whatever the body type, unlike Physics_AddForce, which adds to
        // it and accepts dynamic bodies only.
        rigidbody->velocity = velocity;
    }
}
Vector3 Physics_GetVelocity(uint64_t entity)
{
    const auto* rigidbody = ComponentOf<ECS::RigidbodyComponent>(entity);
    // A zero vector is returned both for a body at rest and for an entity without a rigidbody.
    return rigidbody != nullptr ? rigidbody->velocity : Vector3{};
}

/// A named entity holding the joint between two valid entities, counted against the per-frame creation cap;
/// 0 when refused.
template <class Joint>
uint64_t CreateJoint(const char* function, const char* name, uint64_t a, uint64_t b, Joint joint)
{
    World* world = ActiveScriptServices().world;
    // The cap check stands last, so a call with a dead entity is refused before it gets that far.
    // The function name passed along is the script-facing one.
    if (world == nullptr || !world->IsValid(a) || !world->IsValid(b) || !CheckEntityCreationCap(function)) {
        return 0;
    }
    // The joint was passed by value, so the two ends are filled into this copy, which the caller
    // has already given its type-specific settings. The component is attached after that and is
    // complete when added.
    joint.entityA = a;
    joint.entityB = b;
    const ECS::Entity entity = world->CreateEntity();
    world->AddComponent(entity, ECS::NameComponent{name});
    world->AddComponent(entity, joint);
    return entity;
}
uint64_t Physics_CreateDistanceJoint(uint64_t a, uint64_t b, float restDistance)
{
    // Only the rest distance is set; the remaining fields keep the component's defaults until
    // other functions change them.
    ECS::DistanceJointComponent joint;
    joint.restDistance = restDistance;
    return CreateJoint("Physics_CreateDistanceJoint", "DistanceJoint", a, b, joint);
}
uint64_t Physics_CreateHingeJoint(uint64_t a, uint64_t b, float axisX, float axisY, float axisZ)
{
    ECS::HingeJointComponent joint;
    // The axis is stored as passed, without being normalised here.
    joint.axis = {axisX, axisY, axisZ};
    return CreateJoint("Physics_CreateHingeJoint", "HingeJoint", a, b, joint);
}
void Physics_DestroyJoint(uint64_t entity)
{
    World* world = ActiveScriptServices().world;
    // A joint is an entity of its own, so removing it means destroying that entity. An id that is
    // no longer valid, or the 0 of a refused creation, is meant to stop at this test.
    if (world != nullptr && world->IsValid(entity)) {
        world->DestroyEntity(entity);
    }
}

void DistanceJoint_SetRestDistance(uint64_t entity, float distance)
{
    if (auto* joint = ComponentOf<ECS::DistanceJointComponent>(entity)) {
        joint->restDistance = distance;
    }
}
float DistanceJoint_GetCurrentStress(uint64_t entity)
{
    const auto* joint = ComponentOf<ECS::DistanceJointComponent>(entity);
    // Only read here: no function in this module writes the stress, and 0 also stands for an
    // entity without a distance joint.
    return joint != nullptr ? joint->currentStress : 0.0f;
}
void HingeJoint_SetLimits(uint64_t entity, float lower, float upper)
{
    if (auto* joint = ComponentOf<ECS::HingeJointComponent>(entity)) {
        joint->lowerLimit = lower;
        joint->upperLimit = upper;
        // Setting limits also switches them on, and no script function here switches them off
        // again. The two bounds are stored in the order given, without swapping.
        joint->useLimits = true;
    }
}
void HingeJoint_SetMotor(uint64_t entity, float speed, float maxForce)
{
    if (auto* joint = ComponentOf<ECS::HingeJointComponent>(entity)) {
        joint->motorSpeed = speed;
        joint->motorMaxForce = maxForce;
        // As with the limits, giving motor values enables the motor. A script can halt the drive
        // by passing a speed of 0, but the motor flag stays set.
        joint->useMotor = true;
    }
}
float HingeJoint_GetCurrentAngle(uint64_t entity)
{
    const auto* joint = ComponentOf<ECS::HingeJointComponent>(entity);
    // The angle is taken from the component as it stands; an entity without a hinge gives 0, the
    // same as a hinge at angle 0.
    return joint != nullptr ? joint->currentAngle : 0.0f;
}

/// Every overlap query replaces the list, also when it finds nothing or cannot ask.
int32_t StoreOverlaps3D(std::vector<ECS::Entity> found)
{
    // The list is taken by value and moved in, so its elements are not copied. The returned count
    // gives the valid indices for Physics_GetOverlapResult: 3 means 0 to 2.
    sOverlapResults3D = std::move(found);
    return static_cast<int32_t>(sOverlapResults3D.size());
}
int32_t Physics_OverlapSphereEntitiesMask(const Vector3& centre, float radius, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    // Unusable input does not return early: it stores an empty list, so the script gets 0 and
    // cannot read leftovers from an earlier query.
    const bool usable = services.physics != nullptr && Math::IsFinite(centre) && Math::IsFinite(radius);
    return StoreOverlaps3D(usable ? services.physics->OverlapSphere(centre, radius, mask) : std::vector<ECS::Entity>{});
}
int32_t Physics_OverlapSphereEntities(const Vector3& centre, float radius)
{
    return Physics_OverlapSphereEntitiesMask(centre, radius, kAllLayers);
}
int32_t Physics_OverlapBoxEntitiesMask(const Vector3& centre, const Vector3& halfExtents, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    const bool usable = services.physics != nullptr && Math::IsFinite(centre) && Math::IsFinite(halfExtents);
    // The box goes to the back-end here, whereas Physics_CheckBox compares the World's box
    // colliders itself, so the two can answer differently for the same box.
    return StoreOverlaps3D(usable ? services.physics->OverlapBox(centre, halfExtents, mask)
                                  : std::vector<ECS::Entity>{});
}
int32_t Physics_OverlapBoxEntities(const Vector3& centre, const Vector3& halfExtents)
{
    return Physics_OverlapBoxEntitiesMask(centre, halfExtents, kAllLayers);
}
uint64_t Physics_GetOverlapResult(int32_t index)
{
    // One unsigned comparison covers both ends: -1 becomes 4294967295 and fails like an index past
    // the end. Such an index gives entity 0, the same value that a missed ray cast reports.
    return static_cast<uint32_t>(index) < sOverlapResults3D.size() ? sOverlapResults3D[static_cast<std::size_t>(index)]
                                                                   : 0;
}

} // namespace

// Defined outside the unnamed namespace, so other sources can link to it, and also registered
// below as Physics_SetGravityScale. It writes the scale without checking the body type.
void SetRigidbodyGravityScale(uint64_t entity, float scale)
{
    if (auto* rigidbody = ComponentOf<ECS::RigidbodyComponent>(entity)) {
        rigidbody->gravityScale = scale;
    }
}

// The order is fixed by AngelScript: a type must be known before a declaration names it.
// RaycastHit is therefore registered ahead of the functions that use it, and Vector3 must already
// be registered when this function runs.
void RegisterPhysicsBindings(asIScriptEngine* engine)
{
    constexpr const char* kFunction = "Orvek::Scripting::RegisterPhysicsBindings";
    // The one type of the module: a plain record that scripts receive by &out.
    ORVEK_AS_CHECK(kFunction, engine->RegisterObjectType("RaycastHit", sizeof(ScriptRaycastHit),
                                                         asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C));
    // Without this constructor, a RaycastHit declared in a script would start with whatever its
    // memory held. No destructor is registered, as the type is flagged asOBJ_POD.
    ORVEK_AS_CHECK(kFunction, engine->RegisterObjectBehaviour("RaycastHit", asBEHAVE_CONSTRUCT, "void f()",
                                                              asFUNCTION(ConstructRaycastHit), asCALL_CDECL_OBJLAST));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterObjectBehaviour("RaycastHit", asBEHAVE_CONSTRUCT, "void f(const RaycastHit &in)",
                                                   asFUNCTION(CopyConstructRaycastHit), asCALL_CDECL_OBJLAST));
    // Scripts read and write these fields straight in memory at the given offsets, so each
    // declared type must have the size and layout of the C++ member.
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterObjectProperty("RaycastHit", "Vector3 point", offsetof(ScriptRaycastHit, point)));
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterObjectProperty("RaycastHit", "Vector3 normal", offsetof(ScriptRaycastHit, normal)));
    ORVEK_AS_CHECK(kFunction, engine->RegisterObjectProperty("RaycastHit", "float distance",
                                                             offsetof(ScriptRaycastHit, distance)));
    // Declared as uint64, which relies on ECS::Entity being 64 bits wide.
    ORVEK_AS_CHECK(kFunction,
                   engine->RegisterObjectProperty("RaycastHit", "uint64 entity", offsetof(ScriptRaycastHit, entity)));

    using V3 = const Vector3&;
    // Overloaded functions use the _PR rows, whose parameter list picks the C++ overload; a plain
    // name would be ambiguous. Physics_AddForce and Physics_AddImpulse share one function, so
    // scripts get the same effect from either.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW_PR("bool Physics_Raycast(const Vector3 &in, const Vector3 &in, float)", Physics_Raycast,
                            (V3, V3, float), bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_RaycastHit(const Vector3 &in, const Vector3 &in, float, RaycastHit &out)",
                            Physics_RaycastHit, (V3, V3, float, ScriptRaycastHit&), bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_CheckSphere(const Vector3 &in, float)", Physics_CheckSphere, (V3, float),
                            bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_CheckBox(const Vector3 &in, const Vector3 &in)", Physics_CheckBox, (V3, V3),
                            bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_Raycast(const Vector3 &in, const Vector3 &in, float, uint)", Physics_Raycast,
                            (V3, V3, float, uint32_t), bool),
        ORVEK_SCRIPT_ROW_PR(
            "bool Physics_RaycastHit(const Vector3 &in, const Vector3 &in, float, uint, RaycastHit &out)",
            Physics_RaycastHit, (V3, V3, float, uint32_t, ScriptRaycastHit&), bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_CheckSphere(const Vector3 &in, float, uint)", Physics_CheckSphere,
                            (V3, float, uint32_t), bool),
        ORVEK_SCRIPT_ROW_PR("bool Physics_CheckBox(const Vector3 &in, const Vector3 &in, uint)", Physics_CheckBox,
                            (V3, V3, uint32_t), bool),
        ORVEK_SCRIPT_ROW("void Physics_AddForce(uint64, const Vector3 &in)", Physics_AddForce),
        ORVEK_SCRIPT_ROW("void Physics_AddImpulse(uint64, const Vector3 &in)", Physics_AddForce),
        ORVEK_SCRIPT_ROW("void Physics_SetVelocity(uint64, const Vector3 &in)", Physics_SetVelocity),
        ORVEK_SCRIPT_ROW("Vector3 Physics_GetVelocity(uint64)", Physics_GetVelocity),
        ORVEK_SCRIPT_ROW("void Physics_SetGravityScale(uint64, float)", SetRigidbodyGravityScale),
        ORVEK_SCRIPT_ROW("uint64 Physics_CreateDistanceJoint(uint64, uint64, float)", Physics_CreateDistanceJoint),
        ORVEK_SCRIPT_ROW("uint64 Physics_CreateHingeJoint(uint64, uint64, float, float, float)",
                         Physics_CreateHingeJoint),
        ORVEK_SCRIPT_ROW("void Physics_DestroyJoint(uint64)", Physics_DestroyJoint),
        ORVEK_SCRIPT_ROW("void DistanceJoint_SetRestDistance(uint64, float)", DistanceJoint_SetRestDistance),
        ORVEK_SCRIPT_ROW("float DistanceJoint_GetCurrentStress(uint64)", DistanceJoint_GetCurrentStress),
        ORVEK_SCRIPT_ROW("void HingeJoint_SetLimits(uint64, float, float)", HingeJoint_SetLimits),
        ORVEK_SCRIPT_ROW("void HingeJoint_SetMotor(uint64, float, float)", HingeJoint_SetMotor),
        ORVEK_SCRIPT_ROW("float HingeJoint_GetCurrentAngle(uint64)", HingeJoint_GetCurrentAngle),
        ORVEK_SCRIPT_ROW("int Physics_OverlapSphereEntities(const Vector3 &in, float)", Physics_OverlapSphereEntities),
        ORVEK_SCRIPT_ROW("int Physics_OverlapSphereEntitiesMask(const Vector3 &in, float, uint)",
                         Physics_OverlapSphereEntitiesMask),
        ORVEK_SCRIPT_ROW("int Physics_OverlapBoxEntities(const Vector3 &in, const Vector3 &in)",
                         Physics_OverlapBoxEntities),
        ORVEK_SCRIPT_ROW("int Physics_OverlapBoxEntitiesMask(const Vector3 &in, const Vector3 &in, uint)",
                         Physics_OverlapBoxEntitiesMask),
        ORVEK_SCRIPT_ROW("uint64 Physics_GetOverlapResult(int)", Physics_GetOverlapResult),
    };
    RegisterGlobalFunctions(engine, kFunction, kRows);
}

} // namespace Orvek::Scripting
