/*
 * Checks the easing curves and the tween system that moves component values over time. Most cases
 * put one tween on one entity, step TweenSystem::Update by chosen amounts and compare the
 * transform or material with values worked out by hand. The tweens run from 0 to 10 on x with
 * linear easing unless a test changes that, so x reads as ten times the progress. The last test
 * adds scripts and checks when completion methods are called, which needs the script host to know
 * the world.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/World.h"
#include "Gameplay/Easing.h"
#include "Gameplay/TweenSystem.h"
#include "Scripting/ScriptTestFixture.h"
#include "Support/NonFinite.h"

namespace Orvek::Gameplay {
namespace {

using ECS::TweenEntry;
using ECS::TweenMode;
using ECS::TweenProperty;

using Scripting::Testing::TraceLog;

using Orvek::Testing::kNaN;

// Samples the curves at both ends and in the middle, then tries easing numbers and times outside
// the valid range.
TEST(EasingTest, CurvesStartAtZeroPassTheirMiddleAndEndAtOne)
{
    // After row 0 the rows come in threes: a curve, its mirror image and a symmetric one. The
    // first two halves add up to 1, as in 0.25 and 0.75 or -0.0876975 and 1.0876975, and the third
    // is 0.5. A new curve family should keep that pattern.
    struct Row {
        uint8_t easing;
        float half;
    };
    // f(0.5) of each curve; every curve gives 0 at t = 0 and 1 at t = 1.
    const std::vector<Row> rows = {
        {0, 0.5f},        {1, 0.25f},        {2, 0.75f},       {3, 0.5f},       {4, 0.125f},
        {5, 0.875f},      {6, 0.5f},         {7, 0.0625f},     {8, 0.9375f},    {9, 0.5f},
        {10, 0.2928932f}, {11, 0.7071068f},  {12, 0.5f},       {13, 0.03125f},  {14, 0.96875f},
        {15, 0.5f},       {16, -0.0876975f}, {17, 1.0876975f}, {18, 0.5f},      {19, -0.015625f},
        {20, 1.015625f},  {21, 0.5f},        {22, 0.234375f},  {23, 0.765625f}, {24, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.easing));
        EXPECT_NEAR(Ease(0.0f, row.easing), 0.0f, 1e-3f);
        EXPECT_NEAR(Ease(0.5f, row.easing), row.half, 1e-4f);
        EXPECT_NEAR(Ease(1.0f, row.easing), 1.0f, 1e-3f);
    }
    EXPECT_FLOAT_EQ(Ease(0.3f, 25), 0.3f) << "past the table: linear";
    EXPECT_FLOAT_EQ(Ease(0.3f, 200), 0.3f);
    // Without the clamp, a curve such as t squared, which also gives 0.25 at one half, would
    // return 4 here.
    EXPECT_FLOAT_EQ(Ease(2.0f, 1), 1.0f) << "t is clamped";
    EXPECT_LT(Ease(0.1f, 16), 0.0f) << "in-back dips below 0 early";
}

// A world with one entity that has a transform, a material and a single tween. The member order
// matters: entity is created from world in its initialiser, so world has to be declared first.
struct TweenFixture {
    ECS::World world;
    ECS::Entity entity = world.CreateEntity();
    TweenSystem system;

    // Overrides three fields of the tween it is given: playing, linear and starting from
    // startValue. A test that needs other settings must change the stored component afterwards.
    TweenFixture(TweenEntry tween)
    {
        world.AddComponent(entity, ECS::TransformComponent{});
        world.AddComponent(entity, ECS::MaterialComponent{});
        ECS::TweenComponent component;
        tween.isPlaying = true;
        tween.easing = ECS::EasingType::EASE_LINEAR;
        tween.useCurrentAsStart = false;
        component.tweens.push_back(tween);
        world.AddComponent(entity, component);
    }
    // Looks the component up on each call and returns a reference into it, so results always
    // reflect the latest update.
    const TweenEntry& Tween() { return world.GetComponent<ECS::TweenComponent>(entity)->tweens[0]; }
    float X() { return world.GetComponent<ECS::TransformComponent>(entity)->position.x; }
};

// Leaves isPlaying alone; the caller or TweenFixture has to start the tween.
TweenEntry Tween(TweenMode mode, float duration, float delay, TweenProperty property = TweenProperty::Position)
{
    TweenEntry tween;
    tween.mode = mode;
    tween.duration = duration;
    tween.delay = delay;
    tween.property = property;
    tween.startValue = {0.0f, 0.0f, 0.0f};
    tween.endValue = {10.0f, 0.0f, 0.0f};
    return tween;
}

// Each row is a tween, the time steps fed to it and the x expected after each step. The two lists
// must be equally long, since one index walks both.
TEST(TweenSystemTest, ModesDelaysAndDurationsMoveTheValueAsTheySay)
{
    struct Row {
        const char* name;
        TweenEntry tween;
        std::vector<float> steps;
        std::vector<float> xs; ///< the position after each step
        bool finished;
    };
    // In the delay row the total time runs 1.0, 1.9, 2.5; with 2.0 of delay that leaves 0.5 of the
    // tween, hence x = 5. In the loop row 1.5 covers the delay and half the run, 0.5 reaches the
    // end at 10, and the next 0.5 gives 5 again, where a repeated delay would have held the value
    // back. Ping-pong needs two durations to return to 0.
    const std::vector<Row> rows = {
        {"once", Tween(TweenMode::Once, 1.0f, 0.0f), {0.5f, 0.6f}, {5.0f, 10.0f}, true},
        {"delay holds, then runs", Tween(TweenMode::Once, 1.0f, 2.0f), {1.0f, 0.9f, 0.6f}, {0.0f, 0.0f, 5.0f}, false},
        {"loop restarts without the delay",
         Tween(TweenMode::Loop, 1.0f, 1.0f),
         {1.5f, 0.5f, 0.5f},
         {5.0f, 10.0f, 5.0f},
         false},
        {"ping-pong comes back",
         Tween(TweenMode::PingPong, 1.0f, 0.0f),
         {0.5f, 0.5f, 0.5f, 0.5f},
         {5.0f, 10.0f, 5.0f, 0.0f},
         false},
        {"duration 0 completes at once", Tween(TweenMode::Once, 0.0f, 0.0f), {0.01f}, {10.0f}, true},
        {"NaN duration completes at once", Tween(TweenMode::Once, kNaN, 0.0f), {0.01f}, {10.0f}, true},
        {"NaN delay counts as none", Tween(TweenMode::Once, 1.0f, kNaN), {0.5f}, {5.0f}, false},
        {"property past the table writes nothing",
         Tween(TweenMode::Once, 1.0f, 0.0f, static_cast<TweenProperty>(7)),
         {0.5f},
         {0.0f},
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh world for each row, so no elapsed time carries over.
        TweenFixture f(row.tween);
        for (size_t i = 0; i < row.steps.size(); ++i) {
            f.system.Update(f.world, row.steps[i]);
            EXPECT_NEAR(f.X(), row.xs[i], 1e-4f) << "after step " << i;
        }
        // Just the Once tweens that used up their duration count as finished; Loop and PingPong
        // stay unfinished after passing their end.
        EXPECT_EQ(f.Tween().isFinished, row.finished);
    }
}

// At 0.75 of the way to 2.0 the tween itself holds 1.5, while the material receives 1.0: the clamp
// applies to what is written, not to the tween's own value.
TEST(TweenSystemTest, OpacityClampsAndRotationTakesEulerAngles)
{
    TweenEntry opacity = Tween(TweenMode::Once, 1.0f, 0.0f, TweenProperty::Opacity);
    opacity.endValue = {2.0f, 0.0f, 0.0f};
    TweenFixture f(opacity);
    f.system.Update(f.world, 0.75f);
    const auto* material = f.world.GetComponent<ECS::MaterialComponent>(f.entity);
    EXPECT_FLOAT_EQ(material->opacity, 1.0f);
    EXPECT_FLOAT_EQ(f.Tween().currentValue.x, 1.5f);
    EXPECT_TRUE(material->valuesChanged) << "the GPU material records must be rebuilt";

    TweenEntry turn = Tween(TweenMode::Once, 1.0f, 0.0f, TweenProperty::Rotation);
    // Half a turn about z, so halfway through the angle is a quarter turn. A quaternion stores the
    // sine and cosine of half its angle, which makes the expected z and w the sine and cosine of
    // pi / 4.
    turn.endValue = {0.0f, 0.0f, 3.14159265f};
    TweenFixture g(turn);
    g.system.Update(g.world, 0.5f);
    const Math::Quaternion q = g.world.GetComponent<ECS::TransformComponent>(g.entity)->rotation;
    EXPECT_NEAR(q.z, std::sin(3.14159265f / 4.0f), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(3.14159265f / 4.0f), 1e-5f);
}

// The fixture's constructor has already started the tween and fixed its start value, so the test
// undoes both on the stored component before asking for auto-play.
TEST(TweenSystemTest, AutoPlayTakesTheCurrentValueAsItsStart)
{
    TweenEntry tween = Tween(TweenMode::Once, 1.0f, 0.0f);
    TweenFixture f(tween);
    auto* component = f.world.GetComponent<ECS::TweenComponent>(f.entity);
    component->tweens[0].isPlaying = false;
    component->tweens[0].useCurrentAsStart = true;
    component->autoPlay = true;
    // Has to happen before StartAutoPlayTweens, which reads the position as the start value.
    // Halfway from 4 to 10 is then 7.
    f.world.GetComponent<ECS::TransformComponent>(f.entity)->position.x = 4.0f;
    f.system.StartAutoPlayTweens(f.world);
    EXPECT_TRUE(f.Tween().isPlaying);
    EXPECT_FLOAT_EQ(f.Tween().startValue.x, 4.0f);
    f.system.Update(f.world, 0.5f);
    EXPECT_NEAR(f.X(), 7.0f, 1e-5f);
}

class TweenCompletionTest : public Scripting::Testing::ScriptFixture {};

// The door is updated before the lift, yet its method reports the lift at 10, its end position.
// That can only be so if completion methods wait until the tweens of the whole frame have been
// written.
TEST_F(TweenCompletionTest, CompletionMethodsRunAfterEveryTweenOfTheFrameOnInstancesThatHaveThem)
{
    ECS::World world;
    // The script's Entity_GetPosition works on this world. The pointer is taken back at the end of
    // the test because the host belongs to the fixture and outlives the local world.
    host.Services().world = &world;
    const ECS::Entity door = world.CreateEntity();
    const ECS::Entity lift = world.CreateEntity(); // walked after the door
    // The lift's entity number is spliced into the source, so the entities must be created before
    // the script is written.
    Write("scripts/Door.as", "class Door { void Opened() { Trace(\"opened, lift at \" + Entity_GetPosition(" +
                                 std::to_string(lift) +
                                 ").x); } }\nclass Plain { void Other() { Trace(\"other\"); } }");
    ASSERT_TRUE(host.CompileScript("scripts/Door.as")) << host.GetLastError();

    ECS::ScriptComponent scripts;
    // Three instances for three cases: one class lacks the Opened method, one has it and is
    // called, and one has it but is marked as not started below. One trace line is therefore the
    // correct total.
    for (const char* className : {"Plain", "Door", "Door"}) {
        ECS::ScriptInstance instance;
        instance.className = className;
        instance.object = ECS::ScriptObjectRef::Adopt(host.CreateInstance("scripts_Door", className));
        instance.initialized = true;
        scripts.scripts.push_back(std::move(instance));
    }
    scripts.scripts[2].initialized = false; // not started: skipped
    world.AddComponent(door, scripts);
    for (const ECS::Entity entity : {door, lift}) {
        world.AddComponent(entity, ECS::TransformComponent{});
        TweenEntry tween = Tween(TweenMode::Once, 0.5f, 0.0f);
        tween.isPlaying = true;
        tween.useCurrentAsStart = false;
        tween.easing = ECS::EasingType::EASE_LINEAR;
        tween.onCompleteCallback = entity == door ? "Opened" : "";
        ECS::TweenComponent tweens;
        tweens.tweens.push_back(tween);
        world.AddComponent(entity, tweens);
    }
    TweenSystem system;
    system.SetScriptEngine(&host);
    system.Update(world, 0.25f);
    EXPECT_TRUE(TraceLog().empty());
    // Brings the elapsed time to 0.5, the full duration, so both tweens finish in this same
    // update.
    system.Update(world, 0.25f);
    EXPECT_EQ(TraceLog(), (std::vector<std::string>{"opened, lift at 10"}));
    system.Update(world, 0.25f);
    EXPECT_EQ(TraceLog().size(), 1u) << "a finished tween calls once";
    world.GetComponent<ECS::ScriptComponent>(door)->scripts.clear();
    host.Services().world = nullptr;
}

} // namespace
} // namespace Orvek::Gameplay
