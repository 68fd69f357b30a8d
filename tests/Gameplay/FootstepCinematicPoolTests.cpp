/*
 * Drives three frame-based gameplay systems through small worlds built inside the tests: footstep
 * sounds, waypoint camera paths and entity pools. State such as timers, path progress and active
 * flags lives in components; the tests call Update with chosen time steps and then read the
 * components, the camera or a recording callback. Footsteps and cameras are enabled before use, a
 * path moves only after Play, and a pool hands out entities only once registered. The time steps
 * are picked to land just before or just after a threshold, so changing one usually changes what a
 * test proves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/ControllerComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/LevelObjectComponents.h"
#include "ECS/World.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Gameplay/FootstepSystem.h"
#include "Gameplay/PoolSystem.h"
#include "Renderer/RenderCamera.h"

namespace Orvek::Gameplay {
namespace {

using ECS::Entity;
using Math::Vector3;

// A local copy of the generator runs in step with the system, so an extra or missing draw inside
// NextRandom breaks the match from that point on.
TEST(FootstepTest, TheXorshiftDrawsAreFixed)
{
    // x = 0xDF040663 shifted 13, 17, 5; the top bit cleared and scaled by 2^-31.
    FootstepSystem footsteps;
    uint32_t x = 0xDF040663u;
    for (int i = 0; i < 4; ++i) {
        // The order of the three shifts is part of the sequence. The mask below applies only to
        // the value compared; x itself keeps its top bit for the next round.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        EXPECT_FLOAT_EQ(footsteps.NextRandom(), static_cast<float>(x & 0x7FFFFFFFu) / 2147483648.0f);
    }
    // A second system repeats the sequence from its beginning, which shows that the four draws
    // above changed only their own instance and no shared state.
    FootstepSystem fresh;
    EXPECT_NEAR(fresh.NextRandom(), 0.302779f, 1e-5f); // the first draw of every run
}

// Scene shared by the footstep checks: one walker on stone and a callback that records clip names.
// The callback captures this, so the object must stay where it was constructed for as long as
// footsteps may call it.
struct StepSetup {
    ECS::World world;
    Entity walker = 0;
    FootstepSystem footsteps;
    std::vector<std::string> played;

    StepSetup()
    {
        walker = world.CreateEntity();
        world.AddComponent(walker, ECS::TransformComponent{});
        ECS::FirstPersonController controller;
        // A speed of 1.0 counts as walking, while the 0.4 used later counts as standing, so the
        // movement threshold lies between the two.
        controller.velocity = {1.0f, 0.0f, 0.0f};
        world.AddComponent(walker, controller);
        world.AddComponent(walker, ECS::AudioSourceComponent{});
        ECS::FootstepComponent steps;
        steps.defaultWalkSound = "walk.wav";
        steps.defaultRunSound = "run.wav";
        steps.currentSurface = "stone";
        // Grass comes first on purpose of the check: hearing the stone clip shows that the entry
        // is found by surface name and not by position.
        steps.surfaceSounds.push_back({"grass", "grass_walk.wav", "grass_run.wav", 1.0f});
        steps.surfaceSounds.push_back({"stone", "stone_walk.wav", "", 1.0f});
        world.AddComponent(walker, steps);
        footsteps.SetEnabled(true);
        footsteps.SetStepCallback([this](const std::string& clip, const Vector3&, float, float) {
            played.push_back(clip);
            // The number of clips played so far serves as the sound handle, so the handle stored
            // on the audio source tells which step set it.
            return static_cast<uint32_t>(played.size());
        });
    }
    // Looks the component up in the world on each call, so edits reach the stored controller and
    // not the local one the constructor filled in.
    ECS::FirstPersonController& Controller() { return *world.GetComponent<ECS::FirstPersonController>(walker); }
};

TEST(FootstepTest, StepsAtTheIntervalBySurfaceWithTheRemainderCarried)
{
    StepSetup s;
    // The timer runs 0.2, 0.4, 0.6, steps and keeps 0.1, then runs 0.3, 0.5 and steps again. If
    // the timer went back to zero at each step, only one clip would be heard within this second.
    for (int i = 0; i < 5; ++i) {
        s.footsteps.Update(&s.world, 0.2f); // 1.0 s of walking: steps at 0.6 and 1.0 (0.5 + remainder)
    }
    EXPECT_EQ(s.played, (std::vector<std::string>{"stone_walk.wav", "stone_walk.wav"}));
    const auto* source = s.world.GetComponent<ECS::AudioSourceComponent>(s.walker);
    EXPECT_TRUE(source->isPlaying);
    EXPECT_EQ(source->soundHandle, 2u) << "the source follows the last step's sound";
    EXPECT_FLOAT_EQ(source->volume, 0.8f);
    // The pitch varies from step to step, so only its range of 0.1 either side of 1.0 is checked,
    // with a little room for rounding.
    EXPECT_NEAR(source->pitch, 1.0f, 0.1f + 1e-6f);

    // Stopping resets the timer; running on stone has no run sound, so the default one plays.
    s.Controller().velocity = {0.4f, 0.0f, 0.0f};
    s.footsteps.Update(&s.world, 0.2f);
    EXPECT_FLOAT_EQ(s.world.GetComponent<ECS::FootstepComponent>(s.walker)->stepTimer, 0.0f);
    s.Controller().velocity = {3.0f, 0.0f, 0.0f};
    s.Controller().isSprinting = true;
    // Starting from the zeroed timer, 0.29 s is too short for a running step and 0.31 s is enough,
    // which brackets the run interval. A remainder left over from walking would have made the step
    // come early.
    s.footsteps.Update(&s.world, 0.29f);
    EXPECT_EQ(s.played.size(), 2u);
    s.footsteps.Update(&s.world, 0.02f);
    EXPECT_EQ(s.played.back(), "run.wav");
    EXPECT_TRUE(s.world.GetComponent<ECS::FootstepComponent>(s.walker)->isRunning);

    s.footsteps.SetEnabled(false);
    // Five seconds would be ample for another step, so an unchanged count shows that a disabled
    // system plays nothing.
    s.footsteps.Update(&s.world, 5.0f);
    EXPECT_EQ(s.played.size(), 3u);
}

// A third-person character runs while its controller sprints, at the run interval with the run sound; a
// standing first-person controller beside it does not hold it back.
TEST(FootstepTest, ThirdPersonCharactersRunWhileSprinting)
{
    struct Case {
        bool sprinting;
        bool withStandingFirstPerson;
        // Clips expected after six updates of 0.125 s, which is 0.75 s in all.
        std::vector<std::string> afterThreeQuarters;
    };
    const Case cases[] = {
        {false, false, {"walk.wav"}},
        {true, false, {"run.wav", "run.wav"}},
        {true, true, {"run.wav", "run.wav"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sprinting ? "sprinting" : "walking") +
                     (c.withStandingFirstPerson ? ", first-person standing" : ""));
        ECS::World world;
        const Entity hero = world.CreateEntity();
        world.AddComponent(hero, ECS::TransformComponent{});
        ECS::ThirdPersonController controller;
        // The speed is the same in all cases, so the sprint flag alone decides between walking and
        // running.
        controller.velocity = {0.0f, 0.0f, 4.0f};
        controller.isSprinting = c.sprinting;
        world.AddComponent(hero, controller);
        if (c.withStandingFirstPerson) {
            world.AddComponent(hero, ECS::FirstPersonController{});
        }
        world.AddComponent(hero, ECS::AudioSourceComponent{});
        ECS::FootstepComponent steps;
        steps.defaultWalkSound = "walk.wav";
        steps.defaultRunSound = "run.wav";
        world.AddComponent(hero, steps);
        FootstepSystem footsteps;
        footsteps.SetEnabled(true);
        std::vector<std::string> played;
        footsteps.SetStepCallback([&](const std::string& clip, const Vector3&, float, float) {
            played.push_back(clip);
            return 1u;
        });
        // Running reaches 0.375, steps and keeps 0.075, then reaches 0.325 three updates later.
        // Walking reaches exactly 0.5 on the fourth update, because 0.125 has an exact binary form
        // and adds up without rounding.
        for (int i = 0; i < 6; ++i) {
            footsteps.Update(&world, 0.125f); // running: steps at 0.375 and 0.625 s; walking: at 0.5 s
        }
        EXPECT_EQ(played, c.afterThreeQuarters);
        const auto* state = world.GetComponent<ECS::FootstepComponent>(hero);
        EXPECT_TRUE(state->isMoving);
        EXPECT_EQ(state->isRunning, c.sprinting);
    }
}

// Builds a waypoint whose duration and hold belong to the arrival at it, not to the departure from
// it. Easing 0 is linear.
ECS::CinematicWaypoint Waypoint(const Vector3& position, float duration, float hold = 0.0f, uint8_t easing = 0)
{
    ECS::CinematicWaypoint waypoint;
    waypoint.position = position;
    // The target sits one unit along negative z from the position, so the view direction is
    // defined and stays the same along the whole path.
    waypoint.lookAt = position + Vector3(0.0f, 0.0f, -1.0f);
    waypoint.fov = 60.0f;
    waypoint.duration = duration;
    waypoint.holdTime = hold;
    waypoint.easing = easing;
    return waypoint;
}

TEST(CinematicCameraTest, TwoWaypointsPlayOneSegmentHoldThenStopOrLoop)
{
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "looping" : "once");
        ECS::World world;
        const Entity e = world.CreateEntity();
        world.AddComponent(e, ECS::TransformComponent{});
        ECS::CinematicCameraComponent path;
        path.loop = loop;
        path.waypoints = {Waypoint({0.0f, 0.0f, 0.0f}, 1.0f), Waypoint({10.0f, 0.0f, 0.0f}, 1.0f, 0.5f)};
        path.waypoints[1].fov = 30.0f;
        world.AddComponent(e, path);
        CinematicCameraSystem cinematics;
        cinematics.SetEnabled(true);
        Renderer::RenderCamera camera;
        cinematics.Play(&world, e);
        ASSERT_TRUE(cinematics.IsPlaying(&world));

        cinematics.Update(&world, &camera, 0.5f);
        EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(e)->position.x, 5.0f) << "linear halfway";
        EXPECT_FLOAT_EQ(camera.GetPosition().x, 5.0f);
        // The field of view is interpolated like the position: halfway from 60 to 30 is 45.
        EXPECT_FLOAT_EQ(camera.GetFov(), 45.0f);
        cinematics.Update(&world, &camera, 0.5f); // arrives, then holds 0.5 s
        EXPECT_FLOAT_EQ(camera.GetPosition().x, 10.0f);
        auto* state = world.GetComponent<ECS::CinematicCameraComponent>(e);
        // A hold is stored as negative progress that counts up towards zero, so -0.5 means half a
        // second is left to wait.
        EXPECT_FLOAT_EQ(state->segmentProgress, -0.5f);
        cinematics.Update(&world, &camera, 0.3f);
        cinematics.Update(&world, &camera, 0.3f);
        // The hold goes from -0.5 to -0.2 and would then reach 0.1, but it is cut off at zero, so
        // surplus time does not leak into the next segment.
        EXPECT_FLOAT_EQ(state->segmentProgress, 0.0f);
        EXPECT_TRUE(state->playing) << "the end is seen the frame after the hold";
        cinematics.Update(&world, &camera, 0.1f);
        // With the hold over, the next update resolves the end: a looping path goes back to
        // waypoint 0 and plays on, while a single run stops, is marked finished and stays at
        // waypoint 1.
        EXPECT_EQ(state->playing, loop);
        EXPECT_EQ(state->finished, !loop);
        EXPECT_EQ(state->currentWaypoint, loop ? 0 : 1);
    }
}

TEST(CinematicCameraTest, ShortPathsZeroDurationsAndEasing)
{
    ECS::World world;
    CinematicCameraSystem cinematics;
    cinematics.SetEnabled(true);
    const Entity single = world.CreateEntity();
    ECS::CinematicCameraComponent one;
    // One waypoint gives no segment to travel, so Play leaves the path stopped.
    one.waypoints = {Waypoint({}, 1.0f)};
    world.AddComponent(single, one);
    cinematics.Play(&world, single);
    EXPECT_FALSE(cinematics.IsPlaying(&world));

    const Entity fast = world.CreateEntity();
    ECS::CinematicCameraComponent zero;
    // The zero duration sits on the second waypoint and the first has 1.0, so the fast arrival
    // below shows that a segment takes its time from its destination.
    zero.waypoints = {Waypoint({}, 1.0f), Waypoint({4.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 3)};
    world.AddComponent(fast, zero);
    world.AddComponent(fast, ECS::TransformComponent{});
    cinematics.Play(&world, fast);
    // A null camera is accepted and the entity's transform still moves. The zero duration is
    // treated as 0.001 s, which avoids a division by zero; easing 3 turns 0.1 into 2 * 0.1 * 0.1 =
    // 0.02, so x is 0.08.
    cinematics.Update(&world, nullptr, 0.0001f); // 0.0001 / 0.001 = 0.1 of the way, eased in-out
    EXPECT_NEAR(world.GetComponent<ECS::TransformComponent>(fast)->position.x, 4.0f * 2.0f * 0.01f, 1e-4f);
    cinematics.Update(&world, nullptr, 0.016f);
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(fast)->position.x, 4.0f);
    cinematics.Stop(&world, fast);
    EXPECT_FALSE(cinematics.IsPlaying(&world));

    // Easing 1 is t squared and easing 2 its mirror, 1 - (1 - t) squared, giving 0.25 and 0.75 at
    // the midpoint.
    EXPECT_FLOAT_EQ(CinematicEase(1, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(CinematicEase(2, 0.5f), 0.75f);
    // The second half of the in-out curve is 1 - (2 - 2t)^2 / 2, so 0.75 gives 0.875.
    EXPECT_FLOAT_EQ(CinematicEase(3, 0.75f), 1.0f - 0.25f / 2.0f);
    // Easing 4 is a step: it holds the start value until t reaches 1, then jumps.
    EXPECT_FLOAT_EQ(CinematicEase(4, 0.99f), 0.0f);
    EXPECT_FLOAT_EQ(CinematicEase(4, 1.0f), 1.0f);
}

TEST(PoolTest, AcquireReleaseAndLifetimes)
{
    ECS::World world;
    PoolSystem pools;
    pools.SetWorld(&world);
    std::vector<Entity> bullets;
    for (int i = 0; i < 3; ++i) {
        const Entity e = world.CreateEntity();
        ECS::PoolableComponent poolable;
        poolable.poolId = "bullets";
        // Only the first bullet has a time limit; a lifetime of zero means it stays out until
        // released.
        poolable.lifetime = i == 0 ? 1.0f : 0.0f;
        world.AddComponent(e, poolable);
        bullets.push_back(e);
    }
    EXPECT_EQ(pools.Acquire("bullets"), ECS::kNullEntity) << "unknown pool";
    ASSERT_TRUE(pools.RegisterPool("bullets", {bullets[2], bullets[1], bullets[0]}));
    EXPECT_FALSE(pools.RegisterPool("", {}));

    EXPECT_EQ(pools.Acquire("bullets"), bullets[0]) << "from the back";
    EXPECT_EQ(pools.Acquire("bullets"), bullets[1]);
    EXPECT_TRUE(world.GetComponent<ECS::PoolableComponent>(bullets[0])->isActive);
    // bullets[2] is still free, so releasing it must not add it a second time; otherwise two
    // callers could be handed the same entity.
    pools.Release("bullets", bullets[2]); // never acquired: nothing
    EXPECT_EQ(pools.FreeCount("bullets"), 1u);

    pools.Update(&world, 0.6f);
    EXPECT_EQ(pools.InUseCount("bullets"), 2u);
    pools.Update(&world, 0.6f); // bullets[0]'s second is up; bullets[1] never returns by itself
    EXPECT_EQ(pools.InUseCount("bullets"), 1u);
    EXPECT_FALSE(world.GetComponent<ECS::PoolableComponent>(bullets[0])->isActive);
    pools.Release("bullets", bullets[1]);
    EXPECT_EQ(pools.FreeCount("bullets"), 3u);
    // The free list is last in, first out: the entity released most recently is the next one
    // handed out.
    EXPECT_EQ(pools.Acquire("bullets"), bullets[1]);

    pools.Clear(&world);
    // Validity is checked after a world update, so the check holds even where destruction is
    // deferred. The pool has one entity in use and two free at this point, and all three must go.
    world.Update(0.0f);
    for (const Entity e : bullets) {
        EXPECT_FALSE(world.IsValid(e));
    }
    EXPECT_FALSE(pools.HasPool("bullets"));
    EXPECT_EQ(pools.Acquire("bullets"), ECS::kNullEntity);
}

} // namespace
} // namespace Orvek::Gameplay
