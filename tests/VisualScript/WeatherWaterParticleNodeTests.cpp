/*
 * Runs nodes by type id through RunNode and EvaluateNode, then reads the state they leave behind.
 * Weather and water nodes reach their target through the fixture's services, which a test must
 * fill in first; particle nodes reach theirs through the world and self of an ExecutionContext.
 * Many cases pass a wrong alternative or an out-of-range number, to pin down which inputs are
 * refused, clamped, replaced by a fallback or stored as they are.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/ParticleComponents.h"
#include "ECS/Components/WaterComponents.h"
#include "ECS/World.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "ScriptServicesNodeTest.h"
#include "Scripting/ScriptServices.h"
#include "Simulation/Water3DSurface.h"
#include "Simulation/WeatherSystem.h"

// The weather, water and particle nodes on the real weather, a real water surface and emitters in a World.
namespace {

using namespace Orvek;
using Testing::EvaluateNode;
using Testing::RunNode;
using VisualScript::ExecutionContext;
using VisualScript::Value;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;
using Testing::Vec;
// std::get throws when the value holds another alternative, so a node that answers with the wrong
// type fails its test.
float AsFloat(const Value& v) { return std::get<float>(v); }

// GoogleTest builds a new fixture for each test, so weather and water start fresh every time.
class WorldSimulationNodeTest : public Testing::ScriptServicesNodeTest {
protected:
    Simulation::WeatherSystem weather;
    Simulation::Water3DSurface water;
};

TEST_F(WorldSimulationNodeTest, WithoutTheirServicesTheNodesChangeNothingAndFlowOn)
{
    for (const char* typeId : {"Weather_Set", "Weather_SetFog", "Water_SetStyle", "Water_SetWaveHeight",
                               "Water_SetWaveSpeed", "Water_SetOpacity", "Water_SetColor", "Particle_Play",
                               "Particle_Stop", "Particle_Burst", "Particle_Preset"}) {
        EXPECT_EQ(RunNode(typeId, {}).next, 0) << typeId;
    }
    EXPECT_EQ(AsFloat(EvaluateNode("Water_GetWaveHeight", {Float(1.0f), Float(2.0f)})), 0.0f);
}

TEST_F(WorldSimulationNodeTest, WeatherKindsOutsideTheTableAndWrongAlternativesAreRefused)
{
    services.weather = &weather;
    struct Row {
        std::vector<Value> inputs;
        WeatherType target;
        float duration;
    };
    // The rows share one weather, so their order matters. The first three ask for 1.0 second yet
    // expect 2.0: a refused kind, or the kind already in force, leaves the duration alone too.
    // Storm and Snow come last because they move the target away from Clear.
    const std::vector<Row> rows = {
        {{Int(7), Float(1.0f)}, WeatherType::Clear, 2.0f},
        {{Int(-1), Float(1.0f)}, WeatherType::Clear, 2.0f},
        // A Float for the Int: the fallback 0, the kind in force.
        {{Float(4.0f), Float(1.0f)}, WeatherType::Clear, 2.0f},
        {{Int(6), Int(1)}, WeatherType::Storm, 2.0f}, // an Int for the Float: the default transition
        {{Int(4), Float(0.0f)}, WeatherType::Snow, 0.0f},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(RunNode("Weather_Set", row.inputs).next, 0);
        EXPECT_EQ(weather.GetTargetWeather(), row.target);
        EXPECT_EQ(weather.GetTransitionDuration(), row.duration);
    }
    // Called after the nodes have run, so the Snow target has to survive it for the update to
    // switch.
    weather.Initialize(10);
    weather.Update(0.016f, {});
    EXPECT_EQ(weather.GetCurrentWeather(), WeatherType::Snow); // a zero transition switches at the next update
}

TEST_F(WorldSimulationNodeTest, FogDensityIsClampedAndTheRangeKeptAsGiven)
{
    services.weather = &weather;
    // The start lies beyond the end here, 80 against 30, and the two are neither swapped nor
    // clamped.
    RunNode("Weather_SetFog", {Float(1.7f), Float(80.0f), Float(30.0f)});
    EXPECT_EQ(weather.GetFogDensity(), 1.0f);
    EXPECT_EQ(weather.GetFogStart(), 80.0f);
    EXPECT_EQ(weather.GetFogEnd(), 30.0f);
    // The start falls back to 20, not to the 80 set by the call before.
    RunNode("Weather_SetFog", {Float(-0.2f), Int(5), Float(60.0f)});
    EXPECT_EQ(weather.GetFogDensity(), 0.0f);
    EXPECT_EQ(weather.GetFogStart(), 20.0f); // an Int takes the fallback
}

TEST_F(WorldSimulationNodeTest, EmittersAreNamedDirectlyAndPresetsRestartThem)
{
    ECS::World world;
    const ECS::Entity self = world.CreateEntity();
    // Values picked so that a later restart shows: it turns loop on and the alive count to 0,
    // while the rate of 33 tells whether a preset was applied.
    ECS::ParticleEmitterComponent emitter;
    emitter.emissionRate = 33.0f;
    emitter.loop = false;
    emitter.aliveCount = 5;
    world.AddComponent(self, emitter);
    ExecutionContext context;
    context.world = &world;
    context.self = self;
    // The nodes change the component in the world, and the checks below follow it through this
    // pointer; it is taken after the last AddComponent.
    auto* live = world.GetComponent<ECS::ParticleEmitterComponent>(self);

    EXPECT_EQ(RunNode("Particle_Play", {Id(0)}, context).next, 0);
    EXPECT_FALSE(live->isPlaying) << "entity 0 names no emitter, not the graph's own";
    RunNode("Particle_Play", {Id(self)}, context);
    EXPECT_TRUE(live->isPlaying);
    // Play leaves the living particles alone, unlike the preset node, which clears them.
    EXPECT_EQ(live->aliveCount, 5u);
    RunNode("Particle_Stop", {Id(self)}, context);
    EXPECT_FALSE(live->isPlaying);
    // A negative count is stored unchanged.
    RunNode("Particle_Burst", {Id(self), Int(-3)}, context);
    EXPECT_EQ(live->burstCount, -3);

    // Unconnected, the preset node acts on the graph's own emitter; "fire" is no preset name: only a restart.
    RunNode("Particle_Preset", {Id(0), Text("fire")}, context);
    EXPECT_TRUE(live->isPlaying);
    EXPECT_TRUE(live->loop);
    EXPECT_EQ(live->aliveCount, 0u);
    EXPECT_EQ(live->emissionRate, 33.0f);
    RunNode("Particle_Preset", {Id(self), Int(3)}, context); // not a String: "Fire"
    EXPECT_EQ(live->emissionRate, 60.0f);
    RunNode("Particle_Preset", {Id(self), Text("Explosion")}, context);
    EXPECT_FALSE(live->loop);
    EXPECT_EQ(live->burstCount, 80);
}

TEST_F(WorldSimulationNodeTest, WaterSettersWriteTheSharedSurfaceUntilTheNextCopy)
{
    services.water = &water;
    // Style 5 is not taken and the surface reads 2, while 4, just below it, is stored.
    RunNode("Water_SetStyle", {Int(5)});
    EXPECT_EQ(water.Settings().style, 2);
    RunNode("Water_SetStyle", {Int(4)});
    EXPECT_EQ(water.Settings().style, 4);
    RunNode("Water_SetOpacity", {Float(2.0f)});
    EXPECT_EQ(water.Settings().opacity, 1.0f);
    RunNode("Water_SetColor", {Vec(1.0f, 0.0f, 0.5f)});
    EXPECT_EQ(water.Settings().shallowColor.x, 1.0f);
    // Unlike the opacity, which 2.0 brings to 1.0, the speed is not clamped and may be negative.
    RunNode("Water_SetWaveSpeed", {Float(-2.0f)});
    EXPECT_EQ(water.Settings().waveSpeed, -2.0f);
    RunNode("Water_SetWaveHeight", {Float(1.5f)});
    water.AdvanceTime(1.0f);
    const float height = AsFloat(EvaluateNode("Water_GetWaveHeight", {Float(3.0f), Float(-1.0f)}));
    // The node must give the surface's own answer for the same point. The check against 0 matters
    // because 0 is also what the node returns without a water service.
    EXPECT_EQ(height, water.WaveHeight(3.0f, -1.0f));
    EXPECT_NE(height, 0.0f);

    // The next frame's copy of a built water entity's settings replaces what the nodes wrote.
    water.SetParams(ECS::Water3DComponent{});
    // The default component brings back 0.3 in place of 1.5, and style 2 in place of 4.
    EXPECT_EQ(water.Settings().waveHeight, 0.3f);
    EXPECT_EQ(water.Settings().style, 2);
}

} // namespace
