/*
 * Registers the visual script nodes that find, create, destroy and inspect entities, and that read
 * or change their name, health and visibility. Each node is one NodeBuilder chain, ending in
 * Evaluate for a pure node, whose body returns a single value, or in Execute for a node with flow,
 * whose body sets nextExecIndex and fills any value outputs. Nodes that work on one existing
 * component get their bodies from SetOn and GetFrom, which pick the entity through TargetEntity,
 * so an input of 0 means the graph's own entity. Bodies number their inputs without the exec pins:
 * index 0 is the first value pin.
 */
#include <string>
#include <utility>

#include "Assets/PrefabManager.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "Scripting/ScriptBindings.h"
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/EntityTargets.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"

namespace Orvek::VisualScript {

namespace {

using ECS::Entity;
using ECS::World;
using Math::Vector3;
using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kEntity{NodeCategory::Entity, {0.5f, 0.4f, 0.5f}};
constexpr NodeLook kPrefab{NodeCategory::Entity, {0.3f, 0.7f, 0.5f}};
constexpr NodeLook kHealth{NodeCategory::Component, {0.6f, 0.3f, 0.3f}};
constexpr NodeLook kHas{NodeCategory::Component, {0.3f, 0.5f, 0.7f}};
// Used by Entity_SetVisible and Entity_IsVisible, which are listed under Component despite their
// type ids, because the flag they touch is a field of TransformComponent.
constexpr NodeLook kVisibility{NodeCategory::Component, {0.5f, 0.5f, 0.5f}};

/// The records "Component_Has" knows, under both of their names; nothing else is answered.
struct KnownComponent {
    const char* name;
    bool (*has)(const World&, Entity);
};

// Gives each component type a plain function with the same signature, so that the table below can
// hold them as ordinary function pointers although HasComponent is a template.
template <typename T>
bool Has(const World& world, Entity entity)
{
    return world.HasComponent<T>(entity);
}

// A component needs two rows here, its full type name and the short form, both pointing at the
// same check. A type left out of the table is reported as absent even on an entity that has it.
constexpr KnownComponent kKnownComponents[] = {
    {"HealthComponent", Has<ECS::HealthComponent>},       {"Health", Has<ECS::HealthComponent>},
    {"TransformComponent", Has<ECS::TransformComponent>}, {"Transform", Has<ECS::TransformComponent>},
    {"NameComponent", Has<ECS::NameComponent>},           {"Name", Has<ECS::NameComponent>},
    {"AnimatorComponent", Has<ECS::AnimatorComponent>},   {"Animator", Has<ECS::AnimatorComponent>},
};

// Answers in three steps: no World or fewer than two inputs is false, then the name is looked up
// in the table, and only a known name leads to a question to the World. The target falls back to
// the graph's own entity, as in the getters.
Value HasComponent(const ExecutionContext& context, const Inputs& in)
{
    if (context.world == nullptr || in.size() < 2) {
        return Value(false);
    }
    const std::string name = InputOr(in, 1, std::string());
    for (const KnownComponent& known : kKnownComponents) {
        // Compares the whole string, case included: "Health" and "HealthComponent" match, while
        // "health" runs through the table and ends at false.
        if (name == known.name) {
            return Value(known.has(*context.world, TargetEntity(context, in)));
        }
    }
    return Value(false);
}

void Spawn(ExecutionContext& context, const Inputs& in, Outputs& out)
{
    context.nextExecIndex = 0;
    const std::string name = InputOr(in, 0, std::string("NewEntity"));
    const Vector3 position = InputOr(in, 1, kZero);
    // Stays null when there is no World, so the output is still written and the flow still goes
    // on; later nodes can test the result with Entity_IsValid.
    Entity entity = ECS::kNullEntity;
    if (World* world = context.world) {
        entity = world->CreateEntity();
        // Only the position is set; the other transform fields keep their defaults. With these two
        // components the new entity answers Get Name and Set Visible at once, while Get Health
        // reads 0 until it is given a HealthComponent.
        ECS::TransformComponent transform;
        transform.position = position;
        world->AddComponent(entity, transform);
        world->AddComponent(entity, ECS::NameComponent{name});
    }
    out = {EntityValue(entity)};
}

// The path can come from save data through a graph: it stays inside the game's folder, and the prefab
// manager reads it through the game's content source.
void InstantiatePrefab(ExecutionContext& context, const Inputs& in, Outputs& out)
{
    context.nextExecIndex = 0;
    const std::string path = InputOr(in, 0, std::string());
    const Vector3 position = InputOr(in, 1, kZero);
    Entity entity = ECS::kNullEntity;
    // The order matters: the cheap checks come first, and the path has to pass
    // ValidateScriptAssetPath before LoadPrefab sees it. Moving the load ahead of this test would
    // read files outside the permitted folder.
    if (context.world != nullptr && !path.empty() && Scripting::ValidateScriptAssetPath(path, "Prefab_Instantiate")) {
        Assets::PrefabManager& prefabs = Assets::PrefabManager::Instance();
        if (const auto prefab = prefabs.LoadPrefab(path)) {
            // Rotation is zero and scale is one on each axis, since the node has pins for the
            // position only.
            entity = prefabs.Instantiate(*context.world, *prefab, position, kZero, Vector3{1.0f, 1.0f, 1.0f});
        }
    }
    // Reached on each path, so a rejected path or a failed load puts the null entity on the pin in
    // place of a value from an earlier run.
    out = {EntityValue(entity)};
}

} // namespace

void RegisterEntityNodes(NodeRegistry& registry)
{
    NodeBuilder("Entity_Find", "Find Entity", "Find entity by name")
        .Look(kEntity)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Name", In, "")})
        .Outputs({MakeEntityPin("Entity", Out)})
        .Keywords({"find", "get", "name", "entity"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // An empty name is not looked up: it gives the null entity, so entities that have no
            // name text cannot be matched by an unfilled pin. Linking a null result into a node
            // that uses TargetEntity makes that node act on the graph's own entity, so test it
            // with Entity_IsValid first.
            const std::string name = InputOr(in, 0, std::string());
            return EntityValue(context.world != nullptr && !name.empty() ? context.world->FindEntityByName(name)
                                                                         : ECS::kNullEntity);
        });

    // Deferred by the World: the entity stays until its next update, but no longer counts as valid.
    NodeBuilder("Entity_Destroy", "Destroy Entity", "Destroy an entity")
        .Look(kEntity)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"destroy", "delete", "remove", "kill"})
        .Execute(registry, [](ExecutionContext& context, const Inputs& in, Outputs&) {
            context.nextExecIndex = 0;
            if (context.world != nullptr) {
                // With nothing linked, or with a link that carries 0, the target is context.self,
                // so the node destroys the entity that runs the graph. Keep that in mind before
                // changing the fallback in TargetEntity, which the other nodes share.
                context.world->DestroyEntity(TargetEntity(context, in));
            }
        });

    NodeBuilder("Entity_Spawn", "Spawn Entity", "Create a new entity at position")
        .Look(kEntity)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Name", In, "NewEntity"), MakeVector3Pin("Position", In, kZero)})
        .Outputs({MakeExecOutputPin(""), MakeEntityPin("Entity", Out)})
        .Keywords({"spawn", "create", "instantiate", "new"})
        .Execute(registry, Spawn);

    // No self fallback: an unlinked pin asks about nothing and is false.
    NodeBuilder("Entity_IsValid", "Is Valid", "Check if entity reference is valid")
        .Look(kEntity)
        .Flags(NodeFlag::Pure | NodeFlag::Operator)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeBoolPin("Valid", Out, false)})
        .Keywords({"valid", "null", "exists", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // Reads the raw id and bypasses TargetEntity on purpose of the rule above; with the
            // fallback, a null reference would report the state of the graph's own entity.
            const uint64_t entity = InputOr<uint64_t>(in, 0, 0);
            return Value(entity != 0 && context.world != nullptr && context.world->IsValid(entity));
        });

    // An entity without a NameComponent gives an empty string, the same answer as one whose name
    // is empty; Component_Has with "Name" tells the two apart.
    NodeBuilder("Entity_GetName", "Get Name", "Get entity's name")
        .Look(kEntity)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeStringPin("Name", Out, "")})
        .Keywords({"name", "get", "entity"})
        .Evaluate(registry, GetFrom<ECS::NameComponent>([](const ECS::NameComponent& n) { return n.name; },
                                                        Value(std::string())));

    // Both outputs carry the one value of a pure node: the current health.
    NodeBuilder("Component_GetHealth", "Get Health", "Get entity's current and max health")
        .Look(kHealth)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeFloatPin("Current", Out, 0.0f), MakeFloatPin("Max", Out, 0.0f)})
        .Keywords({"health", "hp", "life", "damage"})
        .Evaluate(registry,
                  GetFrom<ECS::HealthComponent>(
                      [](const ECS::HealthComponent& h) { return FloatValue(h.currentHealth); }, FloatValue(0.0f)));

    NodeBuilder("Component_SetHealth", "Set Health", "Set entity's current health")
        .Look(kHealth)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Health", In, 100.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"health", "hp", "life", "set"})
        .Execute(registry, SetOn<ECS::HealthComponent>([](ECS::HealthComponent& h, const Inputs& in) {
                     // Input 1 is the "Health" pin, as the entity takes index 0. The value is
                     // stored as it comes, with no comparison to 0 or to the maximum, and an
                     // entity without a HealthComponent is left alone.
                     h.currentHealth = InputOr(in, 1, 100.0f);
                 }));

    // Floored at 0 but not capped: a negative amount heals past the maximum.
    NodeBuilder("Component_Damage", "Damage", "Apply damage to entity (subtracts from health)")
        .Look(kHealth)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Amount", In, 10.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"damage", "hurt", "health", "attack"})
        .Execute(registry, SetOn<ECS::HealthComponent>([](ECS::HealthComponent& h, const Inputs& in) {
                     // With 15 health, an amount of 20 gives -5, stored as 0; with 95 health, an
                     // amount of -10 gives 105, stored as 105. Reaching 0 only changes the number
                     // here: nothing is destroyed and no event is raised by this body.
                     const float health = h.currentHealth - InputOr(in, 1, 10.0f);
                     h.currentHealth = health < 0.0f ? 0.0f : health;
                 }));

    NodeBuilder("Component_Has", "Has Component", "Check if an entity has a specific component type by name")
        .Look(kHas)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In), MakeStringPin("Component", In, "HealthComponent")})
        .Outputs({MakeBoolPin("Has", Out, false)})
        .Keywords({"has", "component", "check", "exists"})
        .Evaluate(registry, HasComponent);

    NodeBuilder("Prefab_Instantiate", "Instantiate Prefab", "Instantiate a prefab at a position")
        .Look(kPrefab)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Path", In, ""), MakeVector3Pin("Position", In, kZero)})
        .Outputs({MakeExecOutputPin(""), MakeEntityPin("Entity", Out)})
        .Keywords({"prefab", "instantiate", "spawn", "create"})
        .Execute(registry, InstantiatePrefab);

    // The entity must already have a TransformComponent: SetOn adds none, so without one the write
    // is skipped and the flow goes on.
    NodeBuilder("Entity_SetVisible", "Set Visible", "Show or hide an entity by setting its transform visibility")
        .Look(kVisibility)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeBoolPin("Visible", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"visible", "show", "hide", "visibility"})
        .Execute(registry, SetOn<ECS::TransformComponent>(
                               [](ECS::TransformComponent& t, const Inputs& in) { t.visible = InputOr(in, 1, true); }));

    // Reports only the flag on the entity's own transform. No transform gives false, so such an
    // entity reads as hidden even straight after Set Visible was run on it with true.
    NodeBuilder("Entity_IsVisible", "Is Visible", "Check if an entity is visible")
        .Look(kVisibility)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeBoolPin("Visible", Out, false)})
        .Keywords({"visible", "visibility", "shown", "hidden"})
        .Evaluate(registry, GetFrom<ECS::TransformComponent>([](const ECS::TransformComponent& t) { return t.visible; },
                                                             Value(false)));
}

} // namespace Orvek::VisualScript
