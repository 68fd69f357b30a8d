/*
 * Feeds JSON text straight to the visual script read and write functions, without a world or a
 * scene loader. Two tables, run as parameterised tests, cover the entries keyed by node id and the
 * typed variables; the other tests check written keys and exceptions. The main rule they pin down
 * is that a bad eventNodes or nodeMeta entry is skipped with one logged warning, while wrong types
 * in the other places tested throw a JSON exception.
 */
#include <string>

#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/SceneRecordsVisualScript.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::VisualScriptComponent;
using Scene::DeserializeVisualScriptComponent;
using Scene::Json;
using Scene::SerializeVisualScriptComponent;
using VisualScript::PinType;
using VisualScript::Value;

VisualScriptComponent ReadVisualScript(const char* text) { return DeserializeVisualScriptComponent(Json::parse(text)); }

TEST(VisualScriptRecordTest, EmptyObjectReadsAsAnEnabledEmptyScriptAndWritesTheAlwaysKeys)
{
    const VisualScriptComponent component = ReadVisualScript("{}");
    EXPECT_TRUE(component.enabled);
    EXPECT_EQ(component.graph.nextNodeId, 1u);
    const Json written = SerializeVisualScriptComponent(component);
    // Whole objects are compared, so an extra key fails as well: customEventNodes is absent
    // because the script has none.
    EXPECT_EQ(written, Json::parse(R"({"graph": {"nextNodeId": 1, "nextPinId": 1, "nextLinkId": 1, "nodes": [],
        "links": []}, "variables": [], "eventNodes": {}, "nodeMeta": {}, "enabled": true})"));
}

struct EntryCase {
    const char* record;
    std::size_t events;  ///< entries read into eventNodes
    std::size_t meta;    ///< entries read into nodeMeta
    const char* warning; ///< logged once, or null for none
};

// A key is read from the digits at its start: 7abc counts as 7, while abc has none. 300 parses but
// exceeds the 255 an event node key may hold; 99999999999 is already too big to parse and so gets
// the other warning. Node ids in nodeMeta go up to 4294967295, and one more is refused. A numeric
// property drops the whole of node 5, yet node 6 is still read, hence one entry.
const EntryCase kEntries[] = {
    {R"({"eventNodes": {"0": 12, "2": 15}})", 2, 0, nullptr},
    {R"({"eventNodes": {"300": 4}})", 0, 0, "Event node ID out of u8 range: 300"},
    {R"({"eventNodes": {"-1": 4}})", 0, 0, "Event node ID out of u8 range: -1"},
    {R"({"eventNodes": {"abc": 4, "1": 2}})", 1, 0, "Invalid event node ID in scene: abc"},
    {R"({"eventNodes": {"3": "x", "1": 2}})", 1, 0, "Invalid event node ID in scene: 3"},
    {R"({"eventNodes": {"7abc": 4}})", 1, 0, nullptr},
    {R"({"eventNodes": {"99999999999": 4}})", 0, 0, "Invalid event node ID in scene: 99999999999"},
    {R"({"nodeMeta": {"5": {"nodeType": "Flow_Delay", "properties": {"seconds": "2"}}}})", 0, 1, nullptr},
    {R"({"nodeMeta": {"5": {"properties": {"seconds": 2}}, "6": {}}})", 0, 1, "Invalid node ID in scene: 5"},
    {R"({"nodeMeta": {"4294967296": {}}})", 0, 0, "Invalid node ID in scene: 4294967296"},
    {R"({"nodeMeta": {"x": {}}})", 0, 0, "Invalid node ID in scene: x"},
    {R"({"nodeMeta": {"4294967295": {}}})", 0, 1, nullptr},
};

class VisualScriptRecordEntries : public ::testing::TestWithParam<EntryCase> {};

TEST_P(VisualScriptRecordEntries, MalformedEntriesAreSkippedWithTheirWarning)
{
    // Must exist before the read, so that it is in place when the warning is logged.
    Testing::LogCapture log;
    const VisualScriptComponent component = ReadVisualScript(GetParam().record);
    EXPECT_EQ(component.eventNodes.size(), GetParam().events);
    EXPECT_EQ(component.nodeMeta.size(), GetParam().meta);
    if (GetParam().warning != nullptr) {
        EXPECT_EQ(log.Count(GetParam().warning), 1u);
    } else {
        // The warnings in the table share the words "node ID", so one search rules out both kinds.
        EXPECT_EQ(log.Count("node ID"), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, VisualScriptRecordEntries, ::testing::ValuesIn(kEntries));

TEST(VisualScriptRecordTest, EntriesReadAsTheirKeysSay)
{
    // An event key of -1 is refused, but a nodeMeta key of -1 is accepted and becomes 4294967295.
    // The number 0 for enabled reads as false.
    const VisualScriptComponent events = ReadVisualScript(R"({"eventNodes": {"0": 12, "7abc": 4}, "customEventNodes":
        {"OnHit": 8}, "nodeMeta": {"-1": {"nodeType": "Flow_Delay", "properties": {"seconds": "2"}}},
        "enabled": 0})");
    EXPECT_EQ(events.eventNodes.at(0), 12u);
    EXPECT_EQ(events.eventNodes.at(7), 4u);
    EXPECT_EQ(events.customEventNodes.at("OnHit"), 8u);
    EXPECT_EQ(events.nodeMeta.at(4294967295u).properties.at("seconds"), "2"); // minus one wraps as strtoul does
    EXPECT_FALSE(events.enabled);
}

struct VariableCase {
    const char* record;
    // Expected after the read and again in the written record; a 12 in the text has become 2 by
    // then.
    uint8_t type;
    Value value;
    const char* written; ///< the "value" written back
};

// in_place_index picks which alternative the Value holds. 2.7 loses its fraction and is held as
// the integer 2. A vector of two numbers leaves the default false in place and is written as three
// zeros. Type 12 is not accepted and becomes 2, whose default is written as 0.0. 0.1 passes
// through a float, which as a double is 0.10000000149011612.
const VariableCase kVariables[] = {
    {R"({"name": "hp", "type": 3, "value": 2.7})", 3, Value(std::in_place_index<1>, 2), "2"},
    {R"({"name": "v", "type": 6, "value": [1, 2]})", 6, Value(false), "[0.0, 0.0, 0.0]"},
    {R"({"name": "e", "type": 10, "value": 9})", 10, Value(std::in_place_index<7>, uint64_t{9}), "9"},
    {R"({"name": "a", "type": 12})", 2, Value(false), "0.0"},
    {R"({"name": "f", "type": 2, "value": 0.1})", 2, Value(std::in_place_index<2>, 0.1f), "0.10000000149011612"},
    // Declared String or Entity but holding the default bool: written as the type's default, which reads back.
    {R"({"name": "s", "type": 4})", 4, Value(false), "\"\""},
    {R"({"name": "id", "type": 10})", 10, Value(false), "0"},
    {R"({"name": "b", "type": 1, "value": 1})", 1, Value(true), "true"},
    {R"({"name": "x", "type": 11, "value": 5})", 11, Value(false), "false"},
};

class VisualScriptVariables : public ::testing::TestWithParam<VariableCase> {};

TEST_P(VisualScriptVariables, ReadByTypeWrittenSoTheyReadBack)
{
    const ECS::VisualScriptVariable variable = Scene::DeserializeVisualScriptVariable(Json::parse(GetParam().record));
    EXPECT_EQ(variable.type, GetParam().type);
    EXPECT_EQ(variable.value, GetParam().value);
    const Json written = Scene::SerializeVisualScriptVariable(variable);
    EXPECT_EQ(written["value"], Json::parse(GetParam().written));
    EXPECT_EQ(written["type"], GetParam().type);
    // Writing the held bool as it stands would break this for an entity variable: type 10 with the
    // value true throws on reading, as a test below shows.
    EXPECT_NO_THROW((void)Scene::DeserializeVisualScriptVariable(written));
}

INSTANTIATE_TEST_SUITE_P(Table, VisualScriptVariables, ::testing::ValuesIn(kVariables));

TEST(VisualScriptRecordTest, ExposedReadsBooleansAndNumbersAndWritesNumbers)
{
    for (const char* text : {R"({"exposed": true})", R"({"exposed": 1.0})"}) {
        const ECS::VisualScriptVariable variable = Scene::DeserializeVisualScriptVariable(Json::parse(text));
        EXPECT_TRUE(variable.exposed) << text;
        // The JSON library treats 1 and 1.0 as equal but true as different, so this fails if the
        // writer emits a boolean.
        EXPECT_EQ(Scene::SerializeVisualScriptVariable(variable)["exposed"], Json(1.0));
    }
}

TEST(VisualScriptRecordTest, WrongTypesOutsideTheSkippedEntriesFailTheRead)
{
    // Each text is valid JSON with one wrong type. Keep it so when adding rows: Json::exception
    // also covers parse errors, so a misspelt text would pass without reaching the reader.
    for (const char* text :
         {R"({"customEventNodes": {"OnHit": "8"}})", R"({"variables": [{"name": 3}]})",
          R"({"variables": [{"type": 2, "value": "x"}]})", R"({"variables": [{"type": 10, "value": true}]})",
          R"({"graph": {"nextNodeId": "one"}})"}) {
        EXPECT_THROW((void)ReadVisualScript(text), Json::exception) << text;
    }
}

TEST(VisualScriptRecordTest, NodeMetaWritesOnlyWhatItHolds)
{
    VisualScriptComponent component;
    // operator[] creates the entry, so node 3 holds a type and nothing else, and its written
    // object has no keys for the empty members.
    component.nodeMeta[3].nodeType = "Debug_Print";
    component.nodeMeta[4] = {"Event_Custom", "Hit", {{"k", "v"}}, {}};
    component.nodeMeta[4].outputValues[9] = Value(true); // run time only
    component.customEventNodes["Hit"] = 4;
    const Json written = SerializeVisualScriptComponent(component);
    EXPECT_EQ(written["nodeMeta"]["3"], Json::parse(R"({"nodeType": "Debug_Print"})"));
    EXPECT_EQ(written["nodeMeta"]["4"],
              Json::parse(R"({"nodeType": "Event_Custom", "customEventName": "Hit", "properties": {"k": "v"}})"));
    const VisualScriptComponent back = DeserializeVisualScriptComponent(written);
    EXPECT_EQ(back.customEventNodes.at("Hit"), 4u);
    EXPECT_TRUE(back.nodeMeta.at(4).outputValues.empty());
}

} // namespace
