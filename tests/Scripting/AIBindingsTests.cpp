/*
 * Runs small scripts against the AI, behaviour tree and navmesh script functions and compares
 * their traced text, or the component fields behind them, with expected values. SetUp makes a
 * guard with both AI components and a bare entity, then hands the World to the script host's
 * services. Run puts the two entity ids in front of a snippet as G and B, and One and Join reduce
 * the Trace lines to one comparable string. The services hold plain pointers to objects the tests
 * own, so those pointers are cleared when the objects go.
 */
#include <string>
#include <vector>

#include "AI/Navmesh.h"
#include "AI/Pathfinder.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsAI.h"
#include "Support/GridNavmesh.h"

namespace Orvek::Scripting {
namespace {

using Testing::TraceLog;

// Keeps one World for the length of a test, so what one snippet changes on the guard is still
// there for the next. The bare entity shows what the functions answer when the component is
// absent.
class AIBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        guard = world.CreateEntity();
        world.AddComponent<ECS::AIControllerComponent>(guard, {});
        world.AddComponent<ECS::BehaviorTreeComponent>(guard, {});
        bare = world.CreateEntity();
        host.Services().world = &world;
    }

    void TearDown() override
    {
        // The services are emptied before the base teardown, because world is a member of this
        // class and is destroyed before the members of its base.
        host.Services().world = nullptr;
        host.Services().navmesh = nullptr;
        host.Services().pathfinder = nullptr;
        ScriptFixture::TearDown();
    }

    /// Runs a body with G (the guard) and B (an entity without AI components) defined; its Trace lines.
    std::vector<std::string> Run(const std::string& body)
    {
        // The ids go in as decimal literals, each declaration on its own line, so the body can
        // follow directly and use G and B like any script variable.
        return RunSnippet("uint64 G = " + std::to_string(guard) + ";\nuint64 B = " + std::to_string(bare) + ";\n" +
                          body);
    }

    // The leading empty string makes the script's + a string concatenation from the first operand
    // on, so numbers and bools become text instead of being added.
    std::string One(const std::string& expression) { return Join(Run("Trace(\"\" + " + expression + ");")); }
    static std::string Join(const std::vector<std::string>& lines)
    {
        std::string joined;
        for (const std::string& line : lines) {
            // The separator depends on the joined text being empty, not on the line's index: {"a",
            // "b"} gives "a|b", while {"", "b"} gives just "b".
            joined += (joined.empty() ? "" : "|") + line;
        }
        return joined;
    }

    ECS::World world;
    ECS::Entity guard = 0;
    ECS::Entity bare = 0;
};

TEST_F(AIBindingsTest, ControllerAndTreeFunctions)
{
    struct Case {
        const char* body; ///< statements, then the traced expression
        const char* expected;
    };
    // The cases run in order on the same guard, so a row has to set what it reads. In the second
    // row AI_CHASE is 2, and 6 and -1 are both refused, so 2 remains. Blackboard entries keep
    // their type: 'k' stored as int 3 reads 0 as a float, and once it is stored as 2.5 it reads 0
    // as an int.
    const Case cases[] = {
        {"AI_SetState(G, AI_DEAD); Trace('' + AI_GetState(G));", "5"},
        {"AI_SetState(G, AI_CHASE); AI_SetState(G, 6); AI_SetState(G, -1); Trace('' + AI_GetState(G));", "2"},
        {"AI_SetState(B, 3); Trace('' + AI_GetState(B) + ' ' + (AI_GetState(B) == AI_IDLE));", "0 true"},
        {"AI_SetTarget(G, B); Trace('' + (AI_GetTarget(G) == B)); AI_SetTarget(G, 0); Trace('' + AI_GetTarget(G));",
         "true|0"},
        {"AI_SetMoveSpeed(G, 4.5); AI_SetDetectionRange(G, 12); AI_SetAttackRange(G, 1.25);"
         "Trace(AI_GetMoveSpeed(G) + ' ' + AI_GetDetectionRange(G) + ' ' + AI_GetAttackRange(G));",
         "4.5 12 1.25"},
        {"Trace(AI_GetMoveSpeed(B) + ' ' + AI_GetTarget(B));", "0 0"},
        {"BT_SetBlackboardInt(G, 'k', 3); Trace(BT_GetBlackboardFloat(G, 'k') + ' ' + BT_GetBlackboardInt(G, 'k'));",
         "0 3"},
        {"BT_SetBlackboardFloat(G, 'k', 2.5); BT_SetBlackboardBool(G, 'b', true); BT_SetBlackboardString(G, 's', 'hi');"
         "Trace(BT_GetBlackboardFloat(G, 'k') + ' ' + BT_GetBlackboardBool(G, 'b') + ' ' + BT_GetBlackboardString(G, "
         "'s')"
         " + ' ' + BT_GetBlackboardInt(G, 'k') + '[' + BT_GetBlackboardString(G, 'b') + ']');",
         "2.5 true hi 0[]"},
        {"BT_SetBlackboardInt(G, 'k', 1); BT_ClearBlackboard(G); Trace('' + BT_GetBlackboardInt(G, 'k'));", "0"},
        {"BT_Disable(G); Trace('' + BT_IsEnabled(G)); BT_Enable(G); Trace('' + BT_IsEnabled(G) + BT_IsEnabled(B));",
         "false|truefalse"},
        {"Trace(BT_GetBlackboardString(B, 'k') + BT_GetBlackboardBool(B, 'k'));", "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Join(Run(c.body)), c.expected) << c.body;
    }

    // The state byte only: a script's state change keeps the controller's state time.
    world.GetComponent<ECS::AIControllerComponent>(guard)->stateTime = 2.0f;
    Run("AI_SetState(G, AI_FLEE); AI_SetTargetPosition(G, 1, 2, 3); AI_SetChaseSpeed(G, 7); AI_SetFleeSpeed(G, 8);"
        "AI_SetFieldOfView(G, 90); AI_SetUseNavmesh(G, false);");
    const auto* ai = world.GetComponent<ECS::AIControllerComponent>(guard);
    EXPECT_EQ(ai->state, ECS::AIState::AI_FLEE);
    EXPECT_EQ(ai->stateTime, 2.0f);
    EXPECT_EQ(ai->targetPosition, (Math::Vector3{1, 2, 3}));
    EXPECT_EQ(ai->chaseSpeed, 7.0f);
    EXPECT_EQ(ai->fleeSpeed, 8.0f);
    EXPECT_EQ(ai->fieldOfView, 90.0f);
    EXPECT_FALSE(ai->useNavmesh);

    // BT_Reset is the run-time reset: the next tick reloads the defaults.
    auto* tree = world.GetComponent<ECS::BehaviorTreeComponent>(guard);
    // Both fields are moved off their reset state first, and the snippet adds a blackboard entry,
    // so that the checks after BT_Reset can tell a real reset from a tree that was empty all
    // along.
    tree->blackboardInitialized = true;
    tree->nodeTimers[4] = 1.0f;
    Run("BT_SetBlackboardInt(G, 'k', 1); BT_Reset(G);");
    EXPECT_TRUE(tree->blackboard.empty());
    EXPECT_FALSE(tree->blackboardInitialized);
    EXPECT_TRUE(tree->nodeTimers.empty());
}

TEST_F(AIBindingsTest, EveryFunctionGivesItsDefaultWithoutAWorld)
{
    // Only the service pointer is cleared. The World and its guard live on, which lets the test
    // look afterwards for a setter that reached the component anyway.
    host.Services().world = nullptr;
    EXPECT_EQ(Join(Run("AI_SetState(G, 2); AI_SetTarget(G, B); AI_SetMoveSpeed(G, 9); BT_SetBlackboardInt(G, 'k', 1);"
                       "BT_Disable(G); BT_Reset(G); BT_ClearBlackboard(G);"
                       "Trace(AI_GetState(G) + ' ' + AI_GetTarget(G) + ' ' + AI_GetMoveSpeed(G) + ' ' +"
                       "AI_GetDetectionRange(G) + ' ' + AI_GetAttackRange(G) + ' ' + BT_IsEnabled(G) + ' ' +"
                       "BT_GetBlackboardInt(G, 'k') + ' ' + BT_GetBlackboardFloat(G, 'k') + ' ' +"
                       "BT_GetBlackboardBool(G, 'k') + '[' + BT_GetBlackboardString(G, 'k') + ']');")),
              "0 0 0 0 0 false 0 0 false[]");
    EXPECT_EQ(world.GetComponent<ECS::AIControllerComponent>(guard)->state, ECS::AIState::AI_IDLE);
    EXPECT_TRUE(world.GetComponent<ECS::BehaviorTreeComponent>(guard)->enabled);
}

TEST_F(AIBindingsTest, NavmeshFunctionsKeepTheLastPath)
{
    // n is the number of waypoints, so n - 1 is the last valid index. The indices -1 and n lie
    // just outside on either side and are expected to give a zero vector, seen here through its x.
    const std::string query = "int n = Navmesh_FindPath(0.5, 0, 0.5, 3.5, 0, 0.5);"
                              "Vector3 last = Navmesh_GetPathWaypoint(n - 1);"
                              "Trace(n + ' ' + last.x + ' ' + Navmesh_GetPathCost() + ' ' +"
                              "Navmesh_GetPathWaypoint(-1).x + ' ' + Navmesh_GetPathWaypoint(n).x);";
    EXPECT_EQ(One("Navmesh_HasNavmesh() + ' ' + Navmesh_IsPointOnNavmesh(1, 0, 1) + ' ' +"
                  "Navmesh_PathExists(0, 0, 0, 1, 0, 1) + ' ' + Navmesh_FindPath(0, 0, 0, 1, 0, 1)"),
              "false false false 0");

    AI::Navmesh navmesh;
    // A strip four cells long and one deep. The query runs from x 0.5 to x 3.5 along its middle,
    // which makes the expected cost 3.5 - 0.5 = 3.
    navmesh.SetPolygons(Orvek::Testing::BuildGridPolygons(4, 1));
    AI::Pathfinder pathfinder;
    // The path finder and the services only point at these two locals, so both service pointers
    // are taken back further down, before the body returns and destroys them.
    pathfinder.navmesh = &navmesh;
    host.Services().navmesh = &navmesh;
    host.Services().pathfinder = &pathfinder;
    EXPECT_EQ(One("Navmesh_HasNavmesh() + ' ' + Navmesh_IsPointOnNavmesh(1, 0, 0.5) + ' ' +"
                  "Navmesh_IsPointOnNavmesh(9, 0, 0.5) + ' ' + Navmesh_PathExists(0.5, 0, 0.5, 3.5, 0, 0.5)"),
              "true true false true");
    EXPECT_EQ(Join(Run(query)), "2 3.5 3 0 0") << "simplified to start and goal; cost over the centers";

    // A failed search replaces the last path too.
    EXPECT_EQ(One("Navmesh_FindPath(0.5, 0, 0.5, 3.5, 0, 500) + ' ' + Navmesh_GetPathCost()"), "0 0");

    // Finds a good path once more, so that there is something to empty when the services are taken
    // away.
    Run("Navmesh_FindPath(0.5, 0, 0.5, 3.5, 0, 0.5);");
    host.Services().navmesh = nullptr;
    host.Services().pathfinder = nullptr;
    EXPECT_EQ(One("Navmesh_FindPath(0.5, 0, 0.5, 3.5, 0, 0.5) + ' ' + Navmesh_GetPathCost() + ' ' +"
                  "Navmesh_GetPathWaypoint(0).x"),
              "0 0 0")
        << "without a path finder the last path is emptied";
}

} // namespace
} // namespace Orvek::Scripting
