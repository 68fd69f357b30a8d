/*
 * Registers the elemental nodes: spawners and samplers that go through the elemental store, and
 * setters and a getter that work on an entity's emitter or surface component. Two templates carry
 * the parts the action nodes share. They put the leading pins in front of the caller's data pins,
 * then wrap the caller's lambda so that it runs when the store or component exists. The query
 * nodes are pure and built directly, and they give zero when there is nothing to read. The lambdas
 * read inputs by position, so the pin order in a registration and the indices in its lambda must
 * change together.
 */
#include "ECS/Components/EnvironmentComponents.h"
#include "Scripting/ScriptBindingsElemental.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using Math::Vector3;

// The looks share the Gameplay category and vary in colour by element. Nodes that act on or sample
// an element reuse its look, as the fire intensity and flammability nodes do with this one.
constexpr NodeLook kFire{NodeCategory::Gameplay, {0.9f, 0.3f, 0.1f}};
constexpr NodeLook kWaterLook{NodeCategory::Gameplay, {0.2f, 0.4f, 0.9f}};
constexpr NodeLook kSnowLook{NodeCategory::Gameplay, {0.8f, 0.9f, 1.0f}};
constexpr NodeLook kSteamLook{NodeCategory::Gameplay, {0.7f, 0.7f, 0.8f}};
constexpr NodeLook kDebrisLook{NodeCategory::Gameplay, {0.5f, 0.35f, 0.15f}};
constexpr NodeLook kQueryLook{NodeCategory::Gameplay, {0.6f, 0.4f, 0.2f}};
constexpr NodeLook kEmitterLook{NodeCategory::Gameplay, {0.9f, 0.5f, 0.2f}};
// Besides being the pins' default, this gives InputOr a typed fallback from which it deduces that
// a Vector3 is wanted.
constexpr Vector3 kOrigin{0.0f, 0.0f, 0.0f};

/// A spawn node: reads its inputs and, with a store, makes its one call; the flow goes on either way.
template <typename Spawn>
void RegisterSpawnNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                       NodeLook look, std::vector<PinDefinition> dataPins, std::vector<std::string> keywords,
                       Spawn spawn)
{
    // The exec pin goes first but is not counted in the input values: the first of dataPins is
    // index 0 in the spawn lambda.
    std::vector<PinDefinition> inputs{MakeExecInputPin("")};
    for (PinDefinition& pin : dataPins) {
        // Moving out of dataPins is fine because it is this function's own copy.
        inputs.push_back(std::move(pin));
    }
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Inputs(std::move(inputs))
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([spawn](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Without a store the lambda is not called at all, so the spawn lambdas can
                     // take the store by reference and need no test of their own.
                     if (Scripting::IElementalStore* store = context.Services().elemental) {
                         spawn(*store, in);
                     }
                 }));
}

/// A setter of a component named directly by "Entity" (0 names nothing); the flow goes on either way.
template <typename C, typename Change>
void RegisterComponentSetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                             NodeLook look, std::vector<PinDefinition> dataPins, std::vector<std::string> keywords,
                             Change change)
{
    // "Entity" takes input index 0, so the change lambdas read their own values from index 1
    // upwards.
    std::vector<PinDefinition> inputs{MakeExecInputPin(""), MakeEntityPin("Entity", In)};
    for (PinDefinition& pin : dataPins) {
        inputs.push_back(std::move(pin));
    }
    NodeBuilder(typeId, title, description)
        .Look(look)
        .Inputs(std::move(inputs))
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([change](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // EntityInput is used here in place of SelfOr: a setter acts on the entity it
                     // is given and does not turn to the script's own entity when none is named.
                     // If that entity lacks the component, nothing changes.
                     if (auto* component = ComponentOf<C>(context, EntityInput(in, 0))) {
                         change(*component, in);
                     }
                 }));
}

// Limits a value to the range 0 to 1: 1.5 gives 1 and -0.2 gives 0. NaN fails the first comparison
// and also gives 0.
float Unit(float value) { return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f; }

} // namespace

// Many defaults appear twice, once on the pin and once as the InputOr fallback. The pin's default
// is what an unlinked pin delivers, while the fallback covers a value of the wrong kind, so a
// change to one usually calls for the same change to the other.
void RegisterElementalNodes(NodeRegistry& registry)
{
    RegisterSpawnNode(registry, "Elemental_SpawnFire", "Spawn Fire", "Spawn fire particles at a world position", kFire,
                      {MakeVector3Pin("Position", In, kOrigin), MakeFloatPin("Intensity", In, 1.0f),
                       MakeFloatPin("Lifetime", In, 3.0f)},
                      {"elemental", "fire", "spawn", "flame", "burn"},
                      [](Scripting::IElementalStore& store, const Inputs& in) {
                          // The fallbacks repeat the pin defaults (origin, 1.0 and 3.0), so an
                          // unlinked pin and a value of the wrong kind lead to the same fire.
                          store.SpawnFire(InputOr(in, 0, kOrigin), InputOr(in, 1, 1.0f), InputOr(in, 2, 3.0f));
                      });
    // A linked source of another kind gives the velocity a fall; an unlinked pin delivers its own (0, 0, 0).
    RegisterSpawnNode(
        registry, "Elemental_SpawnWater", "Spawn Water", "Spawn water particles at a world position with velocity",
        kWaterLook,
        {MakeVector3Pin("Position", In, kOrigin), MakeVector3Pin("Velocity", In, kOrigin),
         MakeFloatPin("Intensity", In, 1.0f)},
        {"elemental", "water", "spawn", "rain", "splash"}, [](Scripting::IElementalStore& store, const Inputs& in) {
            store.SpawnWater(InputOr(in, 0, kOrigin), InputOr(in, 1, Vector3{0.0f, -2.0f, 0.0f}), InputOr(in, 2, 1.0f));
        });
    RegisterSpawnNode(registry, "Elemental_SpawnSnow", "Spawn Snow", "Spawn snow particles at a world position",
                      kSnowLook, {MakeVector3Pin("Position", In, kOrigin), MakeFloatPin("Size", In, 0.15f)},
                      {"elemental", "snow", "spawn", "ice", "cold"},
                      [](Scripting::IElementalStore& store, const Inputs& in) {
                          store.SpawnSnow(InputOr(in, 0, kOrigin), InputOr(in, 1, 0.15f));
                      });
    RegisterSpawnNode(registry, "Elemental_SpawnSteam", "Spawn Steam", "Spawn steam particles at a world position",
                      kSteamLook, {MakeVector3Pin("Position", In, kOrigin), MakeFloatPin("Intensity", In, 0.8f)},
                      {"elemental", "steam", "spawn", "vapor"},
                      [](Scripting::IElementalStore& store, const Inputs& in) {
                          store.SpawnSteam(InputOr(in, 0, kOrigin), InputOr(in, 1, 0.8f));
                      });
    RegisterSpawnNode(
        registry, "Elemental_SpawnDebris", "Spawn Debris", "Spawn a burst of earth/debris particles", kDebrisLook,
        {MakeVector3Pin("Center", In, kOrigin), MakeVector3Pin("Force", In, kOrigin), MakeIntPin("Count", In, 8)},
        {"elemental", "earth", "debris", "spawn", "burst", "destruction"},
        [](Scripting::IElementalStore& store, const Inputs& in) {
            const int32_t count = InputOr<int32_t>(in, 2, 8);
            // The sign has to be tested before the cast, because -1 would become 4294967295 as a
            // uint32_t. A count of 0 makes no call either.
            if (count > 0) {
                // The fallback force points up with strength 5, whereas the pin's own default is
                // zero. An unlinked "Force" therefore gives no push, and a linked value of another
                // kind gives the upward one.
                store.SpawnDebrisBurst(InputOr(in, 0, kOrigin), InputOr(in, 1, Vector3{0.0f, 5.0f, 0.0f}),
                                       static_cast<uint32_t>(count));
            }
        });

    NodeBuilder("Elemental_GetFireIntensity", "Get Fire Intensity", "Sample fire intensity at a world position")
        .Look(kFire)
        .Flags(kPure)
        .Inputs({MakeVector3Pin("Position", In, kOrigin), MakeFloatPin("Radius", In, 3.0f)})
        .Outputs({MakeFloatPin("Intensity", Out, 0.0f)})
        .Keywords({"elemental", "fire", "query", "intensity", "heat"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const Scripting::IElementalStore* store = context.Services().elemental;
            // With no store the result is 0.0, which a graph cannot tell from a place without
            // fire.
            return FloatResult(
                store != nullptr ? store->GetFireIntensityAt(InputOr(in, 0, kOrigin), InputOr(in, 1, 3.0f)) : 0.0f);
        });
    NodeBuilder("Elemental_GetMoisture", "Get Moisture", "Sample moisture/water level at a world position")
        .Look(kWaterLook)
        .Flags(kPure)
        .Inputs({MakeVector3Pin("Position", In, kOrigin), MakeFloatPin("Radius", In, 3.0f)})
        .Outputs({MakeFloatPin("Moisture", Out, 0.0f)})
        .Keywords({"elemental", "water", "moisture", "query", "wet"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const Scripting::IElementalStore* store = context.Services().elemental;
            // As with fire, a missing store reads as 0.0, the same as a dry place.
            return FloatResult(store != nullptr ? store->GetMoistureAt(InputOr(in, 0, kOrigin), InputOr(in, 1, 3.0f))
                                                : 0.0f);
        });
    NodeBuilder("Elemental_GetActiveCount", "Get Elemental Count", "Get the number of active elemental particles")
        .Look(kQueryLook)
        .Flags(kPure)
        .Inputs({})
        .Outputs({MakeIntPin("Count", Out, 0)})
        .Keywords({"elemental", "count", "particles", "active"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs&) {
            const Scripting::IElementalStore* store = context.Services().elemental;
            // The alternative is chosen by index, so the result is stored as the integer kind
            // without relying on conversion rules. Index 1 must remain the int32_t alternative of
            // Value.
            return Value(std::in_place_index<1>, store != nullptr ? static_cast<int32_t>(store->ActiveCount()) : 0);
        });

    // The pin and the fallback are both true, so running this node with "Active" left alone
    // switches the emitter on.
    RegisterComponentSetter<ECS::ElementalEmitterComponent>(
        registry, "Elemental_SetEmitterActive", "Set Emitter Active",
        "Enable or disable an elemental emitter on an entity", kEmitterLook, {MakeBoolPin("Active", In, true)},
        {"elemental", "emitter", "active", "toggle"},
        [](ECS::ElementalEmitterComponent& emitter, const Inputs& in) { emitter.active = InputOr(in, 1, true); });
    RegisterComponentSetter<ECS::ElementalEmitterComponent>(
        registry, "Elemental_SetEmitterElement", "Set Emitter Element",
        "Change the element signature of an emitter (fire, water, earth, air weights)", kEmitterLook,
        {MakeFloatPin("Fire", In, 1.0f), MakeFloatPin("Water", In, 0.0f), MakeFloatPin("Earth", In, 0.0f),
         MakeFloatPin("Air", In, 0.0f)},
        {"elemental", "emitter", "element", "type", "fire", "water", "earth", "air"},
        [](ECS::ElementalEmitterComponent& emitter, const Inputs& in) {
            // All four weights are replaced together, and they are neither limited nor scaled to a
            // sum of 1. Setting "Water" to 1 while "Fire" keeps its default gives {1, 1, 0, 0}, so
            // a pure water emitter needs "Fire" set to 0 as well.
            emitter.element = {InputOr(in, 1, 1.0f), InputOr(in, 2, 0.0f), InputOr(in, 3, 0.0f), InputOr(in, 4, 0.0f)};
        });
    RegisterComponentSetter<ECS::ElementalSurfaceComponent>(
        registry, "Elemental_SetFlammability", "Set Flammability",
        "Set how flammable an entity's elemental surface is (0=fireproof, 1=kindling)", kFire,
        {MakeFloatPin("Flammability", In, 0.5f)}, {"elemental", "surface", "flammability", "burn", "fire"},
        [](ECS::ElementalSurfaceComponent& surface, const Inputs& in) {
            // The limit keeps the stored value within the 0 to 1 scale that the node's description
            // promises: an input of 3 is stored as 1.
            surface.flammability = Unit(InputOr(in, 1, 0.5f));
        });
    // A pure node yields one value, so all four outputs deliver the charring level.
    NodeBuilder("Elemental_GetSurfaceState", "Get Surface State",
                "Get the elemental surface state (charring, wetness, snow, frost) of an entity")
        .Look(kQueryLook)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeFloatPin("Char", Out, 0.0f), MakeFloatPin("Wetness", Out, 0.0f), MakeFloatPin("Snow", Out, 0.0f),
                  MakeFloatPin("Frost", Out, 0.0f)})
        .Keywords({"elemental", "surface", "char", "wet", "snow", "frost", "query"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // This getter uses SelfOr, unlike the setters above, so it can read the script's own
            // entity when the pin names no other.
            const auto* surface = ComponentOf<ECS::ElementalSurfaceComponent>(context, SelfOr(context, in, 0));
            // An entity without a surface component gives 0.0, the same as a surface that is not
            // charred.
            return FloatResult(surface != nullptr ? surface->charring : 0.0f);
        });
}

} // namespace Orvek::VisualScript
