/*
 * Registers gameplay nodes for weather, particle emitters, flower parts and the shared water
 * surface. Weather and water nodes go through service pointers in the execution context, while
 * particle and flower nodes look up a component on an entity. Where the service or component is
 * absent, actions do nothing and getters return a fallback. Helper templates hold the repeated
 * builder chains and take a lambda for the one field that differs.
 * RegisterWeatherWaterParticleNodes is the entry point and calls RegisterFlowerNodes on its way.
 */
#include <string>

#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/Data/WeatherType.h"
#include "ECS/ParticlePresets.h"
#include "Scripting/ScriptBindingsWeather.h"
#include "Scripting/ScriptServices.h"
#include "Scripting/WaterControl.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::ParticleEmitterComponent;

constexpr NodeLook kWeather{NodeCategory::Gameplay, {0.3f, 0.5f, 0.8f}};
constexpr NodeLook kWater{NodeCategory::Gameplay, {0.2f, 0.5f, 0.7f}};
constexpr NodeLook kParticle{NodeCategory::Gameplay, {0.8f, 0.5f, 0.2f}};
constexpr NodeLook kFlower{NodeCategory::Gameplay, {0.9f, 0.4f, 0.6f}};

// Values inside the range pass unchanged, while 1.5 becomes 1 and -0.2 becomes 0. NaN fails both
// comparisons and is returned as it is.
float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

/// The three emitter nodes take "Entity" as given: 0 names no emitter, not the graph's own.
template <typename Change>
void RegisterEmitterNode(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                         std::vector<PinDefinition> extraPins, std::vector<std::string> keywords, Change change)
{
    // The exec and Entity pins come first, so the first extra pin is read as input 1: Entity takes
    // index 0 and the exec pin has none.
    std::vector<PinDefinition> inputs{MakeExecInputPin(""), MakeEntityPin("Entity", In)};
    for (PinDefinition& pin : extraPins) {
        // extraPins was passed by value, so moving its elements out leaves the caller's data
        // alone.
        inputs.push_back(std::move(pin));
    }
    NodeBuilder(typeId, title, description)
        .Look(kParticle)
        .Inputs(std::move(inputs))
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([change](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // The component is looked up on each run rather than kept, as this body is
                     // shared by all uses of the node and the entity can differ each time. Without
                     // an emitter, change is not called.
                     if (auto* emitter = ComponentOf<ParticleEmitterComponent>(context, EntityInput(in, 0))) {
                         change(*emitter, in);
                     }
                 }));
}

/// One setting of the shared water surface; the next frame's copy of a water entity's settings replaces it.
template <typename Change>
void RegisterWaterSetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                         PinDefinition valuePin, std::vector<std::string> keywords, Change change)
{
    // There is no Entity pin, because the water surface is shared. The value pin is therefore
    // input 0 in each change lambda.
    NodeBuilder(typeId, title, description)
        .Look(kWater)
        .Inputs({MakeExecInputPin(""), std::move(valuePin)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, ThenContinue([change](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (Scripting::IWaterControl* water = context.Services().water) {
                         // Settings() gives a reference, so the lambda edits the live settings in
                         // place. With a water entity in the scene, a graph has to run the setter
                         // again each frame to hold its value.
                         change(water->Settings(), in);
                     }
                 }));
}

/// A flower getter: one field of the self-defaulting entity's component, or the fallback without one.
template <typename C, typename Read>
void RegisterFlowerGetter(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                          PinDefinition output, std::vector<std::string> keywords, Value fallback, Read read)
{
    NodeBuilder(typeId, title, description)
        .Look(kFlower)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({std::move(output)})
        .Keywords(std::move(keywords))
        .Evaluate(registry, [fallback, read](const ExecutionContext& context, const Inputs& in) {
            // C can't be deduced from the arguments, so each caller names the component type; Read
            // is deduced from the lambda.
            const C* component = ComponentOf<C>(context, SelfOr(context, in, 0));
            // The fallback looks like an ordinary reading: false from Flower_IsBroken can mean an
            // intact tether or an entity with no tether at all.
            return component != nullptr ? read(*component) : fallback;
        });
}

// Four getters read three component types: the tether for tension and breakage, the grabbable for
// being held, the stem for the score. An entity may carry one and not another, so the same entity
// can answer one node properly and give the fallback on the next.
void RegisterFlowerNodes(NodeRegistry& registry)
{
    // The ratio is passed on as stored, with no clamp here.
    RegisterFlowerGetter<ECS::TetherComponent>(
        registry, "Flower_GetTension", "Get Flower Tension", "Get the current tension (0-1) of a tethered flower part",
        MakeFloatPin("Tension", Out, 0.0f), {"flower", "tension", "tether", "spring", "stress"}, FloatResult(0.0f),
        [](const ECS::TetherComponent& tether) { return FloatResult(tether.stretchRatio); });
    RegisterFlowerGetter<ECS::TetherComponent>(
        registry, "Flower_IsBroken", "Is Flower Broken", "Check if a flower part's tether has broken off",
        MakeBoolPin("Broken", Out, false), {"flower", "broken", "tether", "pluck"}, Value(false),
        [](const ECS::TetherComponent& tether) { return Value(tether.broken); });
    RegisterFlowerGetter<ECS::GrabbableComponent>(
        registry, "Flower_IsGrabbed", "Is Flower Grabbed",
        "Check if a flower part is currently being held by the player", MakeBoolPin("Grabbed", Out, false),
        {"flower", "grab", "held", "pick"}, Value(false),
        [](const ECS::GrabbableComponent& grabbable) { return Value(grabbable.isGrabbed); });
    // Reads the score last stored on the stem; running the node does not start an evaluation.
    RegisterFlowerGetter<ECS::FlowerStemComponent>(
        registry, "Flower_GetScore", "Get Flower Score", "Get the evaluation score of a flower stem",
        MakeFloatPin("Score", Out, 0.0f), {"flower", "score", "evaluate", "stem"}, FloatResult(0.0f),
        [](const ECS::FlowerStemComponent& stem) { return FloatResult(stem.score); });
    // Stored without a bound; the distance also scales the tension.
    NodeBuilder("Flower_SetBreakForce", "Set Max Distance",
                "Set the break distance threshold for a tethered flower part")
        .Look(kFlower)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Distance", In, 0.75f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"flower", "break", "distance", "tether", "stretch"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // SelfOr lets an unset Entity mean the graph's own entity, unlike the play,
                     // stop and burst nodes.
                     if (auto* tether = ComponentOf<ECS::TetherComponent>(context, SelfOr(context, in, 0))) {
                         // The id speaks of force, but the number is a distance. Its fallback
                         // repeats the pin default of 0.75, and the two should change together.
                         tether->maxDistance = InputOr(in, 1, 0.75f);
                     }
                 }));
}

} // namespace

void RegisterWeatherWaterParticleNodes(NodeRegistry& registry)
{
    NodeBuilder("Weather_Set", "Set Weather", "Change the weather type with transition time")
        .Look(kWeather)
        .Inputs({MakeExecInputPin(""), MakeIntPin("Type", In, 0), MakeFloatPin("Transition", In, 2.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"weather", "rain", "snow", "fog", "storm", "clear"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // An input of another kind counts as type 0, while a number outside the known
                     // types is refused below.
                     const int32_t type = InputOr<int32_t>(in, 0, 0);
                     Scripting::IWeatherControl* weather = context.Services().weather;
                     // The check comes before the cast, since the cast itself would accept a
                     // number that matches no WeatherType. A refused type leaves the weather as it
                     // was, and the transition time is not used.
                     if (weather != nullptr && IsWeatherType(type)) {
                         weather->SetWeather(static_cast<WeatherType>(type), InputOr(in, 1, 2.0f));
                     }
                 }));
    NodeBuilder("Weather_SetFog", "Set Fog", "Set fog density and range")
        .Look(kWeather)
        .Inputs({MakeExecInputPin(""), MakeFloatPin("Density", In, 0.5f), MakeFloatPin("Start", In, 20.0f),
                 MakeFloatPin("End", In, 100.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"fog", "weather", "atmosphere"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (Scripting::IWeatherControl* weather = context.Services().weather) {
                         // Density alone is limited, so 1.5 is stored as 1; Start and End go on as
                         // given. Each input has its own fallback, equal to its pin default.
                         weather->SetFogDensity(Clamp01(InputOr(in, 0, 0.5f)));
                         weather->SetFogRange(InputOr(in, 1, 20.0f), InputOr(in, 2, 100.0f));
                     }
                 }));

    // Sets the flag and nothing else, so the emitter's other settings stay and a second run in a
    // row changes nothing.
    RegisterEmitterNode(registry, "Particle_Play", "Play Particles", "Start a particle emitter on an entity", {},
                        {"particle", "emitter", "play", "start", "fx"},
                        [](ParticleEmitterComponent& emitter, const Inputs&) { emitter.isPlaying = true; });
    // Clears the same flag that Particle_Play sets; the emitter component stays on the entity and
    // can be started again.
    RegisterEmitterNode(registry, "Particle_Stop", "Stop Particles", "Stop a particle emitter on an entity", {},
                        {"particle", "emitter", "stop", "fx"},
                        [](ParticleEmitterComponent& emitter, const Inputs&) { emitter.isPlaying = false; });
    // Stored without a bound: a count not above 0 switches the periodic bursts off.
    RegisterEmitterNode(
        registry, "Particle_Burst", "Particle Burst", "Emit a burst of particles from an entity's emitter",
        {MakeIntPin("Count", In, 10)}, {"particle", "burst", "emit", "fx"},
        [](ParticleEmitterComponent& emitter, const Inputs& in) { emitter.burstCount = InputOr<int32_t>(in, 1, 10); });
    NodeBuilder("Particle_Preset", "Apply Particle Preset",
                "Apply a named preset (Fire, Smoke, Sparks, etc.) to a particle emitter")
        .Look(kParticle)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeStringPin("Preset", In, "Fire")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"particle", "preset", "fire", "smoke", "sparks", "effect"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Read as a pointer so that an input of another kind can be told from a
                     // string; null leads to the pin's default preset, Fire.
                     const std::string* name = InputAs<std::string>(in, 1);
                     if (auto* emitter = ComponentOf<ParticleEmitterComponent>(context, SelfOr(context, in, 0))) {
                         // A string goes on exactly as typed, even if it names no preset; only an
                         // input that is no string at all becomes Fire.
                         ECS::ApplyParticlePreset(*emitter, name != nullptr ? *name : std::string("Fire"));
                     }
                 }));

    // These nodes live in their own function and share just the registry, so the order of this
    // call among the others carries no data.
    RegisterFlowerNodes(registry);

    RegisterWaterSetter(registry, "Water_SetStyle", "Set Water Style",
                        "Change water rendering style (0=Flat, 1=Animated, 2=VertexWave, 3=Reflective, 4=Refractive)",
                        MakeIntPin("Style", In, 2), {"water", "style", "wave", "flat", "reflective"},
                        [](ECS::Water3DComponent& water, const Inputs& in) {
                            // Falls back to 2, the pin default, when the input is no integer.
                            const int32_t style = InputOr<int32_t>(in, 0, 2);
                            // Both ends are included. A number such as 5 is ignored and the former
                            // style stays, rather than being pulled to the nearest valid one. A
                            // new style needs this bound and the description raised together.
                            if (style >= 0 && style <= 4) {
                                water.style = style;
                            }
                        });
    // The height is stored as given, with no clamp, in contrast to the opacity setter.
    RegisterWaterSetter(
        registry, "Water_SetWaveHeight", "Set Wave Height", "Set the water wave displacement height",
        MakeFloatPin("Height", In, 0.3f), {"water", "wave", "height"},
        [](ECS::Water3DComponent& water, const Inputs& in) { water.waveHeight = InputOr(in, 0, 0.3f); });
    RegisterWaterSetter(registry, "Water_SetWaveSpeed", "Set Wave Speed", "Set the water wave animation speed",
                        MakeFloatPin("Speed", In, 1.0f), {"water", "wave", "speed"},
                        [](ECS::Water3DComponent& water, const Inputs& in) { water.waveSpeed = InputOr(in, 0, 1.0f); });
    NodeBuilder("Water_GetWaveHeight", "Get Wave Height At", "Sample water wave height at world X/Z position")
        .Look(kWater)
        .Flags(kPure)
        .Inputs({MakeFloatPin("X", In, 0.0f), MakeFloatPin("Z", In, 0.0f)})
        .Outputs({MakeFloatPin("Height", Out, 0.0f)})
        .Keywords({"water", "wave", "height", "sample", "query"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // Held as a pointer to const, since a pure node should only sample the surface and not
            // reach the settings that the setters change.
            const Scripting::IWaterControl* water = context.Services().water;
            // X is input 0 and Z input 1, as a height is looked up on the ground plane. Without a
            // water service the answer is 0.0, which a graph can't tell from a flat spot.
            return FloatResult(water != nullptr ? water->WaveHeight(InputOr(in, 0, 0.0f), InputOr(in, 1, 0.0f)) : 0.0f);
        });
    // Clamped before it is stored, so 1.3 becomes 1 and a negative value becomes 0.
    RegisterWaterSetter(
        registry, "Water_SetOpacity", "Set Water Opacity", "Set water surface opacity (0-1)",
        MakeFloatPin("Opacity", In, 0.7f), {"water", "opacity", "transparent"},
        [](ECS::Water3DComponent& water, const Inputs& in) { water.opacity = Clamp01(InputOr(in, 0, 0.7f)); });
    RegisterWaterSetter(registry, "Water_SetColor", "Set Water Color", "Set the shallow water color (RGB)",
                        MakeVector3Pin("Color", In, {0.1f, 0.4f, 0.5f}), {"water", "color", "tint"},
                        [](ECS::Water3DComponent& water, const Inputs& in) {
                            // Writes the shallow colour alone and leaves the rest of the settings
                            // as they are. Components are not clamped, and the fallback repeats
                            // the pin default, so both must be edited together.
                            water.shallowColor = InputOr(in, 0, Math::Vector3{0.1f, 0.4f, 0.5f});
                        });
}

} // namespace Orvek::VisualScript
