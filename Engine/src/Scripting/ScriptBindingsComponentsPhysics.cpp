// Rigid body, collider and trigger-zone families of the component module. They change components only; the
// physics back-ends take the values over at their next step.

#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"

namespace Orvek::Scripting::ComponentFamilies {

namespace {

using namespace Accessors;
using ECS::BoxColliderComponent;
using ECS::CapsuleColliderComponent;
using ECS::RigidbodyComponent;
using ECS::SphereColliderComponent;
using ECS::TriggerZoneComponent;
using Math::Vector3;

// Lets scripts read and adjust physics settings by entity id. Nearly all rows bind one component
// field through a generic accessor; the kinematic flag is the exception, because the component
// stores a body type and not a bool, so two helpers translate between them. The functions after
// the helpers return fixed tables of declaration and function pairs, one table per component kind.
// Many getters also name a fallback value, which is what a script reads when the entity has no
// such component.
bool RigidbodyIsKinematic(uint64_t entity)
{
    const RigidbodyComponent* body = Find<RigidbodyComponent>(entity);
    return body != nullptr && body->bodyType == ECS::BodyType::Kinematic;
}

/// False makes the body dynamic, a static one too.
void RigidbodySetKinematic(uint64_t entity, bool kinematic)
{
    // An entity without a rigid body is left alone; no body is created for it.
    if (RigidbodyComponent* body = Find<RigidbodyComponent>(entity)) {
        // Only two of the body types can come out of this choice. A static body set to kinematic
        // and back ends up dynamic, so a script cannot restore it through this function.
        body->bodyType = kinematic ? ECS::BodyType::Kinematic : ECS::BodyType::Dynamic;
    }
}

// All 32 bits set, used as the fallback of the collision masks below. It is unsigned to match the
// uint of their script declarations.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

} // namespace

// Mass and gravity scale fall back to 1, gravity to true and angular drag to 0.05. A script that
// reads these values therefore cannot conclude that the entity has a rigid body.
// Rigidbody_IsGrounded has no matching setter, so scripts can only observe it.
std::span<const BindingRow> Rigidbody()
{
    // The array is static because the returned span does not own its rows. It is filled on the
    // first call, and later calls return the same rows.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("Vector3 Rigidbody_GetVelocity(uint64)", Get<&RigidbodyComponent::velocity>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetVelocity(uint64, float, float, float)",
                         SetXYZ<&RigidbodyComponent::velocity>),
        ORVEK_SCRIPT_ROW("Vector3 Rigidbody_GetAngularVelocity(uint64)", Get<&RigidbodyComponent::angularVelocity>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetAngularVelocity(uint64, float, float, float)",
                         SetXYZ<&RigidbodyComponent::angularVelocity>),
        ORVEK_SCRIPT_ROW("float Rigidbody_GetMass(uint64)", Get<&RigidbodyComponent::mass, 1.0f>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetMass(uint64, float)", Set<&RigidbodyComponent::mass>),
        ORVEK_SCRIPT_ROW("bool Rigidbody_GetUseGravity(uint64)", Get<&RigidbodyComponent::useGravity, true>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetUseGravity(uint64, bool)", Set<&RigidbodyComponent::useGravity>),
        ORVEK_SCRIPT_ROW("bool Rigidbody_IsKinematic(uint64)", RigidbodyIsKinematic),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetKinematic(uint64, bool)", RigidbodySetKinematic),
        ORVEK_SCRIPT_ROW("float Rigidbody_GetDrag(uint64)", Get<&RigidbodyComponent::drag>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetDrag(uint64, float)", Set<&RigidbodyComponent::drag>),
        ORVEK_SCRIPT_ROW("float Rigidbody_GetAngularDrag(uint64)", Get<&RigidbodyComponent::angularDrag, 0.05f>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetAngularDrag(uint64, float)", Set<&RigidbodyComponent::angularDrag>),
        ORVEK_SCRIPT_ROW("bool Rigidbody_IsGrounded(uint64)", Get<&RigidbodyComponent::isGrounded>),
        ORVEK_SCRIPT_ROW("float Rigidbody_GetGravityScale(uint64)", Get<&RigidbodyComponent::gravityScale, 1.0f>),
        ORVEK_SCRIPT_ROW("void Rigidbody_SetGravityScale(uint64, float)", Set<&RigidbodyComponent::gravityScale>),
    };
    return kRows;
}

// Without a component, the size reads (1, 1, 1), the category 1 and the mask all bits. These
// fallbacks fit each other: 1 & 0xFFFFFFFF is 1, so the mask includes the category.
std::span<const BindingRow> BoxCollider()
{
    using C = BoxColliderComponent;
    // The alias C exists only inside this function, which lets the other collider functions reuse
    // the letter for their own component. A row copied between them compiles against the new type,
    // but its declaration text still needs the right prefix.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("Vector3 BoxCollider_GetSize(uint64)", Get<&C::size, Vector3{1.0f, 1.0f, 1.0f}>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetSize(uint64, float, float, float)", SetXYZ<&C::size>),
        ORVEK_SCRIPT_ROW("Vector3 BoxCollider_GetCenter(uint64)", Get<&C::center>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetCenter(uint64, float, float, float)", SetXYZ<&C::center>),
        ORVEK_SCRIPT_ROW("bool BoxCollider_IsTrigger(uint64)", Get<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetTrigger(uint64, bool)", Set<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("uint BoxCollider_GetCategoryBits(uint64)", Get<&C::categoryBits, 1u>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetCategoryBits(uint64, uint)", Set<&C::categoryBits>),
        ORVEK_SCRIPT_ROW("uint BoxCollider_GetCollisionMask(uint64)", Get<&C::collisionMask, kAllBits>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetCollisionMask(uint64, uint)", Set<&C::collisionMask>),
        ORVEK_SCRIPT_ROW("float BoxCollider_GetFriction(uint64)", Get<&C::friction, 0.5f>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetFriction(uint64, float)", Set<&C::friction>),
        ORVEK_SCRIPT_ROW("float BoxCollider_GetBounciness(uint64)", Get<&C::bounciness>),
        ORVEK_SCRIPT_ROW("void BoxCollider_SetBounciness(uint64, float)", Set<&C::bounciness>),
    };
    return kRows;
}

std::span<const BindingRow> SphereCollider()
{
    using C = SphereColliderComponent;
    // The uint in the declarations of the category and mask rows is AngelScript's 32-bit unsigned
    // type, so all 32 mask bits pass through without a sign.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float SphereCollider_GetRadius(uint64)", Get<&C::radius, 0.5f>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetRadius(uint64, float)", Set<&C::radius>),
        ORVEK_SCRIPT_ROW("Vector3 SphereCollider_GetCenter(uint64)", Get<&C::center>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetCenter(uint64, float, float, float)", SetXYZ<&C::center>),
        ORVEK_SCRIPT_ROW("bool SphereCollider_IsTrigger(uint64)", Get<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetTrigger(uint64, bool)", Set<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("uint SphereCollider_GetCategoryBits(uint64)", Get<&C::categoryBits, 1u>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetCategoryBits(uint64, uint)", Set<&C::categoryBits>),
        ORVEK_SCRIPT_ROW("uint SphereCollider_GetCollisionMask(uint64)", Get<&C::collisionMask, kAllBits>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetCollisionMask(uint64, uint)", Set<&C::collisionMask>),
        ORVEK_SCRIPT_ROW("float SphereCollider_GetFriction(uint64)", Get<&C::friction, 0.5f>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetFriction(uint64, float)", Set<&C::friction>),
        ORVEK_SCRIPT_ROW("float SphereCollider_GetBounciness(uint64)", Get<&C::bounciness>),
        ORVEK_SCRIPT_ROW("void SphereCollider_SetBounciness(uint64, float)", Set<&C::bounciness>),
    };
    return kRows;
}

// Two dimensions describe this shape, with fallbacks of 0.5 for the radius and 2 for the height.
// Each is set on its own, so a script that resizes a capsule makes two calls. Unlike the box and
// sphere tables, this one has no category or mask rows.
std::span<const BindingRow> CapsuleCollider()
{
    using C = CapsuleColliderComponent;
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("float CapsuleCollider_GetRadius(uint64)", Get<&C::radius, 0.5f>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetRadius(uint64, float)", Set<&C::radius>),
        ORVEK_SCRIPT_ROW("float CapsuleCollider_GetHeight(uint64)", Get<&C::height, 2.0f>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetHeight(uint64, float)", Set<&C::height>),
        ORVEK_SCRIPT_ROW("Vector3 CapsuleCollider_GetCenter(uint64)", Get<&C::center>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetCenter(uint64, float, float, float)", SetXYZ<&C::center>),
        ORVEK_SCRIPT_ROW("bool CapsuleCollider_IsTrigger(uint64)", Get<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetTrigger(uint64, bool)", Set<&C::isTrigger>),
        ORVEK_SCRIPT_ROW("float CapsuleCollider_GetFriction(uint64)", Get<&C::friction, 0.5f>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetFriction(uint64, float)", Set<&C::friction>),
        ORVEK_SCRIPT_ROW("float CapsuleCollider_GetBounciness(uint64)", Get<&C::bounciness>),
        ORVEK_SCRIPT_ROW("void CapsuleCollider_SetBounciness(uint64, float)", Set<&C::bounciness>),
    };
    return kRows;
}

// Box size and sphere radius have their own rows whatever the shape is, and setting one of them
// does not select that shape; a script must also call TriggerZone_SetShape. The fallbacks describe
// zones of equal width: a box 2 wide and a sphere of radius 1.
std::span<const BindingRow> TriggerZone()
{
    using C = TriggerZoneComponent;
    // The shape travels as an int, with 1 as the limit given to SetRanged. Adding a shape means
    // looking at that number too, or scripts may be unable to select it.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("int TriggerZone_GetShape(uint64)", GetInt<&C::shape>),
        ORVEK_SCRIPT_ROW("void TriggerZone_SetShape(uint64, int)", SetRanged<&C::shape, 1>),
        ORVEK_SCRIPT_ROW("Vector3 TriggerZone_GetBoxSize(uint64)", Get<&C::boxSize, Vector3{2.0f, 2.0f, 2.0f}>),
        ORVEK_SCRIPT_ROW("void TriggerZone_SetBoxSize(uint64, float, float, float)", SetXYZ<&C::boxSize>),
        ORVEK_SCRIPT_ROW("float TriggerZone_GetSphereRadius(uint64)", Get<&C::sphereRadius, 1.0f>),
        ORVEK_SCRIPT_ROW("void TriggerZone_SetSphereRadius(uint64, float)", Set<&C::sphereRadius>),
        ORVEK_SCRIPT_ROW("bool TriggerZone_GetTriggerOnce(uint64)", Get<&C::triggerOnce>),
        ORVEK_SCRIPT_ROW("void TriggerZone_SetTriggerOnce(uint64, bool)", Set<&C::triggerOnce>),
    };
    return kRows;
}

} // namespace Orvek::Scripting::ComponentFamilies
