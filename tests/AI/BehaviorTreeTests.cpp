/*
 * Ticks small behavior trees against a live World and compares the results, one letter per time
 * step, with an expected string. A test describes its graph as a list of TreeNode values, MakeTree
 * turns the list into a component, and the fixture puts that on a new entity for the executor to
 * tick. What a tick leaves behind sits in the component (blackboard, timers, node status), so the
 * tests look there to see which nodes ran and which were passed over. The last test goes through
 * BehaviorTreeSystem instead, which adds tick intervals, the enabled switches and the reset on
 * Initialize.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "AI/BehaviorTreeChildren.h"
#include "AI/BehaviorTreeExecutor.h"
#include "AI/BehaviorTreeSystem.h"
#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/GameplayComponents.h"
#include "ECS/World.h"
#include "Scene/SceneRecordsAI.h"
#include "Support/LogCapture.h"
#include "Support/ScopedVariable.h"
#include "Support/TempFolder.h"
#include "TreeGraphs.h"

namespace Orvek::AI {
namespace {

using ECS::BehaviorTreeComponent;
using Testing::MakeTree;
using Testing::TreeNode;

// Node type numbers, spelled as the graphs store them.
constexpr uint8_t kRoot = 0, kSelector = 1, kSequence = 2, kParallel = 3, kInverter = 4, kRepeater = 5, kTimeout = 6,
                  kMoveToTarget = 9, kPatrol = 11, kWait = 12, kPlayAnimation = 13, kSetBlackboard = 14,
                  kTargetInRange = 16, kHasTarget = 17, kCompare = 18, kIsAlive = 19;

/// A leaf that succeeds and leaves its mark: blackboard key set to "1".
TreeNode Mark(uint32_t id, const char* key, float y = 0.0f)
{
    // No "type" property is given, so the value is stored as the string "1"; the tests look only
    // at whether the key exists.
    return {id, kSetBlackboard, y, {{"key", key}, {"value", "1"}}};
}
/// A leaf that fails: a comparison of a key that is not there.
TreeNode Fail(uint32_t id, float y = 0.0f) { return {id, kCompare, y, {{"key", "absent"}}}; }
// The duration is text, as in a stored graph, so each use of this leaf also goes through the
// number parsing.
TreeNode Wait(uint32_t id, const char* seconds, float y = 0.0f) { return {id, kWait, y, {{"duration", seconds}}}; }

// Everything other than Running and Success becomes F, so an unexpected status value shows up as a
// failure in the result string.
char StatusLetter(BTStatus status)
{
    switch (status) {
    case BTStatus::Running: return 'R';
    case BTStatus::Success: return 'S';
    default: return 'F';
    }
}

// Shared by the tests below: one World, one executor and the entity that Add created last. Ticks,
// Tree and Marked work on that entity, so Add has to run before them.
class BehaviorTreeTest : public ::testing::Test {
public:
    /// Adds the tree to a fresh entity and returns the live component.
    BehaviorTreeComponent& Add(BehaviorTreeComponent tree)
    {
        // Replaces the remembered entity. Earlier ones stay in the World with their own component,
        // so timers and blackboard entries of a previous case can't leak into the next one.
        entity = world.CreateEntity();
        world.AddComponent<ECS::TransformComponent>(entity, {});
        // The reference leads to the component stored in the World, not to the parameter, so
        // changes made through it are seen by later ticks.
        return *world.AddComponent<BehaviorTreeComponent>(entity, tree);
    }

    /// The results of ticks with these time steps, one letter each (R, S, F).
    std::string Ticks(const std::vector<float>& steps)
    {
        // The string grows by one letter per step: three steps that give running, running, failure
        // return "RRF".
        std::string letters;
        for (const float dt : steps) {
            letters += StatusLetter(executor.TickTree(world, entity, Tree(), dt));
        }
        return letters;
    }

    // Looks the component up again on each call and dereferences it unchecked; without a tree on
    // the entity this would be a null dereference.
    BehaviorTreeComponent& Tree() { return *world.GetComponent<BehaviorTreeComponent>(entity); }
    // Uses count rather than operator[], which would insert the key and make a later check of the
    // same key succeed.
    bool Marked(const std::string& key) { return Tree().blackboard.count(key) != 0; }

    ECS::World world;
    ECS::Entity entity = 0;
    BehaviorTreeExecutor executor;
};

TEST_F(BehaviorTreeTest, NodeBehavioursTickByTick)
{
    // One row of the table: the graph, the time steps, the expected letters and an optional look
    // at the state left after the last step.
    struct Case {
        const char* name;
        std::vector<TreeNode> nodes;
        std::vector<float> steps;
        const char* results;
        std::function<bool(BehaviorTreeTest&)> after = nullptr;
    };
    // A chain in which each sequence has one child: ids 2 to 71 are the 70 sequences and 72 is the
    // leaf. With the root at depth 0, node n sits at depth n - 1.
    std::vector<TreeNode> nested;
    for (uint32_t id = 2; id <= 71; ++id) {
        nested.push_back({id, kSequence, 0.0f, {}, {id + 1}});
    }
    nested.push_back(Mark(72, "deepest"));
    // Put in front once the loop is done; the root lists only node 2, the top of the chain.
    nested.insert(nested.begin(), TreeNode{1, kRoot, 0.0f, {}, {2}});

    // The timed rows add up like this. Timeout 0.5 reaches 0.2, 0.4 and then 0.6, which is past
    // the limit, so the child's own timer stays at 0.4. Wait 0.3 reaches 0.1, 0.2 and 0.35,
    // succeeds and begins again from zero, hence the last R. Repeater 3 reports running for the
    // first two successes, success on the third, and then counts anew.
    const std::vector<Case> cases = {
        {"root runs only its child with the lowest y",
         {{1, kRoot, 0, {}, {2, 3}}, Mark(2, "high", 10.0f), Mark(3, "low", -5.0f)},
         {0.1f},
         "S",
         [](BehaviorTreeTest& t) { return t.Marked("low") && !t.Marked("high"); }},
        {"root without children fails", {{1, kRoot}}, {0.1f}, "F"},
        {"selector returns the first success",
         {{1, kRoot, 0, {}, {2}}, {2, kSelector, 0, {}, {3, 4, 5}}, Fail(3, 0), Mark(4, "b", 1), Mark(5, "c", 2)},
         {0.1f},
         "S",
         [](BehaviorTreeTest& t) { return t.Marked("b") && !t.Marked("c"); }},
        {"sequence stops at the first failure",
         {{1, kRoot, 0, {}, {2}}, {2, kSequence, 0, {}, {3, 4, 5}}, Mark(3, "a", 0), Fail(4, 1), Mark(5, "c", 2)},
         {0.1f},
         "F",
         [](BehaviorTreeTest& t) { return t.Marked("a") && !t.Marked("c"); }},
        {"parallel RequireAll succeeds on one success",
         {{1, kRoot, 0, {}, {2}}, {2, kParallel, 0, {{"policy", "RequireAll"}}, {3, 4}}, Fail(3, 0), Mark(4, "b", 1)},
         {0.1f},
         "S"},
        {"parallel without a policy fails on one failure",
         {{1, kRoot, 0, {}, {2}}, {2, kParallel, 0, {}, {3, 4}}, Fail(3, 0), Mark(4, "b", 1)},
         {0.1f},
         "F",
         [](BehaviorTreeTest& t) { return t.Marked("b"); }},
        {"parallel is running while no child failed and one runs",
         {{1, kRoot, 0, {}, {2}}, {2, kParallel, 0, {}, {3, 4}}, Wait(3, "5", 0), Mark(4, "b", 1)},
         {0.1f},
         "R"},
        {"inverter swaps the result", {{1, kRoot, 0, {}, {2}}, {2, kInverter, 0, {}, {3}}, Fail(3)}, {0.1f}, "S"},
        {"repeater 3 over a success",
         {{1, kRoot, 0, {}, {2}}, {2, kRepeater, 0, {{"count", "3"}}, {3}}, Mark(3, "a")},
         {0.1f, 0.1f, 0.1f, 0.1f},
         "RRSR"},
        {"timeout 0.5 at dt 0.2 fails on the third tick without ticking its child",
         {{1, kRoot, 0, {}, {2}}, {2, kTimeout, 0, {{"duration", "0.5"}}, {3}}, Wait(3, "10")},
         {0.2f, 0.2f, 0.2f},
         "RRF",
         [](BehaviorTreeTest& t) { return std::abs(t.Tree().nodeTimers[3] - 0.4f) < 1e-5f; }},
        {"wait succeeds once its time is up and starts again",
         {{1, kRoot, 0, {}, {2}}, Wait(2, "0.3")},
         {0.1f, 0.1f, 0.15f, 0.1f},
         "RRSR"},
        {"70 nested sequences: the node below depth 64 fails",
         nested,
         {0.1f},
         "F",
         [](BehaviorTreeTest& t) {
             // Node 66 sits at depth 65: refused and not recorded; node 65 (depth 64) ran and failed.
             EXPECT_FALSE(t.Marked("deepest"));
             // Checked with count, before operator[] is used on the same container, so that the
             // check itself doesn't create the entry it wants to be absent.
             EXPECT_EQ(t.Tree().nodeStatus.count(66), 0u);
             EXPECT_EQ(t.Tree().nodeStatus[65], 2);
             EXPECT_EQ(t.Tree().nodeMeta[65].lastStatus, 2);
             EXPECT_EQ(t.Tree().nodeMeta[66].lastStatus, kNotTicked);
             return true;
         }},
    };
    // All rows run in one test; the trace names the row in a failure message, as the expectations
    // alone would not tell which one broke.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Add(MakeTree(c.nodes, 1));
        // Runs all steps first, so the check below sees the state after the last one and not after
        // each tick.
        EXPECT_EQ(Ticks(c.steps), c.results);
        if (c.after) {
            EXPECT_TRUE(c.after(*this));
        }
    }
}

TEST_F(BehaviorTreeTest, BlackboardComparisonsByTag)
{
    // One key for each value type, so that the table can show which operators a type supports. The
    // tree gets these as its starting blackboard, without a node that sets them.
    const Scene::Json defaults = {{"blackboardDefaults",
                                   {{{"key", "i"}, {"val", {{"type", "int"}, {"value", 3}}}},
                                    {{"key", "f"}, {"val", {{"type", "float"}, {"value", 2.5}}}},
                                    {{"key", "s"}, {"val", {{"type", "string"}, {"value", "door"}}}},
                                    {{"key", "b"}, {"val", {{"type", "bool"}, {"value", true}}}},
                                    {{"key", "v"}, {"val", {{"type", "vector3"}, {"value", {1, 2, 3}}}}},
                                    {{"key", "e"}, {"val", {{"type", "entity"}, {"value", 0}}}}}}};
    struct Case {
        const char* key;
        const char* op; ///< null: no operator property ("==")
        const char* value;
        bool success;
    };
    // The type of the stored value decides how the text is read and which operators count. Numbers
    // are read up to the first bad character, so "4x" is 4 and 3 >= 4 is false. Strings and bools
    // know only == and !=, which is why "door" < "z" fails. Vectors, entities, unknown operators
    // such as "=>" and missing keys fail outright. NaN differs from everything, so != succeeds and
    // < doesn't.
    const Case cases[] = {
        {"i", "==", "3", true},       {"i", "!=", "3", false},    {"i", "<", "4", true},       {"i", ">", "3", false},
        {"i", "<=", "3", true},       {"i", ">=", "4x", false},   {"i", nullptr, "3.9", true}, // atol takes the 3
        {"f", ">", "2.25", true},     {"f", "<=", "2.5", true},   {"f", "==", "abc", false},   {"f", "!=", "nan", true},
        {"f", "<", "nan", false},     {"s", "==", "door", true},  {"s", "!=", "Door", true},   {"s", "<", "z", false},
        {"b", "==", "true", true},    {"b", "==", "True", false}, {"b", "!=", "false", true},  {"b", ">", "x", false},
        {"i", "=", "3", false},       {"i", "=>", "3", false},    {"v", "==", "1", false},     {"e", "==", "0", false},
        {"missing", "==", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + (c.op ? c.op : "(none)") + " " + c.value);
        std::map<std::string, std::string> properties = {{"key", c.key}, {"value", c.value}};
        // A null operator leaves the property out altogether, which is how the default comparison
        // gets tested; with an empty text the property would still be there.
        if (c.op != nullptr) {
            properties["operator"] = c.op;
        }
        // The comparison is the root's only child, so the tree's result is the comparison's
        // result.
        Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kCompare, 0, properties}}, 1, defaults));
        EXPECT_EQ(Ticks({0.1f}), c.success ? "S" : "F");
    }
}

TEST_F(BehaviorTreeTest, SetBlackboardParsesByType)
{
    struct Case {
        const char* type; ///< null: absent (string)
        const char* value;
        ECS::BlackboardValue stored;
    };
    // Text that doesn't fit the type is no failure: "x" as int stores 0 and "True" as bool stores
    // false, because only the lower-case spelling counts. An unknown type such as "vector3" keeps
    // the text as a string, like an absent type. The expected values spell out their C++ type, so
    // int32_t{12} and 12.0f are not interchangeable here.
    const Case cases[] = {
        {"bool", "true", true},           {"bool", "True", false},
        {"int", "12abc", int32_t{12}},    {"int", "x", int32_t{0}},
        {"float", "2.5e1", 25.0f},        {"float", "0.75", 0.75f},
        {nullptr, "7", std::string("7")}, {"vector3", "1", std::string("1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type ? c.type : "(none)") + " " + c.value);
        std::map<std::string, std::string> properties = {{"key", "k"}, {"value", c.value}};
        if (c.type != nullptr) {
            properties["type"] = c.type;
        }
        Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kSetBlackboard, 0, properties}}, 1));
        EXPECT_EQ(Ticks({0.1f}), "S");
        EXPECT_EQ(Tree().blackboard["k"], c.stored);
    }
    // A key without a value is the one input in this test that makes the node fail.
    Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kSetBlackboard, 0, {{"key", "k"}}}}, 1));
    EXPECT_EQ(Ticks({0.1f}), "F") << "no value";
}

/// Switches LC_NUMERIC to German (decimal comma), building the locale into folder when the system has none.
bool UseDecimalCommaLocale(const std::string& folder)
{
    // The second is the Windows C runtime's name for it.
    for (const char* name : {"de_DE.UTF-8", "German_Germany.1252"}) {
        // setlocale returns null for a locale the system lacks and leaves the current one in
        // place; on success the switch has already happened, so the test of the result is also the
        // change.
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            return true;
        }
    }
    // Compiles the locale into the given folder, which needs no rights on the system's own locale
    // directory. The quotes keep a folder name with spaces in one piece, and the output is thrown
    // away because a missing localedef is an expected outcome.
    const std::string build = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(build.c_str()) != 0) {
        return false;
    }
    // The C library looks for locales in LOCPATH, so this has to be set before the next setlocale
    // call can find the new one.
    Orvek::Testing::SetVariable("LOCPATH", folder.c_str());
    return std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

TEST_F(BehaviorTreeTest, NumbersParseInTheCLocaleWhateverTheUsers)
{
    // A null name only asks for the current setting. The text is copied into a string because
    // later setlocale calls may overwrite the buffer behind the returned pointer.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // Declared before the switch and alive until the test ends, so a locale built in it still has
    // its files while it is in use.
    Orvek::Testing::TempFolder folder;
    if (!UseDecimalCommaLocale(folder.Path().string())) {
        GTEST_SKIP() << "no locale with a decimal comma";
    }
    // A parser that follows the locale would stop at the point and read "2.5" as 2 and "0.5" as 0.
    // A Wait of 0 would finish one repeat per tick and give "RS"; with 0.5, two ticks of 0.25
    // can't finish both repeats, so the result stays "RR".
    Add(MakeTree({{1, kRoot, 0, {}, {2}},
                  {2, kSequence, 0, {}, {3, 4}},
                  {3, kSetBlackboard, 0, {{"key", "k"}, {"value", "2.5"}, {"type", "float"}}},
                  {4, kRepeater, 1, {{"count", "2"}}, {5}},
                  Wait(5, "0.5")},
                 1));
    const std::string results = Ticks({0.25f, 0.25f});
    // The locale belongs to the whole process. It goes back before the checks, so that messages
    // and later tests work with the saved one.
    std::setlocale(LC_NUMERIC, saved.c_str());
    Orvek::Testing::SetVariable("LOCPATH", nullptr);
    EXPECT_EQ(Tree().blackboard["k"], ECS::BlackboardValue(2.5f));
    EXPECT_EQ(results, "RR") << "a Wait of 0.5, not 0, under the repeater";
}

TEST_F(BehaviorTreeTest, ActionsAndConditionsOnTheAgent)
{
    BehaviorTreeComponent& tree = Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kMoveToTarget}}, 1));
    (void)tree;
    EXPECT_EQ(Ticks({0.1f}), "F") << "no AI controller";
    ECS::AIControllerComponent ai;
    // The agent starts at the origin, 10 units away. At speed 2 a tick of 0.5 s moves it 1 unit,
    // so x is 1 afterwards and the node still runs.
    ai.targetPosition = {10, 0, 0};
    ai.moveSpeed = 2.0f;
    world.AddComponent(entity, ai);
    EXPECT_EQ(Ticks({0.5f}), "R");
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(entity)->position.x, 1.0f);
    // Moves the agent by hand to 0.5 from its target instead of ticking all the way there.
    world.GetComponent<ECS::TransformComponent>(entity)->position = {9.5f, 0, 0};
    EXPECT_EQ(Ticks({0.5f}), "S") << "within stopping distance";

    // Patrol walks to its point and then turns to the next one; it never succeeds.
    Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kPatrol}}, 1));
    // Add made a new entity, so the controller must be added again. The first point is 0.5 from
    // the origin and counts as reached.
    ai.patrolPoints = {{0, 0, 0.5f}, {0, 0, 5}};
    world.AddComponent(entity, ai);
    EXPECT_EQ(Ticks({0.1f}), "R");
    // The first tick only turns to the next point without moving. The second then walks 2 * 0.5 =
    // 1 unit towards z = 5, which is why z is exactly 1 below.
    EXPECT_EQ(world.GetComponent<ECS::AIControllerComponent>(entity)->patrolIndex, 1u);
    EXPECT_EQ(Ticks({0.5f}), "R");
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::TransformComponent>(entity)->position.z, 1.0f);

    // Conditions: a target in range, the range property, alive.
    const ECS::Entity target = world.CreateEntity();
    ECS::TransformComponent at;
    at.position = {3, 0, 0};
    world.AddComponent(target, at);
    // The y values 0, 1 and 2 fix the order of the three conditions; the sequence succeeds only if
    // all of them do.
    Add(MakeTree({{1, kRoot, 0, {}, {2}},
                  {2, kSequence, 0, {}, {3, 4, 5}},
                  {3, kHasTarget, 0},
                  {4, kTargetInRange, 1, {{"range", "3.5"}}},
                  {5, kIsAlive, 2}},
                 1));
    ai.target = target;
    world.AddComponent(entity, ai);
    // The target is 3 away and the range is 3.5. The agent has no HealthComponent yet, and the
    // alive condition passes without one.
    EXPECT_EQ(Ticks({0.1f}), "S");
    world.GetComponent<ECS::TransformComponent>(target)->position = {4, 0, 0};
    EXPECT_EQ(Ticks({0.1f}), "F");
    // Puts the target back in range, so that the death below is the only thing left that can fail
    // the sequence.
    world.GetComponent<ECS::TransformComponent>(target)->position = {3, 0, 0};
    ECS::HealthComponent health;
    health.isDead = true;
    world.AddComponent(entity, health);
    EXPECT_EQ(Ticks({0.1f}), "F") << "dead";
}

TEST_F(BehaviorTreeTest, PlayAnimationStartsTheClip)
{
    Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kPlayAnimation, 0, {{"animation", "walk"}}}}, 1));
    // The entity has only a transform and its tree so far. The same tree succeeds on the next
    // tick, once an animator with the clip is there.
    EXPECT_EQ(Ticks({0.1f}), "F") << "no animator";
    ECS::AnimatorComponent animator;
    Animation::AnimationClip clip;
    clip.name = "walk";
    animator.player.clips["walk"] = clip;
    world.AddComponent(entity, animator);
    EXPECT_EQ(Ticks({0.1f}), "S");
    const auto* played = world.GetComponent<ECS::AnimatorComponent>(entity);
    EXPECT_TRUE(played->player.isPlaying);
    EXPECT_EQ(played->player.currentClipName, "walk");
    // The pointer has to lead into the clip map of the stored component; one into the local
    // animator would dangle after this test's scope.
    EXPECT_EQ(played->player.currentClip, &played->player.clips.at("walk"));
}

TEST_F(BehaviorTreeTest, BrokenGraphsFailWithoutCrashing)
{
    // Children through pins: at y 5, at y 1, a pin whose node is missing, a link to a pin no node has, the
    // node itself, and a child without meta.
    Scene::Json record = Testing::TreeRecord(
        {{1, kRoot, 0, {}, {2}}, {2, kSelector, 0, {}, {3, 4, 404, 2}}, Fail(3, 5.0f), Fail(4, 1.0f)}, 1);
    // The record is edited as raw JSON, since a TreeNode list can't express a pin that points to a
    // foreign node.
    Scene::Json& nodes = record["graph"]["nodes"];
    // A link's child is the nodeId of its end pin, not the node that holds the pin. Pin 50 sits in
    // node 5 but names 77, so the child is 77.
    nodes.push_back({{"id", 5}, {"position", {0.0, -9.0}}, {"inputs", {{{"id", 50}, {"nodeId", 77}}}}});
    // Node 6 is in the graph, so it has a position to sort by, but it has no meta entry and can't
    // be ticked.
    nodes.push_back({{"id", 6}, {"position", {0.0, -3.0}}, {"inputs", {{{"id", 60}, {"nodeId", 6}}}}});
    record["graph"]["links"].push_back({{"id", 90}, {"startPinId", 21}, {"endPinId", 50}});
    record["graph"]["links"].push_back({{"id", 91}, {"startPinId", 21}, {"endPinId", 60}});
    record["graph"]["links"].push_back({{"id", 92}, {"startPinId", 21}, {"endPinId", 30}}); // node 3 twice
    Add(Scene::DeserializeBehaviorTreeComponent(record));

    BehaviorTreeContext context;
    context.tree = &Tree();
    // The order follows y: node 6 at -3, node 4 at 1, node 3 at 5 twice, and 77 last because it
    // has no position. 404 and the node's own id 2 are gone.
    EXPECT_EQ(executor.GetSortedChildren(context, 2), (std::vector<uint32_t>{6, 4, 3, 3, 77}))
        << "by y, duplicates kept, the self link and the pin of no node dropped, the missing node last";
    EXPECT_EQ(Ticks({0.1f}), "F");
    EXPECT_EQ(Tree().nodeStatus.count(6), 0u) << "no meta: nothing recorded";

    Add(MakeTree({{1, kRoot, 0, {}, {2}}}, 9));
    EXPECT_EQ(Ticks({0.1f}), "F") << "a root id with no meta";
    // Node 2 would succeed and leave its mark if it were reached, so the missing mark shows that
    // root id 0 starts nothing.
    Add(MakeTree({{1, kRoot, 0, {}, {2}}, Mark(2, "a")}, 0));
    EXPECT_EQ(Ticks({0.1f}), "F") << "root 0";
    EXPECT_FALSE(Marked("a"));
}

TEST_F(BehaviorTreeTest, FanOutCycleStopsAtTheVisitBudgetAndWarnsOnce)
{
    // Two selectors that list each other twice: without a budget 2^64 visits before the depth limit.
    Add(MakeTree({{1, kRoot, 0, {}, {2}}, {2, kSelector, 0, {}, {3, 3}}, {3, kSelector, 0, {}, {2, 2}}}, 1));
    // Captures from here on, so the counts below cover the ticks of this test alone.
    Orvek::Testing::LogCapture log;
    // Both ticks hit the budget and fail, yet the message appears once: that it was given is
    // remembered with the tree until the reset below.
    EXPECT_EQ(Ticks({0.1f, 0.1f}), "FF");
    EXPECT_EQ(log.Count("needed more than 10000 node visits"), 1u);
    ResetBehaviorTree(Tree());
    EXPECT_EQ(Ticks({0.1f}), "F");
    EXPECT_EQ(log.Count("needed more than 10000 node visits"), 2u) << "a reset tree may warn again";
}

TEST_F(BehaviorTreeTest, AParallelOverManyChildrenIsIndexedOnceAndStopsAtTheBudget)
{
    // Children listed against their editor order, so the index must sort them as the links would.
    constexpr uint32_t kChildren = 12000; // past the visit budget
    // The parallel's child list is filled in the loop through nodes[1]; a reference held across
    // push_back would dangle when the vector grows.
    std::vector<TreeNode> nodes = {{1, kRoot, 0, {}, {2}}, {2, kParallel, 0, {}, {}}};
    for (uint32_t i = 0; i < kChildren; ++i) {
        const uint32_t id = 3 + i;
        nodes[1].children.push_back(id);
        // y falls as the id rises: id 3 gets 12000 and the last id, 12002, gets 1. Sorted by y,
        // the list is therefore the reverse of the order given.
        nodes.push_back(Mark(id, ("k" + std::to_string(id)).c_str(), float(kChildren - i)));
    }
    Add(MakeTree(nodes, 1));
    BehaviorTreeContext context;
    context.tree = &Tree();
    const std::vector<uint32_t>& children = executor.GetSortedChildren(context, 2);
    // Stops the test on a wrong size, as front and back are undefined on an empty vector.
    ASSERT_EQ(children.size(), kChildren);
    EXPECT_EQ(children.front(), 2 + kChildren) << "lowest y first";
    EXPECT_EQ(children.back(), 3u);
    // Asking for children has built the index already, before any tick. Its address is kept to
    // tell later whether it was rebuilt.
    const AI::BehaviorTreeChildren* index = Tree().childrenIndex.get();
    ASSERT_NE(index, nullptr);

    Orvek::Testing::LogCapture log;
    EXPECT_EQ(Ticks({0.1f, 0.1f}), "FF") << "the children past the budget fail";
    // 10000 - 2 = 9998 children get to set their key. The second tick reaches the same ones again,
    // so the size doesn't grow.
    EXPECT_EQ(Tree().blackboard.size(), kTickVisitBudget - 2) << "the root and the parallel took two visits";
    EXPECT_EQ(log.Count("needed more than 10000 node visits"), 1u);
    EXPECT_EQ(Tree().childrenIndex.get(), index) << "found once for the graph, not per tick";

    // A replaced graph is indexed again.
    Tree().graph =
        MakeTree({{1, kRoot, 0, {}, {2}}, {2, kSequence, 0, {}, {4, 3}}, Mark(3, "a"), Mark(4, "b")}, 1).graph;
    // Both children have y 0, and a tie keeps the listed order, so 4 stays ahead of 3. The old
    // index would still return 12000 ids.
    EXPECT_EQ(executor.GetSortedChildren(context, 2), (std::vector<uint32_t>{4, 3}));
    // An id that isn't in the graph gives an empty list.
    EXPECT_TRUE(executor.GetSortedChildren(context, 99).empty());
}

TEST_F(BehaviorTreeTest, SystemHonoursIntervalsDefaultsAndTheSwitches)
{
    // The system is updated before and after it has a World, to show that the first case does
    // nothing.
    BehaviorTreeSystem system;
    system.Update(0.1f); // no World: nothing
    system.Initialize();
    system.SetWorld(&world);

    // Wait 1 s then mark; ticked every 0.5 s with frames of 0.25 s: the fourth run (eighth frame) succeeds.
    Add(MakeTree(
        {{1, kRoot, 0, {}, {2}}, {2, kSequence, 0, {}, {3, 4}}, Wait(3, "1", 0), Mark(4, "done", 1)}, 1,
        {{"tickInterval", 0.5}, {"blackboardDefaults", {{{"key", "x"}, {"val", {{"type", "int"}, {"value", 4}}}}}}}));
    // The first tick replaces the blackboard with the defaults, so a value written earlier is lost
    // while x is 4.
    Tree().blackboard["early"] = true; // written before the first tick: dropped
    // Each run adds the frame's 0.25 s to the Wait, not the 0.5 s between runs. After seven frames
    // there have been three runs and 0.75 s; the eighth brings it to 1 s.
    for (int frame = 1; frame <= 7; ++frame) {
        system.Update(0.25f);
    }
    EXPECT_FALSE(Marked("done"));
    EXPECT_FALSE(Marked("early"));
    EXPECT_EQ(Tree().blackboard["x"], ECS::BlackboardValue(int32_t{4}));
    system.Update(0.25f);
    EXPECT_TRUE(Marked("done"));

    Tree().enabled = false;
    // The old mark has to go, or the check below would find it whether or not the tree ran.
    Tree().blackboard.erase("done");
    system.Update(0.25f);
    system.Update(0.25f);
    EXPECT_FALSE(Marked("done")) << "a disabled tree is skipped";
    Tree().enabled = true;

    Orvek::Testing::LogCapture log;
    // With a World set, Initialize also resets the trees in it: blackboard, timers and the flag
    // that says the defaults are loaded.
    system.Initialize();
    EXPECT_TRUE(log.Contains("BehaviorTreeSystem initialized (1 trees)"));
    EXPECT_TRUE(Tree().blackboard.empty());
    EXPECT_FALSE(Tree().blackboardInitialized);
    EXPECT_TRUE(Tree().nodeTimers.empty());

    system.SetEnabled(false);
    // Two frames make up one interval of 0.5 s, so a system that is on would have ticked the tree
    // and loaded its defaults by now.
    system.Update(0.25f);
    system.Update(0.25f);
    EXPECT_FALSE(Tree().blackboardInitialized) << "a switched-off system ticks nothing";
}

} // namespace
} // namespace Orvek::AI
