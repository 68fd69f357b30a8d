/*
 * Covers reading a script component from JSON and writing it back. Literal text goes through
 * ReadScripts into the deserializer, and the result is examined directly or sent through the
 * serializer to see its written form. Wrong shapes and mismatched property values fall back to
 * defaults, while a script path of the wrong type throws.
 */
#include <gtest/gtest.h>

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneRecordsScript.h"

namespace {

using nlohmann::json;
using namespace Orvek::Scene;
using Orvek::ECS::ScriptComponent;

ScriptComponent ReadScripts(const char* text) { return DeserializeScriptComponent(json::parse(text)); }

TEST(ScriptRecord, ShapesOfTheScriptList)
{
    EXPECT_TRUE(ReadScripts("{}").scripts.empty());
    EXPECT_TRUE(ReadScripts(R"({"scripts": 5})").scripts.empty());
    // The list is written even when it is empty.
    EXPECT_EQ(SerializeScriptComponent(ReadScripts("{}")), json::parse(R"({"scripts": []})"));

    // An entry that is no object still takes its place in the list, with default values.
    const ScriptComponent plain = ReadScripts(R"({"scripts": [7]})");
    ASSERT_EQ(plain.scripts.size(), 1u);
    EXPECT_TRUE(plain.scripts[0].enabled);
    EXPECT_TRUE(plain.scripts[0].path.empty());

    // Text beyond the limits is cut, not rejected; 5000 and 2000 bytes must stay above the two
    // limits for this to show anything.
    json record = {
        {"scripts", {{{"path", std::string(5000, 'p')}, {"class", std::string(2000, 'c')}, {"enabled", false}}}}};
    const ScriptComponent cut = DeserializeScriptComponent(record);
    EXPECT_EQ(cut.scripts[0].path.size(), kMaxScriptPathBytes);
    EXPECT_EQ(cut.scripts[0].className.size(), kMaxScriptClassBytes);
    EXPECT_FALSE(cut.scripts[0].enabled);

    EXPECT_THROW(ReadScripts(R"({"scripts": [{"path": 3}]})"), json::type_error);
}

TEST(ScriptRecord, PropertyValuesByTag)
{
    struct Case {
        const char* property;
        uint8_t type;
        const char* check; // what the value reads as, in the writer's form
    };
    // A tag outside the known range, such as 9 or -1, becomes 1, and so does a property that is no
    // object. The value must then suit the tag: 1 accepts the integer 2 as 2.0, but 0 turns 3.5
    // into 0 and 7 turns 42.0 into 0. Tag 5 needs three numbers; two give zeros and a fourth is
    // dropped.
    const Case cases[] = {
        {R"({"type": 1, "value": 2})", 1, "2.0"},
        {R"({"type": 0, "value": 3.5})", 0, "0"},
        {R"({"type": 0, "value": true})", 0, "0"},
        {R"({"type": 9, "value": 5})", 1, "5.0"},
        {R"({"type": -1})", 1, "0.0"},
        {R"({"type": 2, "value": 1})", 2, "false"},
        {R"({"type": 2, "value": true})", 2, "true"},
        {R"({"type": 5, "value": [1, 2]})", 5, "[0.0,0.0,0.0]"},
        {R"({"type": 5, "value": [1, 2, 3, 4]})", 5, "[1.0,2.0,3.0]"},
        {R"({"type": 7, "value": 42})", 7, "42"},
        {R"({"type": 7, "value": 42.0})", 7, "0"},
        {R"({"type": 8, "value": 2})", 8, "2"},
        {R"({"type": 3, "value": "hi"})", 3, "\"hi\""},
        {R"(5)", 1, "0.0"},
    };
    for (const Case& c : cases) {
        const std::string text = std::string(R"({"scripts": [{"properties": {"p": )") + c.property + "}}]}";
        const ScriptComponent component = ReadScripts(text.c_str());
        ASSERT_EQ(component.scripts[0].properties.size(), 1u) << c.property;
        const auto& property = component.scripts[0].properties[0];
        // Being present in the scene marks a property as overridden, and the writer needs that
        // mark to write it out again.
        EXPECT_TRUE(property.overridden);
        EXPECT_EQ(property.type, c.type) << c.property;
        const json written = SerializeScriptComponent(component);
        EXPECT_EQ(written["scripts"][0]["properties"]["p"]["type"], c.type) << c.property;
        EXPECT_EQ(written["scripts"][0]["properties"]["p"]["value"].dump(), c.check) << c.property;
    }
}

TEST(ScriptRecord, PropertiesKeepKeyOrderAndOnlySceneValuesAreWritten)
{
    // The text has "b" first; JSON objects are sorted by key, so "a" comes out first.
    ScriptComponent component = ReadScripts(R"({"scripts": [{"properties": {"b": 1, "a": 2}}]})");
    ASSERT_EQ(component.scripts[0].properties.size(), 2u);
    EXPECT_EQ(component.scripts[0].properties[0].name, "a");
    EXPECT_EQ(component.scripts[0].properties[1].name, "b");

    component.scripts[0].properties[0].overridden = false;
    const json written = SerializeScriptComponent(component);
    EXPECT_FALSE(written["scripts"][0]["properties"].contains("a"));
    // With no overridden property left, the whole "properties" key goes, not just its contents.
    component.scripts[0].properties[1].overridden = false;
    EXPECT_FALSE(SerializeScriptComponent(component)["scripts"][0].contains("properties"));
    EXPECT_NE(SceneRecordTable::Get().Find("scriptComponent"), nullptr);
}

} // namespace
