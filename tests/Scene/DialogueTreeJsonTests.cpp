/*
 * Tests the conversion of a dialogue tree to JSON and back, without a world or a scene record
 * around it. One test fills a node's fields and compares two writes, and another gives enum values
 * that have no name. The last two separate the kinds of bad input: a malformed shape or an unknown
 * name quietly yields a default, while a value of the wrong JSON type raises the library's
 * type_error.
 */
#include <gtest/gtest.h>

#include <string>

#include "Scene/DialogueTreeJson.h"

namespace Orvek::Scene {
namespace {

using GUI::DialogueConditionSource;
using GUI::DialogueNodeType;
using GUI::DialogueOperator;
using GUI::DialogueTree;

// Text that is not valid JSON would already raise a parse_error here, which is a different
// exception from the type_error that the conversion raises.
DialogueTree Read(const std::string& text) { return DialogueTreeFromJson(Json::parse(text)); }

// Wraps the JSON of one node in a tree, so that a case needs to spell out only the node. The size
// is checked with EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value; the fallback node then keeps an empty list from being indexed.
GUI::DialogueNode ReadNode(const std::string& node)
{
    const DialogueTree tree = Read(R"({"nodes": [)" + node + "]}");
    EXPECT_EQ(tree.nodes.size(), 1u);
    return tree.nodes.empty() ? GUI::DialogueNode{} : tree.nodes[0];
}

// The second node is left at its defaults, which covers the short written form beside the full
// one. Comparing two writes covers the written keys, and the single checks after it confirm that
// values reached the right fields.
TEST(DialogueTreeJsonTest, EveryFieldSurvivesAWriteAndRead)
{
    DialogueTree tree;
    tree.treeName = "guard";
    tree.rootNodeId = 7;
    tree.nextId = 12;
    GUI::DialogueNode node;
    node.id = 7;
    node.type = DialogueNodeType::QuestAction;
    node.speakerName = "Guard";
    node.text = "caf\xC3\xA9";
    node.speakerColor = {0.2f, 0.4f, 0.6f};
    node.nextNodeId = 8;
    node.condition = {DialogueConditionSource::GameFlag, "gold", DialogueOperator::GreaterThan, "9"};
    node.trueNodeId = 9;
    node.falseNodeId = 10;
    node.variableName = "mood";
    node.variableValue = "glad";
    node.eventName = "alarm";
    node.questAction = 2;
    node.questId = "find_key";
    // A negative index must come back as -3, so this field has to stay signed all the way through.
    node.questObjectiveIndex = -3;
    node.cinematicEntityName = "Intro";
    node.gameFlagKey = "met_guard";
    node.gameFlagValue = "1";
    node.editorPosition = {12.5f, -3.25f};
    node.choices.push_back({"Bribe", 11, {DialogueConditionSource::Quest, "q", DialogueOperator::LessThan, "x"}, true});
    node.choices.push_back({"Leave", 0, {}, false});
    tree.nodes.push_back(node);
    tree.nodes.push_back(GUI::DialogueNode{});

    const Json written = DialogueTreeToJson(tree);
    const DialogueTree read = DialogueTreeFromJson(written);
    EXPECT_EQ(DialogueTreeToJson(read), written);
    ASSERT_EQ(read.nodes.size(), 2u);
    EXPECT_EQ(read.nodes[0].questObjectiveIndex, -3);
    EXPECT_EQ(read.nodes[0].condition.op, DialogueOperator::GreaterThan);
    EXPECT_EQ(read.nodes[0].choices[0].showCondition.source, DialogueConditionSource::Quest);
    EXPECT_FLOAT_EQ(read.nodes[0].speakerColor.y, 0.4f);
    EXPECT_FLOAT_EQ(read.nodes[0].editorPosition.y, -3.25f);
    // A condition on the conversation's own variables is written without its source.
    EXPECT_FALSE(written["nodes"][1]["condition"].contains("source"));
    EXPECT_TRUE(written["nodes"][0]["condition"].contains("source"));
}

// Neither code has a name, so the writer puts a fixed word in its place. The node type does not
// survive a load: 40 is written as "Unknown", and that reads back as Text.
TEST(DialogueTreeJsonTest, OutOfRangeCodesAreWrittenAsTheirFallbacks)
{
    DialogueTree tree;
    GUI::DialogueNode node;
    node.type = static_cast<DialogueNodeType>(40);
    node.condition.op = static_cast<DialogueOperator>(9);
    tree.nodes.push_back(node);
    const Json written = DialogueTreeToJson(tree);
    EXPECT_EQ(written["nodes"][0]["type"], "Unknown");
    EXPECT_EQ(written["nodes"][0]["condition"]["op"], "Equals");
    EXPECT_EQ(DialogueTreeFromJson(written).nodes[0].type, DialogueNodeType::Text);
}

TEST(DialogueTreeJsonTest, MalformedShapesKeepTheirDefaults)
{
    const DialogueTree empty = Read("{}");
    EXPECT_TRUE(empty.treeName.empty());
    EXPECT_EQ(empty.rootNodeId, 0u);
    EXPECT_TRUE(empty.nodes.empty());
    EXPECT_EQ(empty.nextId, 1u);
    EXPECT_EQ(Read(R"({"rootNodeId": 3.9})").rootNodeId, 3u);
    EXPECT_TRUE(Read(R"({"nodes": {"id": 1}})").nodes.empty());
    EXPECT_EQ(Read(R"({"nodes": [5, "x"]})").nodes.size(), 2u); // each a default node

    // Lambdas without captures convert to plain function pointers, so each row can carry its own
    // check next to its input.
    struct Case {
        const char* node;
        bool (*holds)(const GUI::DialogueNode&);
    };
    // Colours and positions need their full number of components: [0, 0] keeps the default colour
    // and [4] the default position, while a fourth colour value is ignored. Fractional ids are
    // cut, 5.7 to 5 and 2.2 to 2. In a condition, op is given by name but source by number, 2
    // being GameFlag.
    const Case cases[] = {
        {R"({"type": "text"})", [](const GUI::DialogueNode& n) { return n.type == DialogueNodeType::Text; }},
        {R"({"type": "Unknown"})", [](const GUI::DialogueNode& n) { return n.type == DialogueNodeType::Text; }},
        {R"({"type": "SetGameFlag"})",
         [](const GUI::DialogueNode& n) { return n.type == DialogueNodeType::SetGameFlag; }},
        {R"({"speakerColor": [0, 0]})", [](const GUI::DialogueNode& n) { return n.speakerColor.x == 1.0f; }},
        {R"({"speakerColor": [0.2, 0.4, 0.6, 1.0]})",
         [](const GUI::DialogueNode& n) { return n.speakerColor.x == 0.2f && n.speakerColor.z == 0.6f; }},
        {R"({"editorPosition": [4]})", [](const GUI::DialogueNode& n) { return n.editorPosition.x == 0.0f; }},
        {R"({"id": 5.7, "nextNodeId": 2.2})",
         [](const GUI::DialogueNode& n) { return n.id == 5 && n.nextNodeId == 2; }},
        {R"({"condition": {"variable": "v"}})",
         [](const GUI::DialogueNode& n) { return n.condition.op == DialogueOperator::Equals; }},
        {R"({"condition": {"op": "equals"}})",
         [](const GUI::DialogueNode& n) { return n.condition.op == DialogueOperator::Equals; }},
        {R"({"condition": {"op": "LessThan", "source": 2}})",
         [](const GUI::DialogueNode& n) {
             return n.condition.op == DialogueOperator::LessThan &&
                    n.condition.source == DialogueConditionSource::GameFlag;
         }},
        {R"({"choices": "none"})", [](const GUI::DialogueNode& n) { return n.choices.empty(); }},
        {R"({"choices": [{"text": "a", "hasCondition": true}, 3]})",
         [](const GUI::DialogueNode& n) { return n.choices.size() == 2 && n.choices[0].hasCondition; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        EXPECT_TRUE(c.holds(ReadNode(c.node)));
    }
}

// The strictness holds at each level: tree, node, choice and condition. hasCondition takes only a
// JSON boolean, so 1 is an error here, although several scene records accept a number for a flag.
TEST(DialogueTreeJsonTest, WrongJsonTypesRaiseTheLibrarysError)
{
    for (const char* text :
         {R"({"treeName": 4})", R"({"rootNodeId": "1"})", R"({"nodes": [{"id": "2"}]})", R"({"nodes": [{"text": 3}]})",
          R"({"nodes": [{"type": 1}]})", R"({"nodes": [{"choices": [{"hasCondition": 1}]}]})",
          R"({"nodes": [{"condition": {"value": 9}}]})"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Read(text), Json::type_error);
    }
}

} // namespace
} // namespace Orvek::Scene
