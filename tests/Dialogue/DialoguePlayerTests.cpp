/*
 * Runs small hand-built dialogue trees through a DialoguePlayer, with no world or UI around it.
 * Start copies in the variables and walks through automatic nodes until one waits for input;
 * Advance and Choose then move on from there. Side effects leave through the event, action and
 * condition callbacks, so the tests record those and inspect the current node. Several tests reuse
 * one player for many trees, which relies on Start resetting the conversation while the callbacks
 * stay set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Dialogue/DialoguePlayer.h"
#include "DialogueTreeBuilder.h"
#include "Support/LogCapture.h"

namespace Orvek::GUI {
namespace {

using Testing::TreeBuilder;

// Braces fill the condition in field order: source, variable, operator, value.
DialogueCondition On(const std::string& variable, DialogueOperator op, const std::string& value)
{
    return {DialogueConditionSource::Variable, variable, op, value};
}

// Ordering operators compare as numbers only if both sides yield one, otherwise byte by byte as
// texts; equality skips the numeric step, so "1.0" and "1" differ.
TEST(DialoguePlayerTest, VariableConditionsCompareNumbersOrElseTexts)
{
    struct Case {
        const char* v;
        DialogueOperator op;
        const char* w;
        bool holds;
    };
    const Case cases[] = {
        {"10", DialogueOperator::GreaterThan, "9", true},       // numbers, not texts ("10" < "9")
        {"abc", DialogueOperator::LessThan, "abd", true},       // texts
        {"", DialogueOperator::LessThan, "1", true},            // no number: the empty text orders first
        {"12apples", DialogueOperator::GreaterThan, "9", true}, // the numeric prefix 12
        {"1e400", DialogueOperator::LessThan, "0", false},      // out of range: texts, "1e400" after "0"
        {"1e400", DialogueOperator::GreaterThan, "0", true},
        {"1.0", DialogueOperator::Equals, "1", false}, // equality is always textual
        {"1.0", DialogueOperator::NotEquals, "1", true},
        {"  7", DialogueOperator::LessThan, "8", true},         // leading blanks skipped
        {"\xC3\xA9", DialogueOperator::GreaterThan, "z", true}, // bytes compare unsigned
        {"ab", DialogueOperator::LessThan, "abc", true},        // a proper prefix first
    };
    DialoguePlayer player;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.v) + " vs " + c.w);
        player.SetVariable("x", c.v);
        EXPECT_EQ(player.EvaluateCondition(On("x", c.op, c.w)), c.holds);
    }
    // An empty variable name fails outright, although "" equals "" would hold; a named but unset
    // variable reads as empty text, so the next check does hold.
    EXPECT_FALSE(player.EvaluateCondition(On("", DialogueOperator::Equals, "")));
    EXPECT_TRUE(player.EvaluateCondition(On("unset", DialogueOperator::Equals, "")));
    // x still holds "ab" from the last case; the raw operator value must give false instead of
    // falling into one of the comparisons.
    EXPECT_FALSE(player.EvaluateCondition(On("x", static_cast<DialogueOperator>(7), "")));
    // Other sources go to the owner's callback and fail without one.
    const DialogueCondition quest{DialogueConditionSource::Quest, "q", DialogueOperator::Equals, "active"};
    EXPECT_FALSE(player.EvaluateCondition(quest));
    player.SetConditionCallback([](const DialogueCondition& c) { return c.variable == "q"; });
    EXPECT_TRUE(player.EvaluateCondition(quest));
}

// One Start must pass nodes 1 to 5 and stop at the text node 6. The start variables say "sad", so
// reaching node 4 proves that node 2 stored "glad" before node 3 compared it; the false branch, 9,
// names no node.
TEST(DialoguePlayerTest, AutomaticNodesRunUntilOneWaits)
{
    TreeBuilder b;
    b.Root(1);
    b.Add(1, DialogueNodeType::Root, 2);
    // The reference points into the tree's node list, so a node is filled in before the next Add
    // can move it.
    GUI::DialogueNode& set = b.Add(2, DialogueNodeType::SetVariable, 3);
    set.variableName = "mood";
    set.variableValue = "glad";
    GUI::DialogueNode& branch = b.Add(3, DialogueNodeType::Condition);
    branch.condition = On("mood", DialogueOperator::Equals, "glad");
    branch.trueNodeId = 4;
    branch.falseNodeId = 9;
    b.Add(4, DialogueNodeType::Event, 5).eventName = "wave";
    b.Add(5, DialogueNodeType::QuestAction, 6).questId = "find_key";
    b.Text(6, "Hello", 7);
    b.Add(7, DialogueNodeType::End);

    std::vector<std::string> seen;
    DialoguePlayer player;
    player.SetEventCallback([&](const std::string& name) { seen.push_back("event " + name); });
    player.SetActionCallback([&](const DialogueNode& node) { seen.push_back("action " + node.questId); });
    player.Start(b.tree, {{"mood", "sad"}, {"kept", "1"}});
    ASSERT_TRUE(player.IsActive());
    EXPECT_TRUE(player.IsWaiting());
    ASSERT_NE(player.GetCurrentNode(), nullptr);
    EXPECT_EQ(player.GetCurrentNode()->id, 6u);
    EXPECT_EQ(seen, (std::vector<std::string>{"event wave", "action find_key"}));
    EXPECT_EQ(player.GetVariable("kept"), "1");

    player.Advance();
    EXPECT_FALSE(player.IsActive());
    EXPECT_EQ(player.GetCurrentNode()->id, 7u); // the end node stays current
    player.Advance();                           // ended: nothing moves
    EXPECT_EQ(player.GetCurrentNode()->id, 7u);

    // A new start drops the earlier variables.
    player.Start(b.tree, {});
    EXPECT_TRUE(player.GetVariable("kept").empty());
}

// The variable "never" is not set and reads as "", so the conditions on "a" and "b" fail and only
// "c" is offered. Choose counts within the offered choices: index 0 means "c" and leads to node 4.
TEST(DialoguePlayerTest, ChooseSelectsAmongTheAvailableChoicesOnly)
{
    TreeBuilder b;
    b.Choice(1, "Which?", {{"a", 2}, {"b", 3}, {"c", 4}});
    // Node 1 was added first, so it sits at index 0 of the list; ids and positions are unrelated.
    b.tree.nodes[0].choices[0].hasCondition = true;
    b.tree.nodes[0].choices[0].showCondition = On("never", DialogueOperator::Equals, "x");
    b.tree.nodes[0].choices[1].hasCondition = true;
    b.tree.nodes[0].choices[1].showCondition = On("never", DialogueOperator::Equals, "y");
    b.Root(1).Text(2, "A");
    b.Text(3, "B");
    b.Text(4, "C");

    DialoguePlayer player;
    player.Start(b.tree, {});
    ASSERT_EQ(player.GetAvailableChoices().size(), 1u);
    player.Choose(1); // at the available count: nothing
    EXPECT_EQ(player.GetCurrentNode()->id, 1u);
    player.Choose(0); // the only one offered is the third
    EXPECT_EQ(player.GetCurrentNode()->id, 4u);
    EXPECT_TRUE(player.IsWaiting());

    // Advancing a choice node follows its nextNodeId; the default 0 names no node and ends the conversation.
    player.Start(b.tree, {});
    player.Advance();
    EXPECT_FALSE(player.IsActive());
    EXPECT_EQ(player.GetCurrentNode(), nullptr);
}

// Automatic nodes are processed up to a depth of 128 per walk, so a tree that never waits still
// returns control. Trees with missing nodes, unnamed variables or unknown node types must also
// leave the player in a defined state.
TEST(DialoguePlayerTest, LoopsAndBrokenTreesEndWithinTheStepLimit)
{
    TreeBuilder loop;
    loop.Root(5).Add(5, DialogueNodeType::Root, 5);
    Testing::LogCapture log;
    DialoguePlayer player;
    int events = 0;
    player.SetEventCallback([&](const std::string&) { ++events; });
    player.Start(loop.tree, {});
    EXPECT_FALSE(player.IsActive());
    // Counted before the next tree runs, because the one capture spans the whole test.
    EXPECT_EQ(log.Count("DialoguePlayer::ProcessNode exceeded max recursion depth (128), deactivating"), 1u);

    // 128 event nodes pass; the 129th automatic node is refused.
    TreeBuilder events129;
    // Events 1 to 129 are chained by id + 1 and would lead to text node 130. The counter is still
    // 0 here, since the loop tree held no event node.
    for (uint32_t id = 1; id <= 129; ++id) {
        events129.Add(id, DialogueNodeType::Event, id + 1);
    }
    events129.Root(1).Text(130, "late");
    player.Start(events129.tree, {});
    EXPECT_EQ(events, 128);
    EXPECT_FALSE(player.IsActive());

    // The root id 3 matches no node, so the conversation ends at once.
    TreeBuilder missing;
    missing.Root(3).Text(1, "never");
    player.Start(missing.tree, {});
    EXPECT_FALSE(player.IsActive());

    // A SetVariable node without a name is logged and skipped, and the walk goes on to its next
    // node.
    TreeBuilder unnamed;
    unnamed.Root(1).Add(1, DialogueNodeType::SetVariable, 2);
    unnamed.Text(2, "after");
    player.Start(unnamed.tree, {});
    EXPECT_TRUE(player.IsWaiting());
    EXPECT_EQ(log.Count("SetVariable node 1 has empty variable name, skipping"), 1u);

    // A node of an unknown type halts the walk: the player stays active without waiting, and
    // Advance leaves node 1 current because it acts only on a waiting node.
    TreeBuilder unknown;
    unknown.Root(1).Add(1, static_cast<DialogueNodeType>(40), 2);
    unknown.Text(2, "never");
    player.Start(unknown.tree, {});
    EXPECT_TRUE(player.IsActive());
    EXPECT_FALSE(player.IsWaiting());
    player.Advance();
    EXPECT_EQ(player.GetCurrentNode()->id, 1u);
}

// A leading number is enough and the rest is ignored. Text without digits, or a value too large
// for a double, gives no result rather than 0 or infinity, which is what sends the comparisons
// above to their textual form.
TEST(DialoguePlayerTest, TextToNumberFollowsTheCLibrary)
{
    EXPECT_EQ(DialogueTextToNumber(" 12apples"), 12.0);
    EXPECT_EQ(DialogueTextToNumber("-0.5"), -0.5);
    EXPECT_FALSE(DialogueTextToNumber("apples"));
    EXPECT_FALSE(DialogueTextToNumber(""));
    EXPECT_FALSE(DialogueTextToNumber("1e400"));
}

} // namespace
} // namespace Orvek::GUI
