/*
 * Gives scripts a flat set of 2D physics functions. Ray casts and overlaps go to the 2D back-end
 * of the active script services, after a check that every vector and number passed to it is
 * finite. The short forms call the mask forms with all bits set, and those share one helper per
 * shape. Overlap queries that return a count leave their entities in a file-wide list, which
 * scripts then read by index. The velocity functions bypass the back-end and work on the entity's
 * rigidbody component in the scripts' World.
 */
#include <angelscript.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"
#include "Physics/IPhysicsBackend2D.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using Math::Vector2;

// All 32 bits set, so the forms without a mask argument exclude no mask bit.
constexpr uint32_t kAllMasks = 0xFFFFFFFFu;

// Shared by every caller of the count-returning overlap queries: a second such query replaces the
// first one's entities, so a script must read its results before it or other code asks again. The
// bool queries leave the list alone.
std::vector<ECS::Entity> sOverlapResults2D;

/// The back-end's closest hit; false without a back-end or when a value is not finite.
bool CastRay2D(const Vector2& origin, const Vector2& direction, float maxDistance, uint32_t mask,
               Physics::RaycastHit2D& hit)
{
    const ScriptServices& services = ActiveScriptServices();
    // The null test must stay first, because the && chain stops there and the call at its end goes
    // through that pointer. A NaN or infinite argument also ends the chain, so it never reaches
    // the back-end and the cast counts as a miss.
    return services.physics2D != nullptr && Math::IsFinite(origin) && Math::IsFinite(direction) &&
           Math::IsFinite(maxDistance) && services.physics2D->Raycast(origin, direction, maxDistance, hit, mask);
}

bool Physics2D_RaycastMask(const Vector2& origin, const Vector2& direction, float maxDistance, uint32_t mask)
{
    // The hit details are needed only to satisfy the helper's signature; just the yes or no goes
    // back to the script.
    Physics::RaycastHit2D hit;
    return CastRay2D(origin, direction, maxDistance, mask, hit);
}
bool Physics2D_Raycast(const Vector2& origin, const Vector2& direction, float maxDistance)
{
    return Physics2D_RaycastMask(origin, direction, maxDistance, kAllMasks);
}
uint64_t Physics2D_RaycastHitMask(const Vector2& origin, const Vector2& direction, float maxDistance, uint32_t mask)
{
    Physics::RaycastHit2D hit;
    // The hit is read only after a successful cast. Entity id 0 is the script's sign for no hit, a
    // missing back-end or an argument that is not finite, so the three cases look alike to the
    // caller.
    return CastRay2D(origin, direction, maxDistance, mask, hit) ? hit.entity : 0;
}
uint64_t Physics2D_RaycastHit(const Vector2& origin, const Vector2& direction, float maxDistance)
{
    return Physics2D_RaycastHitMask(origin, direction, maxDistance, kAllMasks);
}

/// The overlapping entities, or none without a back-end or when a value is not finite.
std::vector<ECS::Entity> Circle(const Vector2& centre, float radius, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    // Starts empty and stays so when the guard below fails, which lets callers treat a refused
    // query exactly like one that overlapped nothing.
    std::vector<ECS::Entity> found;
    if (services.physics2D != nullptr && Math::IsFinite(centre) && Math::IsFinite(radius)) {
        services.physics2D->OverlapCircle(centre, radius, found, mask);
    }
    return found;
}
// The box twin of Circle, with the same guard and the same empty result. The size is given as half
// extents: a box 4 wide and 2 high is passed as (2, 1).
std::vector<ECS::Entity> Box(const Vector2& centre, const Vector2& halfExtents, uint32_t mask)
{
    const ScriptServices& services = ActiveScriptServices();
    std::vector<ECS::Entity> found;
    if (services.physics2D != nullptr && Math::IsFinite(centre) && Math::IsFinite(halfExtents)) {
        services.physics2D->OverlapBox(centre, halfExtents, found, mask);
    }
    return found;
}

bool Physics2D_OverlapCircleMask(const Vector2& centre, float radius, uint32_t mask)
{
    // Works on a temporary list, so a plain yes or no test between a count query and its reads
    // does not disturb the stored results.
    return !Circle(centre, radius, mask).empty();
}
bool Physics2D_OverlapCircle(const Vector2& centre, float radius)
{
    return Physics2D_OverlapCircleMask(centre, radius, kAllMasks);
}
bool Physics2D_OverlapBoxMask(const Vector2& centre, const Vector2& halfExtents, uint32_t mask)
{
    return !Box(centre, halfExtents, mask).empty();
}
bool Physics2D_OverlapBox(const Vector2& centre, const Vector2& halfExtents)
{
    return Physics2D_OverlapBoxMask(centre, halfExtents, kAllMasks);
}

/// Only the four "Entities" queries replace the list, also when they find nothing or cannot ask.
int32_t StoreOverlaps2D(std::vector<ECS::Entity> found)
{
    // The old list is dropped even when the new one is empty, so indices from an earlier query
    // cannot yield stale entities after a query that found nothing.
    sOverlapResults2D = std::move(found);
    return static_cast<int32_t>(sOverlapResults2D.size());
}
int32_t Physics2D_OverlapCircleEntitiesMask(const Vector2& centre, float radius, uint32_t mask)
{
    return StoreOverlaps2D(Circle(centre, radius, mask));
}
int32_t Physics2D_OverlapCircleEntities(const Vector2& centre, float radius)
{
    return Physics2D_OverlapCircleEntitiesMask(centre, radius, kAllMasks);
}
int32_t Physics2D_OverlapBoxEntitiesMask(const Vector2& centre, const Vector2& halfExtents, uint32_t mask)
{
    return StoreOverlaps2D(Box(centre, halfExtents, mask));
}
int32_t Physics2D_OverlapBoxEntities(const Vector2& centre, const Vector2& halfExtents)
{
    return Physics2D_OverlapBoxEntitiesMask(centre, halfExtents, kAllMasks);
}
// Reads one entity of the last stored query; valid indices run from 0 to the returned count minus
// one, and others give 0.
uint64_t Physics2D_GetOverlapResult(int32_t index)
{
    // The cast to unsigned lets one comparison reject both ends: -1 becomes 4294967295, which
    // fails the size test just as an index past the end does.
    return static_cast<uint32_t>(index) < sOverlapResults2D.size() ? sOverlapResults2D[static_cast<std::size_t>(index)]
                                                                   : 0;
}

// Null when there is no World or the lookup finds no rigidbody. The callers test for it, so a call
// on such an entity does nothing or reads as zero velocity.
ECS::RigidbodyComponent* RigidbodyOf(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<ECS::RigidbodyComponent>(entity) : nullptr;
}

// The rigidbody functions write the component only: a Box2D body follows its own Body2DComponent.
void Physics2D_AddForce(uint64_t entity, const Vector2& v)
{
    ECS::RigidbodyComponent* rigidbody = RigidbodyOf(entity);
    // Only dynamic bodies react. The mass test also protects the division below: zero, negative
    // and NaN masses all fail it.
    if (rigidbody != nullptr && rigidbody->bodyType == ECS::BodyType::Dynamic && rigidbody->mass > 0.0f) {
        // The change is applied at once and no time step enters into it: with mass 2, a v of (10,
        // 0) adds 5 to velocity.x on each call.
        const float k = 1.0f / rigidbody->mass;
        rigidbody->velocity.x += v.x * k;
        rigidbody->velocity.y += v.y * k;
    }
}
void Physics2D_SetVelocity(uint64_t entity, const Vector2& v)
{
    if (ECS::RigidbodyComponent* rigidbody = RigidbodyOf(entity)) {
        // Sets x and y outright, whatever the body type or mass, unlike Physics2D_AddForce. No
        // other part of the velocity is written.
        rigidbody->velocity.x = v.x;
        rigidbody->velocity.y = v.y;
    }
}
Vector2 Physics2D_GetVelocity(uint64_t entity)
{
    const ECS::RigidbodyComponent* rigidbody = RigidbodyOf(entity);
    return rigidbody != nullptr ? Vector2{rigidbody->velocity.x, rigidbody->velocity.y} : Vector2{};
}

void Physics2D_SetGravity(const Vector2& gravity)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.physics2D != nullptr) {
        services.physics2D->SetGravity(gravity);
    }
}
Vector2 Physics2D_GetGravity()
{
    const ScriptServices& services = ActiveScriptServices();
    // Without a back-end scripts still read ordinary earth gravity, though a preceding
    // Physics2D_SetGravity had no effect.
    return services.physics2D != nullptr ? services.physics2D->GetGravity() : Vector2{0.0f, -9.81f};
}

} // namespace

void RegisterPhysics2DBindings(asIScriptEngine* engine)
{
    // Each row pairs a script declaration with its native function, and the two signatures must
    // agree in argument order and type. Physics2D_AddForce and Physics2D_AddImpulse share one
    // native, so they behave identically.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool Physics2D_Raycast(const Vector2 &in, const Vector2 &in, float)", Physics2D_Raycast),
        ORVEK_SCRIPT_ROW("bool Physics2D_RaycastMask(const Vector2 &in, const Vector2 &in, float, uint)",
                         Physics2D_RaycastMask),
        ORVEK_SCRIPT_ROW("uint64 Physics2D_RaycastHit(const Vector2 &in, const Vector2 &in, float)",
                         Physics2D_RaycastHit),
        ORVEK_SCRIPT_ROW("uint64 Physics2D_RaycastHitMask(const Vector2 &in, const Vector2 &in, float, uint)",
                         Physics2D_RaycastHitMask),
        ORVEK_SCRIPT_ROW("bool Physics2D_OverlapCircle(const Vector2 &in, float)", Physics2D_OverlapCircle),
        ORVEK_SCRIPT_ROW("bool Physics2D_OverlapCircleMask(const Vector2 &in, float, uint)",
                         Physics2D_OverlapCircleMask),
        ORVEK_SCRIPT_ROW("bool Physics2D_OverlapBox(const Vector2 &in, const Vector2 &in)", Physics2D_OverlapBox),
        ORVEK_SCRIPT_ROW("bool Physics2D_OverlapBoxMask(const Vector2 &in, const Vector2 &in, uint)",
                         Physics2D_OverlapBoxMask),
        ORVEK_SCRIPT_ROW("void Physics2D_AddForce(uint64, const Vector2 &in)", Physics2D_AddForce),
        ORVEK_SCRIPT_ROW("void Physics2D_AddImpulse(uint64, const Vector2 &in)", Physics2D_AddForce),
        ORVEK_SCRIPT_ROW("void Physics2D_SetVelocity(uint64, const Vector2 &in)", Physics2D_SetVelocity),
        ORVEK_SCRIPT_ROW("Vector2 Physics2D_GetVelocity(uint64)", Physics2D_GetVelocity),
        ORVEK_SCRIPT_ROW("void Physics2D_SetGravity(const Vector2 &in)", Physics2D_SetGravity),
        ORVEK_SCRIPT_ROW("Vector2 Physics2D_GetGravity()", Physics2D_GetGravity),
        ORVEK_SCRIPT_ROW("void Physics2D_SetGravityScale(uint64, float)", SetRigidbodyGravityScale),
        ORVEK_SCRIPT_ROW("int Physics2D_OverlapCircleEntities(const Vector2 &in, float)",
                         Physics2D_OverlapCircleEntities),
        ORVEK_SCRIPT_ROW("int Physics2D_OverlapCircleEntitiesMask(const Vector2 &in, float, uint)",
                         Physics2D_OverlapCircleEntitiesMask),
        ORVEK_SCRIPT_ROW("int Physics2D_OverlapBoxEntities(const Vector2 &in, const Vector2 &in)",
                         Physics2D_OverlapBoxEntities),
        ORVEK_SCRIPT_ROW("int Physics2D_OverlapBoxEntitiesMask(const Vector2 &in, const Vector2 &in, uint)",
                         Physics2D_OverlapBoxEntitiesMask),
        ORVEK_SCRIPT_ROW("uint64 Physics2D_GetOverlapResult(int)", Physics2D_GetOverlapResult),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterPhysics2DBindings", kRows);
}

} // namespace Orvek::Scripting
