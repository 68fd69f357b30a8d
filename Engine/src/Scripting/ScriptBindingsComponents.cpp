#include "Scripting/ScriptBindingsComponents.h"

#include <angelscript.h>

#include <span>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"

namespace Orvek::Scripting {

namespace {

using Accessors::Has;

/// A presence test and the family that follows it, or a family alone.
#define ORVEK_PRESENCE_ROW(FAMILY, COMPONENT) \
    ORVEK_SCRIPT_ROW("bool HasComponent_" FAMILY "(uint64)", Has<ECS::COMPONENT>)

} // namespace

void RegisterComponentBindings(asIScriptEngine* engine)
{
    namespace F = ComponentFamilies;
    static const BindingRow kFirstPresence[] = {
        ORVEK_PRESENCE_ROW("Health", HealthComponent),           ORVEK_PRESENCE_ROW("Light", LightComponent),
        ORVEK_PRESENCE_ROW("Camera", CameraComponent),           ORVEK_PRESENCE_ROW("Material", MaterialComponent),
        ORVEK_PRESENCE_ROW("AudioSource", AudioSourceComponent), ORVEK_PRESENCE_ROW("Rigidbody", RigidbodyComponent),
        ORVEK_PRESENCE_ROW("BoxCollider", BoxColliderComponent), ORVEK_PRESENCE_ROW("Animator", AnimatorComponent),
    };
    static const BindingRow kSphere[] = {ORVEK_PRESENCE_ROW("SphereCollider", SphereColliderComponent)};
    static const BindingRow kCapsule[] = {ORVEK_PRESENCE_ROW("CapsuleCollider", CapsuleColliderComponent)};
    static const BindingRow kTrigger[] = {ORVEK_PRESENCE_ROW("TriggerZone", TriggerZoneComponent)};
    static const BindingRow kInteractable[] = {ORVEK_PRESENCE_ROW("Interactable", InteractableComponent)};
    static const BindingRow kPickup[] = {ORVEK_PRESENCE_ROW("Pickup", PickupComponent)};
    static const BindingRow kInventory[] = {ORVEK_PRESENCE_ROW("Inventory", InventoryComponent)};
    static const BindingRow kTimer[] = {ORVEK_PRESENCE_ROW("Timer", TimerComponent)};
    static const BindingRow kLock[] = {ORVEK_PRESENCE_ROW("Lock", LockComponent)};
    static const BindingRow kSwitch[] = {ORVEK_PRESENCE_ROW("Switch", SwitchComponent)};
    static const BindingRow kGoal[] = {ORVEK_PRESENCE_ROW("GoalZone", GoalZoneComponent)};
    static const BindingRow kConveyor[] = {ORVEK_PRESENCE_ROW("Conveyor", ConveyorComponent)};
    static const BindingRow kTeleporter[] = {ORVEK_PRESENCE_ROW("Teleporter", TeleporterComponent)};
    static const BindingRow kPlatform[] = {ORVEK_PRESENCE_ROW("MovingPlatform", MovingPlatformComponent)};
    static const BindingRow kDamage[] = {ORVEK_PRESENCE_ROW("Damage", DamageComponent)};
    static const BindingRow kResource[] = {ORVEK_PRESENCE_ROW("Resource", ResourceComponent)};
    static const BindingRow kLOD[] = {ORVEK_PRESENCE_ROW("LOD", LODComponent)};
    static const BindingRow kLayer[] = {ORVEK_PRESENCE_ROW("Layer", LayerComponent)};
    static const BindingRow kNotes[] = {ORVEK_PRESENCE_ROW("Notes", NotesComponent)};
    static const BindingRow kTag[] = {ORVEK_PRESENCE_ROW("Tag", TagComponent)};
    static const BindingRow kTilemap[] = {ORVEK_PRESENCE_ROW("Tilemap", TilemapComponent)};

    // The module's fixed order: scripts compiled against it see the same function ids in every run.
    const std::span<const BindingRow> order[] = {
        F::HealthCore(),
        F::Material(),
        F::Light(),
        F::Camera(),
        F::AudioSource(),
        F::Animator(),
        F::Controller(),
        kFirstPresence,
        F::Camera2D(),
        F::Rigidbody(),
        F::BoxCollider(),
        kSphere,
        F::SphereCollider(),
        kCapsule,
        F::CapsuleCollider(),
        kTrigger,
        F::TriggerZone(),
        kInteractable,
        F::Interactable(),
        kPickup,
        F::Pickup(),
        kInventory,
        F::Inventory(),
        kTimer,
        F::Timer(),
        F::HealthRest(),
        kLock,
        F::Lock(),
        kSwitch,
        F::Switch(),
        kGoal,
        F::GoalZone(),
        kConveyor,
        F::Conveyor(),
        kTeleporter,
        F::Teleporter(),
        kPlatform,
        F::MovingPlatform(),
        kDamage,
        F::Damage(),
        kResource,
        F::Resource(),
        kLOD,
        F::LOD(),
        kLayer,
        F::Layer(),
        kNotes,
        F::Notes(),
        kTag,
        F::Tag(),
        kTilemap,
        F::Tilemap(),
    };
    for (const std::span<const BindingRow> rows : order) {
        RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterComponentBindings", rows);
    }
}

#undef ORVEK_PRESENCE_ROW

} // namespace Orvek::Scripting
