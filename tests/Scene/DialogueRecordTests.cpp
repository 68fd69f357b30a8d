/*
 * Checks the dialogueBox, dialogue, questFlow and questState records: their defaults, their
 * handling of malformed input and their limits on size. Most tests are tables for RunRecordCases,
 * with two helpers that build input too long to write out by hand. In these tables an expected
 * nullptr stands for a key that the written record does not hold. The last test fills real
 * components and sends each through write, read and write again, comparing the two JSON values.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "Scene/RecordCases.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// Builds a dialogue record with count numbered lines; Lines(2) gives {"dialogueLines": ["l0",
// "l1"]}. The last line is numbered count - 1, which lets a case tell which end of an overlong
// list was dropped.
std::string Lines(int count)
{
    std::string list = "[";
    for (int i = 0; i < count; ++i) {
        list += (i == 0 ? "\"l" : ", \"l") + std::to_string(i) + "\"";
    }
    return R"({"dialogueLines": )" + list + "]}";
}

/// A string field of the record holding a run of "é" (two bytes each) that starts at an odd byte.
std::string OddAccents(const char* key, int accents)
{
    // The leading single byte puts accent number i at bytes 1 + 2i and 2 + 2i. A cut after an even
    // number of bytes therefore always lands in the middle of a character, as long as the text
    // reaches that far.
    std::string text = "x";
    for (int i = 0; i < accents; ++i) {
        text += "\xC3\xA9";
    }
    return std::string(R"({")") + key + R"(": ")" + text + R"("})";
}

// A colour is taken only from an array of at least three numbers. [1, 0] keeps the default whole
// and does not mix in its two values, while a fourth component is ignored. isBuilt is not written
// back even when the input gives it.
TEST(DialogueRecordTest, DialogueBoxReadsItsKeysAndColoursOnlyWhole)
{
    const char* b = "dialogueBox";
    Testing::RunRecordCases({
        Keeps(b, "{}", "", 17),
        Reads(b, "{}", "/continueText", ">>>"),
        Reads(b, "{}", "/boxHeight", 200.0),
        Reads(b, R"({"boxColor": [1, 0]})", "/boxColor", Json::array({0.05, 0.05, 0.08})),
        Reads(b, R"({"boxColor": [1, 0, 0, 0.5]})", "/boxColor", Json::array({1.0, 0.0, 0.0})),
        Reads(b, R"({"textColor": 3})", "/textColor", Json::array({0.9, 0.9, 0.9})),
        Reads(b, R"({"showPortrait": false, "portraitSize": 64})", "/showPortrait", false),
        Reads(b, R"({"isBuilt": true, "panelElementId": 4})", "/isBuilt", nullptr),
        Fails(b, R"({"boxHeight": "tall"})", "type must be number, but is string"),
    });
}

// The limit is 10000 lines and the first ones are kept: of l0 to l10000, index 9999 still holds
// l9999. Elements differ in strictness: a number among the choices becomes an empty choice and
// keeps its place, but a number among the lines is an error. Empty variables and a tree without
// nodes are left out of the written record, whereas empty choices are written as [].
TEST(DialogueRecordTest, DialogueReadsLinesChoicesTreeAndVariables)
{
    const char* d = "dialogue";
    Testing::RunRecordCases({
        Reads(d, "{}", "/choices", Json::array()),
        Reads(d, "{}", "/dialogueTree", nullptr),
        Reads(d, "{}", "/variables", nullptr),
        Reads(d, "{}", "/charDelay", 0.05),
        Keeps(d, Lines(10000), "/dialogueLines", 10000),
        // Written whole but once refused whole: one save and load kept no line at all.
        Keeps(d, Lines(10001), "/dialogueLines", 10000, "dialogue"),
        Reads(d, Lines(10001), "/dialogueLines/9999", "l9999"),
        Reads(d, R"({"dialogueLines": "hello"})", "/dialogueLines", Json::array()),
        Fails(d, R"({"dialogueLines": ["a", 5]})", "type must be string, but is number"),
        Keeps(d, R"({"choices": [5, {"text": "Go"}]})", "/choices", 2),
        Reads(d, R"({"choices": [5, {"text": "Go"}]})", "/choices/0", Json({{"text", ""}, {"nextDialogueId", ""}})),
        Reads(d, R"({"choices": [5, {"text": "Go"}]})", "/choices/1", Json({{"text", "Go"}, {"nextDialogueId", ""}})),
        Reads(d, R"({"choices": {"text": "Go"}})", "/choices", Json::array()),
        Reads(d, R"({"variables": {"mood": "glad"}})", "/variables", Json({{"mood", "glad"}})),
        Reads(d, R"({"variables": [1]})", "/variables", nullptr),
        Fails(d, R"({"variables": {"mood": 3}})", "type must be string, but is number"),
        // A tree with a name but no nodes is not written.
        Reads(d, R"({"dialogueTree": {"treeName": "t"}})", "/dialogueTree", nullptr),
        Reads(d, R"({"dialogueTree": {"nodes": [{"id": 2}]}})", "/dialogueTree/nodes/0/id", 2),
        Reads(d, R"({"dialogueTree": "tree"})", "/dialogueTree", nullptr),
        Fails(d, R"({"dialogueTree": {"nodes": [{"id": "2"}]}})", "type must be number, but is string"),
        Fails(d, R"({"dialogueTree": {"nodes": [{"text": 4}]}})", "type must be string, but is number"),
    });
}

TEST(DialogueRecordTest, LongStringsAreCutOnCharacterBoundaries)
{
    // 1 + 2 * 600 bytes: the 1024-byte cut falls inside a character and backs off to 1023 bytes.
    const char* d = "dialogue";
    // One byte and 511 accents of two bytes each: 1 + 2 * 511 = 1023.
    const std::string cut1023 = "x" + [] {
        std::string s;
        for (int i = 0; i < 511; ++i) {
            s += "\xC3\xA9";
        }
        return s;
    }();
    // The last case is the tightest one: cut1023 and one more accent make 1025 bytes, a single
    // byte over the limit, and the whole accent has to go.
    Testing::RunRecordCases({
        Reads(d, OddAccents("speakerName", 600), "/speakerName", cut1023),
        Reads("questFlow", OddAccents("questId", 600), "/questId", cut1023),
        Reads(d, R"({"choices": [{"nextDialogueId": ")" + cut1023 + "\xC3\xA9" + R"("}]})", "/choices/0/nextDialogueId",
              cut1023),
    });
}

// nodeMeta is keyed by node id, so two entries for node 3 leave one, with the nodeType of the
// later. Codes out of range fall back to 0, as nodeType 9 and status 4 do. Unlike dialogue
// choices, a nodeMeta or objectiveFlags element that is not an object is an error, because the
// library's value() works on objects only. Empty properties are not written.
TEST(DialogueRecordTest, QuestRecordsReadTheirKeys)
{
    const char* f = "questFlow";
    const char* s = "questState";
    Testing::RunRecordCases({
        Reads(f, "{}", "/nodeMeta", Json::array()),
        Reads(f, "{}", "/enabled", true),
        Reads(f, R"({"graph": 5})", "/graph/nodes", Json::array()),
        Reads(f, R"({"nodeMeta": [{"nodeId": 3, "nodeType": 9}]})", "/nodeMeta/0",
              Json({{"nodeId", 3}, {"nodeType", 0}})),
        Keeps(f, R"({"nodeMeta": [{"nodeId": 3, "nodeType": 1}, {"nodeId": 3, "nodeType": 2}]})", "/nodeMeta", 1),
        Reads(f, R"({"nodeMeta": [{"nodeId": 3, "nodeType": 1}, {"nodeId": 3, "nodeType": 2}]})",
              "/nodeMeta/0/nodeType", 2),
        Reads(f, R"({"nodeMeta": [{"nodeId": 1, "properties": {"targetCount": "3"}}]})", "/nodeMeta/0/properties",
              Json({{"targetCount", "3"}})),
        Fails(f, R"({"nodeMeta": [7]})", "cannot use value() with number"),
        Fails(f, R"({"nodeMeta": [{"nodeId": "a"}]})", "type must be number"),
        Fails(f, R"({"nodeMeta": [{"properties": {"a": 1}}]})", "type must be string, but is number"),

        Keeps(s, "{}", "", 5),
        Reads(s, R"({"status": 4})", "/status", 0),
        Reads(s, R"({"status": 2})", "/status", 2),
        Reads(s, R"({"currentObjective": 2.7})", "/currentObjective", 2.0),
        Reads(s, R"({"objectiveFlags": [{"name": "door"}]})", "/objectiveFlags/0",
              Json({{"name", "door"}, {"complete", false}})),
        Reads(s, R"({"objectiveFlags": [{"complete": 1}]})", "/objectiveFlags/0",
              Json({{"name", ""}, {"complete", true}})),
        Reads(s, R"({"objectiveFlags": {"name": "door"}})", "/objectiveFlags", Json::array()),
        Fails(s, R"({"objectiveFlags": ["door"]})", "cannot use value() with string"),
    });
}

TEST(DialogueRecordTest, DialogueAndQuestRecordsSurviveASaveAndLoad)
{
    ECS::World world;
    const ECS::Entity entity = world.CreateEntity();
    ECS::DialogueComponent dialogue;
    dialogue.dialogueLines = {"Hello", "caf\xC3\xA9"};
    dialogue.choices = {{"Yes", "yes_branch"}};
    dialogue.variables = {{"mood", "glad"}};
    GUI::DialogueNode node;
    node.id = 1;
    node.type = GUI::DialogueNodeType::Text;
    node.text = "Halt!";
    // The node is needed for the tree to take part in the comparison, since a tree without nodes
    // would be absent from both writes.
    dialogue.dialogueTree.nodes.push_back(node);
    dialogue.dialogueTree.rootNodeId = 1;
    world.AddComponent(entity, dialogue);
    ECS::QuestStateComponent state;
    state.questId = "find_key";
    state.status = ECS::QuestStatus::Active;
    state.currentObjective = 2;
    state.objectiveFlags = {{"door", true}, {"key", false}};
    world.AddComponent(entity, state);
    ECS::QuestFlowComponent flow;
    flow.questId = "find_key";
    flow.startNodeId = 4;
    // The first use of index 4 creates the entry, and the next line adds a property to that same
    // entry.
    flow.nodeMeta[4].nodeType = 2;
    flow.nodeMeta[4].properties["duration"] = "3";
    world.AddComponent(entity, flow);

    for (const char* key : {"dialogue", "questState", "questFlow"}) {
        SCOPED_TRACE(key);
        const SceneRecord* record = SceneRecordTable::Get().Find(key);
        ASSERT_NE(record, nullptr);
        Json written;
        ASSERT_TRUE(record->write(world, entity, RecordWriteOptions{}, written));
        // Each key gets its own empty world, so no record can lean on a component restored by
        // another.
        ECS::World reloaded;
        const ECS::Entity copy = reloaded.CreateEntity();
        RecordReadContext context{reloaded, copy, nullptr};
        record->read(context, written);
        Json again;
        ASSERT_TRUE(record->write(reloaded, copy, RecordWriteOptions{}, again));
        EXPECT_EQ(again, written);
    }
}

} // namespace
} // namespace Orvek::Scene
