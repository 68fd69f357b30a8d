/*
 * Checks the agents' state machine by stepping it through a World in fixed frames and reading the
 * components back. Each test starts with one agent at the origin and one target with health; it
 * then sets controller values by hand, places the target, and looks at the state, position or
 * health that results. Time limits are tried from both sides, with a run that ends just short of
 * the limit and a further one that passes it. The system keeps its own record of each agent
 * outside the World, so a restart has to clear both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "AI/AIControllerSystem.h"
#include "AI/Navmesh.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "Math/MathConstants.h"
#include "Support/GridNavmesh.h"

namespace Orvek::AI {
namespace {

using ECS::AIControllerComponent;
using ECS::AIState;
using ECS::TransformComponent;

class AIControllerTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }

    /// A fresh World with an agent at the origin facing +Z and a target with health.
    void Reset()
    {
        world.Clear();
        // Without this a timer kept by the system could run on from one table case into the next.
        system.ClearAgentStates();
        system.SetWorld(&world);
        system.SetEnabled(true);
        agent = world.CreateEntity();
        world.AddComponent<TransformComponent>(agent, {});
        world.AddComponent<AIControllerComponent>(agent, {});
        target = world.CreateEntity();
        world.AddComponent<TransformComponent>(target, {});
        world.AddComponent<ECS::HealthComponent>(target, {});
    }

    // The accessors look the component up on every call, so they stay right after Reset has made
    // new entities.
    AIControllerComponent& AI() { return *world.GetComponent<AIControllerComponent>(agent); }
    TransformComponent& Agent() { return *world.GetComponent<TransformComponent>(agent); }
    TransformComponent& Target() { return *world.GetComponent<TransformComponent>(target); }
    ECS::HealthComponent& Health() { return *world.GetComponent<ECS::HealthComponent>(target); }

    /// Runs frames of dt until seconds have passed.
    void Run(float seconds, float dt = 0.1f)
    {
        // The tolerance absorbs the rounding of repeated additions, which could otherwise add a
        // frame: 2.9 s at 0.1 s is 29 frames. Time passes in whole frames, so a length between two
        // is rounded up.
        for (float t = 0.0f; t < seconds - 1e-4f; t += dt) {
            system.Update(dt);
        }
    }

    ECS::World world;
    AIControllerSystem system;
    ECS::Entity agent = 0;
    ECS::Entity target = 0;
};

TEST_F(AIControllerTest, TransitionsBetweenStates)
{
    struct Case {
        const char* name;
        AIState from;
        Math::Vector3 targetAt; ///< the agent stands at the origin facing +Z
        float seconds;          ///< simulated at 0.1 s per frame
        AIState to;
    };
    // Half of a 120 degree view is 60, so 61 and 59 lie just outside and just inside.
    const float off = 61.0f * Math::kDegToRad;
    const float within = 59.0f * Math::kDegToRad;
    // The off-axis targets sit at 9.99 rather than 10 so that rounding cannot put them out of
    // range and the angle alone decides. The ranges are the component's defaults, so a changed
    // default moves these limits. Attack begins at 2.0 but is left only beyond 3, 1.5 times that,
    // which keeps an agent near the limit from switching to and fro.
    const Case cases[] = {
        {"a target at the edge of detection in front is seen", AIState::AI_IDLE, {0, 0, 10}, 0.1f, AIState::AI_CHASE},
        {"61 degrees off a 120 degree view is not",
         AIState::AI_IDLE,
         {9.99f * std::sin(off), 0, 9.99f * std::cos(off)},
         0.1f,
         AIState::AI_IDLE},
        {"59 degrees off is",
         AIState::AI_IDLE,
         {9.99f * std::sin(within), 0, 9.99f * std::cos(within)},
         0.1f,
         AIState::AI_CHASE},
        {"beside an unrotated 3D agent is outside the cone", AIState::AI_IDLE, {5, 0, 0}, 0.1f, AIState::AI_IDLE},
        {"attack keeps going within 1.5 x range", AIState::AI_ATTACK, {0, 0, 2.9f}, 0.1f, AIState::AI_ATTACK},
        {"attack turns to chase beyond it", AIState::AI_ATTACK, {0, 0, 3.1f}, 0.1f, AIState::AI_CHASE},
        {"chase turns to attack within range", AIState::AI_CHASE, {0, 0, 2.0f}, 0.1f, AIState::AI_ATTACK},
        {"a target lost for 2.9 s is still chased", AIState::AI_CHASE, {0, 0, 16}, 2.9f, AIState::AI_CHASE},
        {"a target lost for longer than 3 s is given up", AIState::AI_CHASE, {0, 0, 16}, 3.2f, AIState::AI_IDLE},
        {"a dead agent stays dead", AIState::AI_DEAD, {0, 0, 1}, 1.0f, AIState::AI_DEAD},
        {"a state above 5 behaves as dead", static_cast<AIState>(9), {0, 0, 1}, 1.0f, static_cast<AIState>(9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        AI().state = c.from;
        // Reset has made a new target entity, so it is assigned again for each case.
        AI().target = target;
        AI().chaseSpeed = 0.0f; // distances stay as set
        Target().position = c.targetAt;
        Run(c.seconds);
        EXPECT_EQ(AI().state, c.to);
    }
}

TEST_F(AIControllerTest, LostTimerRestartsWhenTheTargetComesBack)
{
    AI().state = AIState::AI_CHASE;
    AI().target = target;
    AI().chaseSpeed = 0.0f;
    // With a route to return to, giving up leads to patrol; without one, as in the table above, to
    // idle.
    AI().patrolPoints = {{0, 0, -5}};
    Target().position = {0, 0, 16};
    Run(2.9f);
    // At 14 the target counts as found again. The two lost spells add up to 5.8 s, so the chase
    // goes on only if the timer restarted; the last 0.3 s takes the second spell to 3.2 s, past
    // the limit of 3.
    Target().position = {0, 0, 14};
    Run(0.5f);
    Target().position = {0, 0, 16};
    Run(2.9f);
    EXPECT_EQ(AI().state, AIState::AI_CHASE);
    Run(0.3f);
    EXPECT_EQ(AI().state, AIState::AI_PATROL) << "given up, back to the patrol";
}

TEST_F(AIControllerTest, BackAndForthPatrolVisitsTheRouteBothWays)
{
    AI().patrolPoints = {{0, 0, 0}, {2, 0, 0}, {4, 0, 0}};
    AI().patrolLoop = false;
    AI().patrolWaitTime = 0.0f;
    // A frame could cover 10 units on legs of 2, so the walk has to stop at the point instead of
    // stepping over it to arrive within 0.01.
    AI().moveSpeed = 100.0f;
    AI().stoppingDistance = 0.01f;
    std::vector<uint64_t> visited{AI().patrolIndex};
    // The frame limit turns a stuck patrol into a failed expectation instead of an endless loop.
    for (int frame = 0; frame < 40 && visited.size() < 7; ++frame) {
        system.Update(0.1f);
        if (AI().patrolIndex != visited.back()) {
            visited.push_back(AI().patrolIndex);
        }
    }
    EXPECT_EQ(visited, (std::vector<uint64_t>{0, 1, 2, 1, 0, 1, 2}));

    AI().patrolLoop = true;
    AI().patrolIndex = 2;
    Run(1.0f);
    EXPECT_NE(AI().patrolIndex, 2u);
}

TEST_F(AIControllerTest, PatrolPointAboveTheAgentIsReached)
{
    // The walk is in the XZ plane; a point one unit up used to be out of reach for ever.
    AI().patrolPoints = {{3, 1, 0}, {-3, 0, 0}};
    AI().moveSpeed = 5.0f;
    Run(3.0f);
    const AIAgentState* state = system.FindAgentState(agent);
    ASSERT_NE(state, nullptr);
    // Either one proves the arrival: the agent is waiting at the point, or the wait is over and
    // the second point is next.
    EXPECT_TRUE(state->waiting || AI().patrolIndex == 1u) << "arrived at x = " << Agent().position.x;
    EXPECT_FLOAT_EQ(Agent().position.y, 0.0f) << "the walk stays in its plane";
}

TEST_F(AIControllerTest, TwoDimensionalAgentSeesAlongItsFacingAndMirrors)
{
    AI().is2D = true;
    Target().position = {5, 0, 0}; // same z, beside the agent
    EXPECT_TRUE(system.CanSeeTarget(Agent(), AI(), Target().position)) << "a 2D agent looks along +x";
    Agent().scale.x = -1.0f;
    EXPECT_FALSE(system.CanSeeTarget(Agent(), AI(), Target().position)) << "mirrored, it looks along -x";
    EXPECT_TRUE(system.CanSeeTarget(Agent(), AI(), {-5, 0.5f, 0}));
    EXPECT_FALSE(system.CanSeeTarget(Agent(), AI(), {0, 5, 0})) << "straight up is 90 degrees off";

    // Walking towards +x turns the sprite round; y is its second walking axis.
    AI().target = target;
    AI().state = AIState::AI_CHASE;
    // The z of 7 must have no effect, as a 2D walk uses x and y. The x scale is still -1 here, so
    // a positive one afterwards shows that the chase turned the sprite.
    Target().position = {6, 3, 7};
    Run(0.5f);
    EXPECT_GT(Agent().scale.x, 0.0f);
    EXPECT_GT(Agent().position.y, 0.0f);
    EXPECT_FLOAT_EQ(Agent().position.z, 0.0f);
    // A copy, because Agent() refers to the live component and the comparison needs the value from
    // before the attack.
    const Math::Quaternion rotation = Agent().rotation;
    AI().state = AIState::AI_ATTACK;
    Target().position = Agent().position + Math::Vector3{-1, 0, 0};
    system.Update(0.1f);
    EXPECT_LT(Agent().scale.x, 0.0f) << "attacking faces the target by the x scale";
    EXPECT_EQ(Agent().rotation, rotation) << "a sprite is never turned about y";
}

TEST_F(AIControllerTest, AttackDamagesShieldFirstOnceEveryCooldown)
{
    AI().state = AIState::AI_ATTACK;
    AI().target = target;
    Target().position = {0, 0, 1};
    // A hit does 10: the shield takes 4 and health the other 6, from 100 to 94.
    Health().currentShield = 4.0f;
    system.Update(0.1f);
    EXPECT_FLOAT_EQ(Health().currentShield, 0.0f);
    EXPECT_FLOAT_EQ(Health().currentHealth, 94.0f);
    Run(0.8f);
    EXPECT_FLOAT_EQ(Health().currentHealth, 94.0f) << "the cooldown of 1 s has not run out";
    // 1.2 s in all, enough for a second hit and too short for a third.
    Run(0.3f);
    EXPECT_FLOAT_EQ(Health().currentHealth, 84.0f);

    ECS::DamageResistanceComponent resistance;
    // Ten times the damage of 10 is more than the 84 left, so health must stop at 0.
    resistance.physicalMult = 10.0f;
    world.AddComponent(target, resistance);
    Run(1.0f);
    EXPECT_FLOAT_EQ(Health().currentHealth, 0.0f);
    EXPECT_TRUE(Health().isDead);
}

TEST_F(AIControllerTest, FleeRunsAwayAndGivesUpAfterFiveSeconds)
{
    AI().state = AIState::AI_FLEE;
    AI().target = target;
    AI().fleeDistance = 2.0f;
    AI().detectionRange = 0.5f; // idle again, it must not notice the target and chase it
    // The target is on the +Z side, so the agent runs towards z = -2; the tolerance below allows
    // for stopping short.
    Target().position = {0, 0, 1};
    Run(1.0f);
    EXPECT_EQ(AI().state, AIState::AI_IDLE) << "reached its goal 2 units away";
    EXPECT_NEAR(Agent().position.z, -2.0f, 0.6f);

    AI().state = AIState::AI_FLEE;
    AI().fleeSpeed = 0.0f; // cannot get anywhere
    // The state is written by hand, so its clock is set back by hand too. The runs of 4.9 s and
    // 0.3 s then end on either side of the limit.
    AI().stateTime = 0.0f;
    Run(4.9f);
    EXPECT_EQ(AI().state, AIState::AI_FLEE);
    Run(0.3f);
    EXPECT_EQ(AI().state, AIState::AI_IDLE);
}

TEST_F(AIControllerTest, NavmeshPathsGoRoundObstaclesAndStatesFollowTheWorld)
{
    // A 5 x 5 grid whose middle column is closed but for its top cell.
    std::vector<NavPolygon> cells =
        Testing::BuildGridPolygons(5, 5, 1.0f, [](uint32_t x, uint32_t z) { return x == 2 && z < 4; });
    Navmesh navmesh;
    navmesh.SetPolygons(cells);
    system.SetNavmesh(&navmesh);
    // Centres of cells (0, 0) and (4, 0): the straight line between them crosses the closed
    // column.
    Agent().position = {0.5f, 0, 0.5f};
    AI().patrolPoints = {{4.5f, 0, 0.5f}};
    system.Update(0.1f); // idle to patrol
    system.Update(0.1f); // plans
    const AIAgentState* state = system.FindAgentState(agent);
    ASSERT_NE(state, nullptr);
    ASSERT_FALSE(state->polygons.empty());
    // Cell (2, 4) is the only open one in the middle column, so a path to the far side has to
    // contain it.
    EXPECT_NE(std::find(state->polygons.begin(), state->polygons.end(), Testing::GridCellId(5, 2, 4)),
              state->polygons.end())
        << "the path goes through the gap";

    AI().useNavmesh = false;
    AI().patrolIndex = 0;
    // The system was given the address of a local, so the navmesh is taken away before the test
    // ends.
    system.SetNavmesh(nullptr);

    world.DestroyEntity(agent);
    world.Update(0.0f);
    system.Update(0.1f);
    // The agent's record is gone from here on, so the state pointer taken earlier must not be read
    // again.
    EXPECT_EQ(system.FindAgentState(agent), nullptr) << "states of destroyed agents go";

    const ECS::Entity other = world.CreateEntity();
    world.AddComponent<TransformComponent>(other, {});
    world.AddComponent<AIControllerComponent>(other, {});
    system.Update(0.1f);
    EXPECT_NE(system.FindAgentState(other), nullptr);
    system.ClearAgentStates();
    EXPECT_EQ(system.FindAgentState(other), nullptr);

    // The records were cleared just before, so one found after this update could only come from a
    // system that still runs.
    system.SetEnabled(false);
    system.Update(0.1f);
    EXPECT_EQ(system.FindAgentState(other), nullptr) << "switched off: nothing runs";
}

TEST_F(AIControllerTest, DebugLinesOnlyWhenAsked)
{
    AI().debugDrawDetection = true;
    AI().debugDrawPath = true;
    system.Update(0.1f);
    EXPECT_TRUE(system.DebugLines().empty());
    system.SetDebugDraw(true);
    system.Update(0.1f);
    // 51 lines in all. The idle agent has no path, so debugDrawPath adds none.
    EXPECT_EQ(system.DebugLines().size(), 24u + 24u + 2u + 1u) << "two circles, the view edges, the state marker";
}

} // namespace
} // namespace Orvek::AI
