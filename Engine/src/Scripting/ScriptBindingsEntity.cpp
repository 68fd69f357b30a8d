/*
 * Lets scripts work with entities in three forms: a plain 64-bit id, a reference-counted
 * EntityHandle and a small TransformProxy value. Handle and proxy store nothing but the id, and
 * their transform access goes through the same free functions, which look the component up again
 * on each call. An entity that has gone away therefore yields fallback values on reads and ignores
 * writes. RegisterEntityTypes publishes all three forms; its declarations name Vector3 and string,
 * so both must be known to the engine before it runs.
 */
#include <angelscript.h>

#include <atomic>
#include <new>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Math/MathConstants.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptMathFunctions.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

using Math::Quaternion;
using Math::Vector3;

namespace {

constexpr const char* kEntityRegistrar = "Orvek::Scripting::RegisterEntityTypes";

// Single entry point to an entity's transform. Gives null when there is no World, when the id is 0
// or when the World no longer knows the id, so callers must test the result. They use the pointer
// at once and do not keep it.
ECS::TransformComponent* EntityTransform(uint64_t id)
{
    ECS::World* world = ActiveScriptServices().world;
    // The order matters: the World is tested for null before IsValid is called on it, and
    // GetComponent is reached only with an id that passed.
    if (world == nullptr || id == 0 || !world->IsValid(id)) {
        return nullptr;
    }
    return world->GetComponent<ECS::TransformComponent>(id);
}

Vector3 GetPositionOf(uint64_t id)
{
    const ECS::TransformComponent* t = EntityTransform(id);
    // The component's own position is returned as stored; no parent transform is applied here.
    return t != nullptr ? t->position : Vector3{};
}
void SetPositionOf(uint64_t id, const Vector3& value)
{
    if (ECS::TransformComponent* t = EntityTransform(id)) {
        t->position = value;
    }
}
// Scripts see rotation as Euler angles in degrees, while the component stores a quaternion. The
// angles are derived on each read, so they need not match the numbers a script wrote earlier.
Vector3 GetRotationOf(uint64_t id)
{
    const ECS::TransformComponent* t = EntityTransform(id);
    if (t == nullptr) {
        return {};
    }
    const Vector3 e = ScriptMath::ToEuler(t->rotation);
    // ToEuler works in radians, so the result is scaled by 180 / pi: 1.5708 on an axis becomes
    // about 90.
    return {e.x * 180.0f / Math::kPi, e.y * 180.0f / Math::kPi, e.z * 180.0f / Math::kPi};
}
void SetRotationOf(uint64_t id, const Vector3& degrees)
{
    if (ECS::TransformComponent* t = EntityTransform(id)) {
        // The reverse of GetRotationOf: 90 degrees becomes about 1.5708 radians before the
        // quaternion is built. The whole rotation is replaced, so a script that wants to change
        // one axis has to supply the other two as well.
        t->rotation = Quaternion::FromEuler(
            {degrees.x * Math::kPi / 180.0f, degrees.y * Math::kPi / 180.0f, degrees.z * Math::kPi / 180.0f});
    }
}
Vector3 GetScaleOf(uint64_t id)
{
    const ECS::TransformComponent* t = EntityTransform(id);
    // The fallback is 1 on all axes, not 0, so a script that multiplies by the scale of a missing
    // entity leaves its value unchanged.
    return t != nullptr ? t->scale : Vector3{1.0f, 1.0f, 1.0f};
}
void SetScaleOf(uint64_t id, const Vector3& value)
{
    if (ECS::TransformComponent* t = EntityTransform(id)) {
        t->scale = value;
    }
}
// Turns a local axis into the direction the entity's rotation gives it. Without a transform the
// axis comes back unrotated, as if the rotation were identity, so callers still get a usable
// direction and not a zero vector.
Vector3 RotatedAxis(uint64_t id, const Vector3& axis)
{
    const ECS::TransformComponent* t = EntityTransform(id);
    return t != nullptr ? t->rotation.Rotate(axis) : axis;
}

/// Script reference type holding an entity id; never keeps the entity alive.
class EntityHandle {
public:
    // The id is taken without a check; validity is decided on each use, since the entity may be
    // destroyed while the handle lives on.
    explicit EntityHandle(uint64_t entity) : id(entity) {}
    void AddRef() { refCount.fetch_add(1); }
    void Release()
    {
        // fetch_sub returns the count before the subtraction, so 1 means that the last reference
        // has just gone. With two holders the first call sees 2 and leaves the object alone.
        if (refCount.fetch_sub(1) == 1) {
            // The object deletes itself, so it must have come from new, as in MakeHandle and
            // MakeHandleOf, and no member may be touched after this line.
            delete this;
        }
    }
    // Asks the current World each time, so the answer can change from true to false between two
    // calls on the same handle.
    bool IsValid() const
    {
        ECS::World* world = ActiveScriptServices().world;
        return id != 0 && world != nullptr && world->IsValid(id);
    }
    uint64_t GetID() const { return id; }
    Vector3 GetPosition() const { return GetPositionOf(id); }
    void SetPosition(const Vector3& v) { SetPositionOf(id, v); }
    Vector3 GetRotation() const { return GetRotationOf(id); }
    void SetRotation(const Vector3& v) { SetRotationOf(id, v); }
    Vector3 GetScale() const { return GetScaleOf(id); }
    void SetScale(const Vector3& v) { SetScaleOf(id, v); }
    std::string GetName() const
    {
        // IsValid also establishes that the World is not null, which the dereference below relies
        // on.
        if (!IsValid()) {
            return {};
        }
        const ECS::NameComponent* name = ActiveScriptServices().world->GetComponent<ECS::NameComponent>(id);
        // An entity without a name component gives an empty string, the same answer as an invalid
        // handle; IsValid tells the two apart.
        return name != nullptr ? name->name : std::string();
    }
    bool HasTag(const std::string& tag) const
    {
        if (!IsValid()) {
            return false;
        }
        const ECS::TagComponent* tags = ActiveScriptServices().world->GetComponent<ECS::TagComponent>(id);
        return tags != nullptr && tags->HasTag(tag);
    }

private:
    // Set once at construction and not changed by the methods here, so a handle refers to the same
    // id for its whole life.
    uint64_t id;
    // Starts at 1 for the reference that the factory hands to the script. Starting at 0 would make
    // the first Release miss the value 1 and the object would leak. The counter is atomic, so
    // threads may share a handle without losing counts.
    std::atomic<int32_t> refCount{1};
};

// Id 0 stands for no entity, so a handle made this way reports IsValid as false.
EntityHandle* MakeHandle() { return new EntityHandle(0); }
EntityHandle* MakeHandleOf(uint64_t id) { return new EntityHandle(id); }

/// Value type reading and writing one entity's transform.
struct TransformProxy {
    // With the default 0, reads give the fallbacks and writes do nothing.
    uint64_t entity = 0;
};

// The engine supplies the storage for a value type, so the three construct functions build the
// proxy in place and allocate nothing. The memory pointer comes last to match
// asCALL_CDECL_OBJLAST.
void ProxyDefault(void* memory) { new (memory) TransformProxy(); }
// Copies the id, not the transform: both proxies then act on the same entity.
void ProxyCopy(const TransformProxy& other, void* memory) { new (memory) TransformProxy(other); }
void ProxyOf(uint64_t id, void* memory) { new (memory) TransformProxy{id}; }
Vector3 ProxyGetPosition(const TransformProxy& p) { return GetPositionOf(p.entity); }
void ProxySetPosition(const Vector3& v, TransformProxy& p) { SetPositionOf(p.entity, v); }
Vector3 ProxyGetRotation(const TransformProxy& p) { return GetRotationOf(p.entity); }
void ProxySetRotation(const Vector3& v, TransformProxy& p) { SetRotationOf(p.entity, v); }
Vector3 ProxyGetScale(const TransformProxy& p) { return GetScaleOf(p.entity); }
void ProxySetScale(const Vector3& v, TransformProxy& p) { SetScaleOf(p.entity, v); }
// Forward is -Z, right is +X and up is +Y, which together make a right-handed frame.
Vector3 ProxyForward(const TransformProxy& p) { return RotatedAxis(p.entity, {0.0f, 0.0f, -1.0f}); }
Vector3 ProxyRight(const TransformProxy& p) { return RotatedAxis(p.entity, {1.0f, 0.0f, 0.0f}); }
Vector3 ProxyUp(const TransformProxy& p) { return RotatedAxis(p.entity, {0.0f, 1.0f, 0.0f}); }

} // namespace

void RegisterEntityTypes(asIScriptEngine* engine)
{
    // A mere alias: a script value of type Entity can be passed to functions declared with uint64
    // without conversion.
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterTypedef("Entity", "uint64"));

    const char* h = "EntityHandle";
    // The size is 0 because scripts hold this type through handles and the factories create the
    // objects.
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectType(h, 0, asOBJ_REF));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(h, asBEHAVE_FACTORY, "EntityHandle@ f()",
                                                                     asFUNCTION(MakeHandle), asCALL_CDECL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(h, asBEHAVE_FACTORY, "EntityHandle@ f(uint64)",
                                                                     asFUNCTION(MakeHandleOf), asCALL_CDECL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(h, asBEHAVE_ADDREF, "void f()",
                                                                     asMETHOD(EntityHandle, AddRef), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(h, asBEHAVE_RELEASE, "void f()",
                                                                     asMETHOD(EntityHandle, Release), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "bool IsValid() const",
                                                                  asMETHOD(EntityHandle, IsValid), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "uint64 GetID() const",
                                                                  asMETHOD(EntityHandle, GetID), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectMethod(h, "Vector3 GetPosition() const", asMETHOD(EntityHandle, GetPosition),
                                                asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectMethod(h, "void SetPosition(const Vector3 &in)",
                                                asMETHOD(EntityHandle, SetPosition), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectMethod(h, "Vector3 GetRotation() const", asMETHOD(EntityHandle, GetRotation),
                                                asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectMethod(h, "void SetRotation(const Vector3 &in)",
                                                asMETHOD(EntityHandle, SetRotation), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "Vector3 GetScale() const",
                                                                  asMETHOD(EntityHandle, GetScale), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "void SetScale(const Vector3 &in)",
                                                                  asMETHOD(EntityHandle, SetScale), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "string GetName() const",
                                                                  asMETHOD(EntityHandle, GetName), asCALL_THISCALL));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectMethod(h, "bool HasTag(const string &in) const",
                                                                  asMETHOD(EntityHandle, HasTag), asCALL_THISCALL));

    const char* p = "TransformProxy";
    // The flags tell the engine how the C++ type behaves in native calls and must follow the
    // struct. POD allows plain byte copies without a destructor, the C flag states that it has a
    // constructor, and ALLINTS holds because the only field is an integer. Adding a float or an
    // owning member would make them false.
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectType(p, sizeof(TransformProxy),
                                              asOBJ_VALUE | asOBJ_POD | asOBJ_APP_CLASS_C | asOBJ_APP_CLASS_ALLINTS));
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(p, asBEHAVE_CONSTRUCT, "void f()",
                                                                     asFUNCTION(ProxyDefault), asCALL_CDECL_OBJLAST));
    ORVEK_AS_CHECK(kEntityRegistrar,
                   engine->RegisterObjectBehaviour(p, asBEHAVE_CONSTRUCT, "void f(const TransformProxy &in)",
                                                   asFUNCTION(ProxyCopy), asCALL_CDECL_OBJLAST));
    // Scripts get a proxy for an entity through this constructor.
    ORVEK_AS_CHECK(kEntityRegistrar, engine->RegisterObjectBehaviour(p, asBEHAVE_CONSTRUCT, "void f(uint64)",
                                                                     asFUNCTION(ProxyOf), asCALL_CDECL_OBJLAST));
    struct Accessor {
        const char* declaration;
        asSFuncPtr function;
        asDWORD convention;
    };
    // Getters take the proxy as first parameter and setters as last, so the convention in a row
    // must fit its function; a mismatch would swap object and argument. The get_ and set_ prefixes
    // are AngelScript's pattern for property accessors. Forward, right and up have no setter,
    // which makes them read-only.
    const Accessor accessors[] = {
        {"Vector3 get_position() const", asFUNCTION(ProxyGetPosition), asCALL_CDECL_OBJFIRST},
        {"void set_position(const Vector3 &in)", asFUNCTION(ProxySetPosition), asCALL_CDECL_OBJLAST},
        {"Vector3 get_rotation() const", asFUNCTION(ProxyGetRotation), asCALL_CDECL_OBJFIRST},
        {"void set_rotation(const Vector3 &in)", asFUNCTION(ProxySetRotation), asCALL_CDECL_OBJLAST},
        {"Vector3 get_scale() const", asFUNCTION(ProxyGetScale), asCALL_CDECL_OBJFIRST},
        {"void set_scale(const Vector3 &in)", asFUNCTION(ProxySetScale), asCALL_CDECL_OBJLAST},
        {"Vector3 get_forward() const", asFUNCTION(ProxyForward), asCALL_CDECL_OBJFIRST},
        {"Vector3 get_right() const", asFUNCTION(ProxyRight), asCALL_CDECL_OBJFIRST},
        {"Vector3 get_up() const", asFUNCTION(ProxyUp), asCALL_CDECL_OBJFIRST},
    };
    for (const Accessor& accessor : accessors) {
        ORVEK_AS_CHECK(kEntityRegistrar,
                       engine->RegisterObjectMethod(p, accessor.declaration, accessor.function, accessor.convention));
    }
}

} // namespace Orvek::Scripting
