/*
 * Tests two ways of running quests on an ECS world. QuestStateSystem tracks quests by id, with
 * objective flags, a status and elapsed time. The flow functions instead walk a graph of nodes
 * stored on one entity, moving on with each AdvanceQuestFlow call. FlowBuilder assembles such
 * graphs: nodes first, then links, then AddTo puts the flow on an entity. Expected results are
 * often counted in frames, because a node passes control to its successor on the following call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/QuestStateSystem.h"
#include "Support/LogCapture.h"

namespace Orvek::Gameplay {
namespace {

using ECS::Entity;
using ECS::QuestStatus;

// The flags are default-made, so all objectives start open and the quest starts inactive. Ids need
// not be unique, which the test below relies on.
Entity Quest(ECS::World& world, const std::string& id, int objectives)
{
    const Entity e = world.CreateEntity();
    ECS::QuestStateComponent quest;
    quest.questId = id;
    quest.objectiveFlags.resize(static_cast<std::size_t>(objectives));
    world.AddComponent(e, quest);
    return e;
}

TEST(QuestStateTest, ObjectivesByIdAndIndexAndCompletion)
{
    ECS::World world;
    QuestStateSystem quests;
    quests.SetEnabled(true);
    // Two quests share an id and the third differs just in its capital letter, so one call must
    // reach both a and b but leave other alone.
    const Entity a = Quest(world, "rescue", 3);
    const Entity b = Quest(world, "rescue", 3);
    const Entity other = Quest(world, "Rescue", 3);
    auto* first = world.GetComponent<ECS::QuestStateComponent>(a);

    quests.CompleteObjective(&world, "rescue", 0); // inactive: nothing
    EXPECT_FALSE(first->objectiveFlags[0].complete);
    quests.StartQuest(&world, "rescue");
    EXPECT_TRUE(quests.IsQuestActive(&world, "rescue"));
    EXPECT_FALSE(quests.IsQuestActive(&world, "Rescue")) << "ids match exactly";
    EXPECT_FALSE(quests.IsQuestActive(&world, "unknown"));

    // The current objective becomes the finished index plus one, whatever was done before: index 2
    // gives 3, and index 0 then takes it back to 1. It is neither a count nor a maximum.
    quests.CompleteObjective(&world, "rescue", 2);
    EXPECT_EQ(first->currentObjective, 3);
    quests.CompleteObjective(&world, "rescue", 0);
    EXPECT_EQ(first->currentObjective, 1);
    for (const int bad : {-1, 3, 99}) {
        quests.CompleteObjective(&world, "rescue", bad); // out of range: nothing written
    }
    EXPECT_EQ(first->currentObjective, 1);
    EXPECT_TRUE(world.GetComponent<ECS::QuestStateComponent>(b)->objectiveFlags[2].complete) << "both match";

    // Objectives 0 and 2 are done but 1 is still open, so this update adds time and leaves the
    // quest active.
    quests.Update(&world, 0.5f);
    EXPECT_EQ(first->status, QuestStatus::Active);
    EXPECT_FLOAT_EQ(first->timeElapsed, 0.5f);
    // The last open objective is closed here, and the following update finds the quest complete.
    quests.CompleteObjective(&world, "rescue", 1);
    quests.Update(&world, 0.5f);
    EXPECT_TRUE(quests.IsQuestComplete(&world, "rescue"));
    EXPECT_EQ(world.GetComponent<ECS::QuestStateComponent>(other)->status, QuestStatus::Inactive);

    quests.FailQuest(&world, "rescue"); // a completed quest can still fail
    EXPECT_EQ(first->status, QuestStatus::Failed);
    quests.StartQuest(&world, "rescue"); // nothing brings it back
    EXPECT_EQ(first->status, QuestStatus::Failed);

    // A quest without objectives stays active; a disabled system counts nothing.
    const Entity open = Quest(world, "explore", 0);
    quests.StartQuest(&world, "explore");
    quests.Update(&world, 1.0f);
    EXPECT_TRUE(quests.IsQuestActive(&world, "explore"));
    quests.SetEnabled(false);
    quests.Update(&world, 1.0f);
    // The time is still the 1.0 from the enabled update; the second one added nothing.
    EXPECT_FLOAT_EQ(world.GetComponent<ECS::QuestStateComponent>(open)->timeElapsed, 1.0f);
    EXPECT_FALSE(quests.IsQuestActive(nullptr, "explore"));
}

/// A flow built node by node: each node has one input pin and the given number of output pins.
class FlowBuilder {
public:
    // The type numbers used in these tests are 0 for the start, 1 objective, 2 timer, 3 event, 4
    // condition, 6 reward and 7 end. The settings travel as strings in the node's meta, which is
    // keyed by node id and kept apart from the graph, so a test can remove one without the other.
    uint32_t Node(uint8_t type, std::map<std::string, std::string> properties = {}, int outputs = 1)
    {
        VisualScript::GraphNode node;
        node.id = ++m_NextNode;
        node.inputs.push_back({++m_NextPin, "in", 0, 0, node.id});
        for (int i = 0; i < outputs; ++i) {
            node.outputs.push_back({++m_NextPin, "out", 0, 0, node.id});
        }
        flow.graph.nodes.push_back(node);
        flow.nodeMeta[node.id] = ECS::QuestNodeMeta{type, std::move(properties), false};
        return node.id;
    }

    // Joins the chosen output pin of one node to the single input pin of another. Both nodes must
    // already exist and the output index must be below the count given to Node, since neither is
    // checked.
    void Link(uint32_t from, uint32_t to, int output = 0)
    {
        const VisualScript::GraphNode* a = flow.graph.FindNode(from);
        const VisualScript::GraphNode* b = flow.graph.FindNode(to);
        flow.graph.links.push_back({++m_NextLink, a->outputs[static_cast<std::size_t>(output)].id, b->inputs[0].id, 0});
    }

    // Comes last, once the nodes and links are in place, because it hands the finished flow to the
    // world. From then on tests read the flow through FlowOf.
    Entity AddTo(ECS::World& world, uint32_t start)
    {
        flow.startNodeId = static_cast<int32_t>(start);
        flow.questId = "q";
        const Entity e = world.CreateEntity();
        world.AddComponent(e, flow);
        return e;
    }

    ECS::QuestFlowComponent flow;

private:
    // The three counters start far apart, so nodes count from 1, pins from 101 and links from 501.
    // In graphs this small, an id of one kind cannot pass for another.
    uint32_t m_NextNode = 0;
    uint32_t m_NextPin = 100;
    uint32_t m_NextLink = 500;
};

// The entity must hold a flow component, as the pointer is followed without a check.
ECS::QuestFlowComponent& FlowOf(ECS::World& world, Entity e) { return *world.GetComponent<ECS::QuestFlowComponent>(e); }

TEST(QuestFlowTest, AChainEndingFailedTakesFourFrames)
{
    ECS::World world;
    FlowBuilder build;
    const uint32_t start = build.Node(0);
    const uint32_t event = build.Node(3, {{"eventName", "gate_opened"}});
    const uint32_t reward = build.Node(6, {{"rewardType", "gold"}, {"amount", "50"}});
    const uint32_t end = build.Node(7, {{"endStatus", "failed"}});
    build.Link(start, event);
    build.Link(event, reward);
    build.Link(reward, end);
    const Entity e = build.AddTo(world, start);

    Testing::LogCapture log;
    // One node is handled per call: start, then event, then reward. The end node's turn comes in
    // the fourth call, so the status is active through all three. No separate start call is
    // needed; the first advance activates the flow.
    for (int frame = 1; frame <= 3; ++frame) {
        AdvanceQuestFlow(&world, e, 0.016f);
        EXPECT_EQ(FlowOf(world, e).status, QuestStatus::Active) << "frame " << frame;
    }
    EXPECT_TRUE(log.Contains("Quest 'q': Event fired - 'gate_opened'"));
    EXPECT_TRUE(log.Contains("Quest 'q': Reward granted - gold x50"));
    AdvanceQuestFlow(&world, e, 0.016f);
    EXPECT_EQ(FlowOf(world, e).status, QuestStatus::Failed);
    EXPECT_TRUE(log.Contains("Quest 'q': Failed"));
    EXPECT_TRUE(FlowOf(world, e).nodeMeta[end].reached);
    AdvanceQuestFlow(&world, e, 0.016f); // settled
    // Three lines in total, for the event, the reward and the failure, so the extra call after the
    // end logged nothing.
    EXPECT_EQ(log.Count("Quest 'q'"), 3u);

    ResetQuestFlow(&world, e);
    EXPECT_EQ(FlowOf(world, e).status, QuestStatus::Inactive);
    EXPECT_TRUE(FlowOf(world, e).completedNodes.empty());
    EXPECT_FALSE(FlowOf(world, e).nodeMeta[end].reached);
}

TEST(QuestFlowTest, TimersObjectivesConditionsAndBadGraphsSettle)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> properties; ///< of the middle node
        uint8_t type;
        int framesOf100ms; ///< frames of 0.1 s before the end node completes the quest (-1: never within 30)
        int progress = 0;  ///< objective progress added before the run
    };
    // The frame counts include one for the start node and one for the end node. A 0.5 s timer
    // takes 5 frames of 0.1 s, so 7 in all; the 1 s fallback takes 10, so 12. An objective that is
    // already met takes a single frame, so 3.
    const Case cases[] = {
        {"timer of 0.5 s", {{"duration", "0.5"}}, 2, 7},
        {"timer \"0\" lasts 1 s", {{"duration", "0"}}, 2, 12},
        {"timer that does not parse lasts 1 s", {{"duration", "soon"}}, 2, 12},
        {"objective without progress never completes", {{"targetCount", "2"}}, 1, -1},
        {"objective of 2 with 2 done", {{"targetCount", "2"}}, 1, 3, 2},
        {"objective with a target below 1 needs 1", {{"targetCount", "-4"}}, 1, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ECS::World world;
        FlowBuilder build;
        const uint32_t start = build.Node(0);
        const uint32_t middle = build.Node(c.type, c.properties);
        const uint32_t end = build.Node(7);
        build.Link(start, middle);
        build.Link(middle, end);
        const Entity e = build.AddTo(world, start);
        if (c.progress > 0) {
            // Progress is accepted before the flow has run at all, and it is still there when the
            // objective's turn comes.
            EXPECT_TRUE(AddQuestObjectiveProgress(&world, e, middle, c.progress));
        }
        int frames = 0;
        // The cap of 30 frames ends the case that never completes; it lies well above the longest
        // expected run of 12.
        while (FlowOf(world, e).status != QuestStatus::Completed && frames < 30) {
            AdvanceQuestFlow(&world, e, 0.1f);
            ++frames;
        }
        // A run that hit the cap is turned into -1 to match the table, so it cannot be mistaken
        // for one that completed late.
        EXPECT_EQ(FlowOf(world, e).status == QuestStatus::Completed ? frames : -1, c.framesOf100ms);
    }
    EXPECT_FALSE(AddQuestObjectiveProgress(nullptr, 1, 1));
}

TEST(QuestFlowTest, AQuestCompleteConditionTakesItsSecondOutputWhileTheFlowRuns)
{
    ECS::World world;
    FlowBuilder build;
    const uint32_t start = build.Node(0);
    const uint32_t condition = build.Node(4, {{"conditionType", "questComplete"}}, 2);
    const uint32_t yes = build.Node(7, {{"endStatus", "complete"}});
    const uint32_t no = build.Node(7, {{"endStatus", "failed"}});
    build.Link(start, condition);
    // Output 0 is the branch for a condition that holds and output 1 the one for a condition that
    // does not. While the flow is still running its quest is not complete, so control goes to the
    // "failed" end.
    build.Link(condition, yes, 0);
    build.Link(condition, no, 1);
    const Entity e = build.AddTo(world, start);
    // Start, condition and end need three frames; the fourth is spare.
    for (int i = 0; i < 4; ++i) {
        AdvanceQuestFlow(&world, e, 0.1f);
    }
    EXPECT_EQ(FlowOf(world, e).status, QuestStatus::Failed);
    EXPECT_FALSE(FlowOf(world, e).nodeMeta[yes].reached);
}

TEST(QuestFlowTest, ACycleMissingMetaAndDanglingPinsStillSettle)
{
    ECS::World world;
    FlowBuilder build;
    const uint32_t start = build.Node(0);
    const uint32_t a = build.Node(3, {{"eventName", "loop"}});
    const uint32_t b = build.Node(6);
    build.Link(start, a);
    build.Link(a, b);
    build.Link(b, a); // back to a: completed nodes never come back
    const uint32_t orphan = build.Node(3);
    // The node stays in the graph and can still be linked to, but the flow has no type or settings
    // for it.
    build.flow.nodeMeta.erase(orphan);
    build.Link(b, orphan);
    build.flow.graph.links.push_back({999, build.flow.graph.FindNode(a)->outputs[0].id, 4242, 0}); // names no pin
    const Entity e = build.AddTo(world, start);

    Testing::LogCapture log;
    for (int i = 0; i < 20; ++i) {
        AdvanceQuestFlow(&world, e, 0.1f);
    }
    ECS::QuestFlowComponent& flow = FlowOf(world, e);
    // The link from b back to a would fire the event again and again over 20 frames if completed
    // nodes could become active once more.
    EXPECT_EQ(log.Count("Event fired - 'loop'"), 1u);
    EXPECT_EQ(flow.status, QuestStatus::Active) << "no end node: active and idle";
    EXPECT_EQ(flow.activeNodes, (std::set<uint32_t>{orphan})) << "the node without meta waits, skipped";
    EXPECT_EQ(flow.completedNodes, (std::set<uint32_t>{start, a, b}));

    flow.enabled = false;
    // Adds a second active node by hand; both are still there after the call, so the disabled flow
    // neither ran nor cleared them.
    flow.activeNodes.insert(a);
    AdvanceQuestFlow(&world, e, 0.1f);
    EXPECT_EQ(flow.activeNodes.size(), 2u) << "a disabled flow does nothing";
}

} // namespace
} // namespace Orvek::Gameplay
