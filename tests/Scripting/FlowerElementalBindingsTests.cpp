/*
 * Runs small scripts through the script host and compares the text they trace with the state of a
 * real World and a real ElementalSimulation. Each test drives the bindings from two sides: an
 * entity without components, on which setters must do nothing and readers must give zero or false,
 * and an entity carrying the components, on which values must arrive. The fixture binds the World
 * for the whole test, while the simulation store stays unbound until one test supplies it.
 * Expected lists match the reader lists by position, so the two must be edited together.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ECS/Components/EnvironmentComponents.h"
#include "ECS/Components/InteractionComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsElemental.h"
#include "Simulation/ElementalSimulation.h"

namespace Orvek::Scripting::Testing {
namespace {

// Holds two entities for the two sides of each binding: bare gets no component at all, and full
// gets one of each type the tests touch, left at its defaults.
class FlowerElementalBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // The host keeps a plain pointer to a member of this fixture, so the World must be unbound
        // again before the fixture is destroyed. The elemental service is left alone here, which
        // lets a test start without it.
        host.Services().world = &world;
        bare = world.CreateEntity();
        full = world.CreateEntity();
        world.AddComponent(full, ECS::TetherComponent{});
        world.AddComponent(full, ECS::GrabbableComponent{});
        world.AddComponent(full, ECS::FlowerStemComponent{});
        world.AddComponent(full, ECS::JellyMeshComponent{});
        world.AddComponent(full, ECS::ElementalEmitterComponent{});
        world.AddComponent(full, ECS::ElementalSurfaceComponent{});
        world.AddComponent(full, ECS::ElementalVolumeComponent{});
    }
    void TearDown() override
    {
        // The services are cleared before the base teardown runs, so nothing in it can reach the
        // World or the store through the host.
        host.Services().elemental = nullptr;
        host.Services().world = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs one expression per row (with E standing for the entity id) and returns what each gave.
    std::vector<std::string> Evaluate(ECS::Entity entity, const std::vector<std::string>& expressions)
    {
        // The id is written into the script as a uint64 literal, so expressions can say E and stay
        // the same for both entities.
        std::string body = "uint64 E = " + std::to_string(entity) + ";\n";
        for (const std::string& expression : expressions) {
            // Joining to an empty string turns a bool or a number into text. The join binds
            // tighter than a comparison, so an expression with > or && must bring its own
            // parentheses.
            body += "Trace(\"\" + " + expression + ");\n";
        }
        return RunSnippet(body);
    }
    std::string One(ECS::Entity entity, const std::string& expression) { return Evaluate(entity, {expression}).at(0); }

    ECS::World world;
    ECS::Entity bare = ECS::kNullEntity;
    ECS::Entity full = ECS::kNullEntity;
};

// The order is part of the contract: the ninth reader, Flower_GetPartsRemoved, is checked against
// the ninth expected string. Adding a reader means adding a value at the same place in both
// expected lists.
const std::vector<std::string> kFlowerReaders = {
    "Flower_GetTension(E)",      "Flower_IsBroken(E)",      "Flower_JustBroke(E)",     "Flower_GetMaxDistance(E)",
    "Flower_IsGrabbed(E)",       "Flower_GetGrabRadius(E)", "Flower_GetGrabSpring(E)", "Flower_GetScore(E)",
    "Flower_GetPartsRemoved(E)", "Flower_IsEvaluated(E)",   "Flower_HasTether(E)",     "Flower_HasGrabbable(E)",
    "Flower_HasStem(E)",         "Flower_HasJelly(E)",
};

TEST_F(FlowerElementalBindingsTest, FlowerFunctionsReadTheComponentsOrGiveZero)
{
    const std::string setAll = "Flower_SetMaxDistance(E, 3); Flower_SetGrabRadius(E, 2); Flower_SetGrabSpring(E, 9);"
                               "Flower_SetSpringK(E, 5); Flower_SetDamping(E, 6); Flower_SetSapColor(E, 1, 2, 3);"
                               "Flower_SetLiquidIntensity(E, 4); Flower_SetGroundLevel(E, -2);"
                               "Flower_SetJellyStiffness(E, 7); Flower_SetJellyDamping(E, 8);";
    // The setters run before the readers, so the false answers from the Has functions also show
    // that setting a value does not add the missing component.
    RunSnippet("uint64 E = " + std::to_string(bare) + ";" + setAll);
    EXPECT_EQ(Evaluate(bare, kFlowerReaders),
              (std::vector<std::string>{"0", "false", "false", "0", "false", "0", "0", "0", "0", "false", "false",
                                        "false", "false", "false"}));

    // Three fields are moved off their defaults so that their readers can be told apart from a
    // zero path: 0.5 comes back as tension, the flag as JustBroke while IsBroken stays false, and
    // 3 as parts removed. The other expected values, such as 1.2 and 40, are component defaults.
    world.GetComponent<ECS::TetherComponent>(full)->stretchRatio = 0.5f;
    world.GetComponent<ECS::TetherComponent>(full)->breakReported = true;
    world.GetComponent<ECS::FlowerStemComponent>(full)->pluckedCount = 3;
    EXPECT_EQ(Evaluate(full, kFlowerReaders),
              (std::vector<std::string>{"0.5", "false", "true", "1.2", "false", "0.5", "40", "0", "3", "false", "true",
                                        "true", "true", "true"}));
    // Stored as given, a negative limit too; the flower system copes with it.
    RunSnippet("uint64 E = " + std::to_string(full) + ";" + setAll + "Flower_SetMaxDistance(E, -1);");
    // The script first sets 3 and then -1, so -1 here means that the last write won and was not
    // clamped.
    EXPECT_EQ(world.GetComponent<ECS::TetherComponent>(full)->maxDistance, -1.0f);
    EXPECT_EQ(world.GetComponent<ECS::TetherComponent>(full)->autoSpringK, 5.0f);
    EXPECT_EQ(world.GetComponent<ECS::TetherComponent>(full)->autoDamping, 6.0f);
    EXPECT_EQ(world.GetComponent<ECS::GrabbableComponent>(full)->grabRadius, 2.0f);
    EXPECT_EQ(world.GetComponent<ECS::GrabbableComponent>(full)->grabSpring, 9.0f);
    const auto& stem = *world.GetComponent<ECS::FlowerStemComponent>(full);
    EXPECT_EQ(stem.sapColor, (Math::Vector3{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(stem.liquidIntensity, 4.0f);
    EXPECT_EQ(stem.groundLevel, -2.0f);
    EXPECT_EQ(world.GetComponent<ECS::JellyMeshComponent>(full)->springStiffness, 7.0f);
    EXPECT_EQ(world.GetComponent<ECS::JellyMeshComponent>(full)->damping, 8.0f);
}

// The first five rows change the store and the later ones read what they left, so the order
// matters. A second run against the same store would return other indices and counts.
const std::vector<std::string> kStoreReaders = {
    "Elemental_SpawnFire(0, 0, 0, 1, 2)",
    "Elemental_SpawnWater(0, 0, 0, 0, 0, 0, 1)",
    "Elemental_SpawnEarth(0, 0, 0, 0, 0, 0, 1)",
    "Elemental_SpawnSnow(0, 0, 0, 0.1)",
    "Elemental_SpawnSteam(0, 0, 0, 1)",
    // All five on one point: weights 1, 1, 0.8, 0.6 and 1; fire from the fire and half the steam, moisture from
    // the water, 0.4 of the snow and half the steam.
    "(Elemental_GetFireIntensityAt(0, 0, 0, 3) > 1.5f / 4.4f - 1e-5f && "
    "Elemental_GetFireIntensityAt(0, 0, 0, 3) < 1.5f / 4.4f + 1e-5f)",
    "(Elemental_GetMoistureAt(0, 0, 0, 3) > 1.74f / 4.4f - 1e-5f && Elemental_GetMoistureAt(0, 0, 0, 3) < "
    "1.74f / 4.4f + 1e-5f)",
    "Elemental_GetActiveCount()",
    "Elemental_GetFireCount()",
    "Elemental_GetWaterCount()",
};

TEST_F(FlowerElementalBindingsTest, WithoutAStoreTheSimulationFunctionsGiveZeroAndWithOneTheyReachIt)
{
    RunSnippet("Elemental_SpawnRainBurst(0, 0, 0, 1, 4); Elemental_SpawnDebrisBurst(0, 0, 0, 0, 0, 0, 4);");
    EXPECT_EQ(Evaluate(bare, kStoreReaders),
              (std::vector<std::string>{"0", "0", "0", "0", "0", "false", "false", "0", "0", "0"}));

    auto store = std::make_unique<Simulation::ElementalSimulation>();
    // The test keeps ownership through the unique_ptr and the host only borrows the address. In
    // the next run the spawns return indices 0 to 4, which is how a real first index of 0 is told
    // from the 0 given without a store.
    host.Services().elemental = store.get();
    EXPECT_EQ(Evaluate(bare, kStoreReaders),
              (std::vector<std::string>{"0", "1", "2", "3", "4", "true", "true", "5", "1", "1"}));
    RunSnippet("Elemental_SpawnRainBurst(0, 0, 0, 1, 0); Elemental_SpawnRainBurst(0, 0, 0, 1, -2);"
               "Elemental_SpawnDebrisBurst(0, 0, 0, 0, 0, 0, 0); Elemental_SpawnDebrisBurst(0, 0, 0, 0, 0, 0, -2);");
    EXPECT_EQ(store->count, 5u) << "counts of 0 or less make no call";
    RunSnippet("Elemental_SpawnRainBurst(0, 0, 0, 1, 4); Elemental_SpawnDebrisBurst(0, 0, 0, 0, 1, 0, 3);");
    // The five earlier elements plus 4 rain drops and 3 pieces of debris make 12. Of these, the
    // first water element and the 4 drops make the 5 counted as water.
    EXPECT_EQ(One(bare, "Elemental_GetActiveCount()"), "12");
    EXPECT_EQ(One(bare, "Elemental_GetWaterCount()"), "5");
    // Asking for far more than fits fills the store to its 8192 places and drops the rest. A spawn
    // into the full store then returns 8192, one past the last valid index of 8191.
    RunSnippet("Elemental_SpawnDebrisBurst(0, 0, 0, 0, 0, 0, 100000);");
    EXPECT_EQ(One(bare, "Elemental_GetActiveCount()"), "8192");
    EXPECT_EQ(One(bare, "Elemental_SpawnSnow(0, 0, 0, 1)"), "8192");
}

TEST_F(FlowerElementalBindingsTest, ComponentFunctionsClampAsTheyStore)
{
    struct Row {
        const char* call;
        const char* read;
        const char* expected;
    };
    // Rows share one entity and run in order, so each expected value must differ from what the
    // previous row left or it would prove nothing. Flammability goes 1.5 to 1, then -0.2 to 0,
    // then 0.25 unchanged, covering both limits and the range between.
    const Row rows[] = {
        {"Elemental_SetEmitterRate(E, -3)", "Elemental_GetEmitterRate(E)", "0"},
        {"Elemental_SetEmitterRate(E, 25)", "Elemental_GetEmitterRate(E)", "25"},
        {"Elemental_SetFlammability(E, 1.5)", "Elemental_GetFlammability(E)", "1"},
        {"Elemental_SetFlammability(E, -0.2)", "Elemental_GetFlammability(E)", "0"},
        {"Elemental_SetFlammability(E, 0.25)", "Elemental_GetFlammability(E)", "0.25"},
        {"Elemental_SetEmitterActive(E, false)", "Elemental_IsEmitterActive(E)", "false"},
        {"Elemental_SetEmitterActive(E, true)", "Elemental_IsEmitterActive(E)", "true"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        RunSnippet("uint64 E = " + std::to_string(full) + ";" + row.call + ";");
        EXPECT_EQ(One(full, row.read), row.expected);
    }
    // These references look straight into the World's storage, so they show what later scripts
    // write without a new lookup. No component may be added while they are in use, since that
    // could move the storage.
    const auto& emitter = *world.GetComponent<ECS::ElementalEmitterComponent>(full);
    const auto& volume = *world.GetComponent<ECS::ElementalVolumeComponent>(full);
    RunSnippet("uint64 E = " + std::to_string(full) +
               "; Elemental_SetEmitterIntensity(E, 12); Elemental_SetEmitterElement(E, 2, 2, 0, 0);"
               "Elemental_SetVolumeTempBias(E, -40); Elemental_SetVolumeKill(E, true);");
    // Intensity is held between 0 and 10: 12 is stored as 10, and -1 further down as 0. The
    // temperature bias has no such lower limit at zero, so -40 is kept.
    EXPECT_EQ(emitter.intensity, 10.0f);
    EXPECT_EQ(emitter.element, (Math::Vector4{2.0f, 2.0f, 0.0f, 0.0f}));
    EXPECT_EQ(volume.temperatureBias, -40.0f);
    EXPECT_TRUE(volume.killOnContact);
    RunSnippet("uint64 E = " + std::to_string(full) + "; Elemental_SetEmitterIntensity(E, -1);");
    EXPECT_EQ(emitter.intensity, 0.0f);

    // Wetness is written directly on the component, and its odd value shows that each surface
    // reader picks its own field: only the wetness row may give 0.75.
    world.GetComponent<ECS::ElementalSurfaceComponent>(full)->wetness = 0.75f;
    EXPECT_EQ(Evaluate(full, {"Elemental_HasEmitter(E)", "Elemental_HasSurface(E)", "Elemental_HasVolume(E)",
                              "Elemental_GetSurfaceChar(E)", "Elemental_GetSurfaceWetness(E)",
                              "Elemental_GetSurfaceSnow(E)", "Elemental_GetSurfaceFrost(E)"}),
              (std::vector<std::string>{"true", "true", "true", "0", "0.75", "0", "0"}));
    // Flammability is set to 1 on an entity without a surface, so reading 0 afterwards shows that
    // the value was dropped, not stored elsewhere.
    RunSnippet("uint64 E = " + std::to_string(bare) +
               "; Elemental_SetEmitterRate(E, 5); Elemental_SetFlammability(E, 1); Elemental_SetVolumeKill(E, true);");
    EXPECT_EQ(Evaluate(bare, {"Elemental_HasEmitter(E)", "Elemental_GetEmitterRate(E)", "Elemental_IsEmitterActive(E)",
                              "Elemental_GetFlammability(E)", "Elemental_HasVolume(E)"}),
              (std::vector<std::string>{"false", "0", "false", "0", "false"}));
}

} // namespace
} // namespace Orvek::Scripting::Testing
