#include "Scripting/ScriptBindingsComponents.h"

#include <angelscript.h>

#include <array>
#include <span>
#include <string>
#include <vector>

#include "ECS/Components/ComponentList.h"
#include "Scripting/ScriptComponentAccessors.h"
#include "Scripting/ScriptComponentFamilies.h"

namespace Orvek::Scripting {

namespace ComponentFamilies {

std::span<const BindingRow> NoScript() { return {}; }

} // namespace ComponentFamilies

namespace {

/// A kind of the component list that scripts reach: its presence test and its family.
struct ScriptedKind {
    std::string declaration; ///< "bool HasComponent_<Script>(uint64)"; empty for a NoScript kind
    asSFuncPtr has;
    std::span<const BindingRow> (*family)() = nullptr;
};

template <typename T, std::span<const BindingRow> (*Family)()>
ScriptedKind ScriptedKindOf(const char* script)
{
    if constexpr (Family == &ComponentFamilies::NoScript) {
        return {};
    } else {
        return {std::string("bool HasComponent_") + script + "(uint64)", asFUNCTION(Accessors::Has<T>), Family};
    }
}

} // namespace

} // namespace Orvek::Scripting

// The component list names its kinds relative to Orvek::ECS.
namespace Orvek::ECS {
namespace {

#define ORVEK_SCRIPTED_KIND(Type, Key, Script) \
    Scripting::ScriptedKindOf<Type, &Scripting::ComponentFamilies::Script>(#Script),

/// Every kind of the list, in its order; those without a presence test are empty.
const std::array<Scripting::ScriptedKind, kKindCount>& ScriptedKinds()
{
    static const std::array<Scripting::ScriptedKind, kKindCount> sKinds = {
        ORVEK_FOR_EACH_COMPONENT(ORVEK_SCRIPTED_KIND)};
    return sKinds;
}

#undef ORVEK_SCRIPTED_KIND

} // namespace
} // namespace Orvek::ECS

namespace Orvek::Scripting {

namespace {

/// Every kind's presence test as a binding row, by its place in the component list (an empty declaration for a
/// NoScript kind). The rows point into ScriptedKinds(), which lives as long as the process.
const std::array<BindingRow, ECS::kKindCount>& PresenceTable()
{
    static const std::array<BindingRow, ECS::kKindCount> sRows = [] {
        std::array<BindingRow, ECS::kKindCount> rows{};
        const auto& kinds = ECS::ScriptedKinds();
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            rows[i] = BindingRow{kinds[i].declaration.c_str(), kinds[i].has, __FILE__, __LINE__};
        }
        return rows;
    }();
    return sRows;
}

/// The presence test of the kind at index of the component list, as a one-row table.
std::span<const BindingRow> Presence(std::size_t index) { return std::span(&PresenceTable()[index], 1); }

/// The presence test of kind T.
template <typename T>
std::span<const BindingRow> Presence()
{
    static_assert(ECS::kKindIndex<T> < ECS::kKindCount, "the component list does not hold this kind");
    static_assert(ECS::kKindRows[ECS::kKindIndex<T>].script != nullptr, "the component list names no script for it");
    return Presence(ECS::kKindIndex<T>);
}

/// The kind whose presence test rows are, or kKindCount for rows of a family.
std::size_t PresenceKind(std::span<const BindingRow> rows)
{
    const BindingRow* first = PresenceTable().data();
    return rows.size() == 1 && rows.data() >= first && rows.data() < first + ECS::kKindCount
               ? static_cast<std::size_t>(rows.data() - first)
               : ECS::kKindCount;
}

} // namespace

void RegisterComponentBindings(asIScriptEngine* engine)
{
    namespace F = ComponentFamilies;
    using namespace ECS;
    const std::span<const BindingRow> health = F::Health();

    // The module's fixed order: scripts compiled against it see the same function ids in every run. It places the
    // kinds scripts reached when it was fixed; a kind appended to the component list later is registered after
    // it, in list order (its presence test, then its family), so that no function before it changes its id.
    const std::span<const BindingRow> order[] = {
        health.first(F::kHealthFirstRows),
        F::Material(),
        F::Light(),
        F::Camera(),
        F::AudioSource(),
        F::Animator(),
        F::Controller(),
        Presence<HealthComponent>(),
        Presence<LightComponent>(),
        Presence<CameraComponent>(),
        Presence<MaterialComponent>(),
        Presence<AudioSourceComponent>(),
        Presence<RigidbodyComponent>(),
        Presence<BoxColliderComponent>(),
        Presence<AnimatorComponent>(),
        F::Camera2D(),
        F::Rigidbody(),
        F::BoxCollider(),
        Presence<SphereColliderComponent>(),
        F::SphereCollider(),
        Presence<CapsuleColliderComponent>(),
        F::CapsuleCollider(),
        Presence<TriggerZoneComponent>(),
        F::TriggerZone(),
        Presence<InteractableComponent>(),
        F::Interactable(),
        Presence<PickupComponent>(),
        F::Pickup(),
        Presence<InventoryComponent>(),
        F::Inventory(),
        Presence<TimerComponent>(),
        F::Timer(),
        health.subspan(F::kHealthFirstRows),
        Presence<LockComponent>(),
        F::Lock(),
        Presence<SwitchComponent>(),
        F::Switch(),
        Presence<GoalZoneComponent>(),
        F::GoalZone(),
        Presence<ConveyorComponent>(),
        F::Conveyor(),
        Presence<TeleporterComponent>(),
        F::Teleporter(),
        Presence<MovingPlatformComponent>(),
        F::MovingPlatform(),
        Presence<DamageComponent>(),
        F::Damage(),
        Presence<ResourceComponent>(),
        F::Resource(),
        Presence<LODComponent>(),
        F::LOD(),
        Presence<LayerComponent>(),
        F::Layer(),
        Presence<NotesComponent>(),
        F::Notes(),
        Presence<TagComponent>(),
        F::Tag(),
        Presence<TilemapComponent>(),
        F::Tilemap(),
    };
    constexpr const char* kModule = "Orvek::Scripting::RegisterComponentBindings";
    std::array<bool, kKindCount> placed{};
    for (const std::span<const BindingRow> rows : order) {
        RegisterGlobalFunctions(engine, kModule, rows);
        if (const std::size_t kind = PresenceKind(rows); kind < kKindCount) {
            placed[kind] = true;
        }
    }
    const auto& kinds = ScriptedKinds();
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i].family != nullptr && !placed[i]) {
            RegisterGlobalFunctions(engine, kModule, Presence(i));
            RegisterGlobalFunctions(engine, kModule, kinds[i].family());
        }
    }
}

} // namespace Orvek::Scripting
