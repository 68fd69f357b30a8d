/*
 * Covers the hudWidget and uiCanvas records in three ways. A table of single-record cases pins
 * down limits, defaults and error texts. A canvas filled in code is written, read and written
 * again so that the two texts can be compared. A three-entity scene goes through the loader to
 * show that a widget's sourceEntity is translated from a saved id to the entity made for it.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/UIComponents.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsUI.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

// A JSON array of count empty objects, as text: Elements(3) is [{},{},{}] and Elements(0) is [].
std::string Elements(std::size_t count)
{
    std::string list = "[";
    for (std::size_t i = 0; i < count; ++i) {
        list += i == 0 ? "{}" : ",{}";
    }
    return list + "]";
}

TEST(UIRecordTest, EdgeCasesReadOrFailTheLoad)
{
    // 1500 bytes are cut to the name limit of 1024. The second name has 1023 + 2 = 1025 bytes, so
    // a cut at 1024 would split its last character and 1023 bytes remain.
    const std::string longName(1500, 'n');
    // 1023 ASCII bytes then a two-byte character: the cut keeps whole characters only.
    const std::string splitName = std::string(1023, 'a') + "\xC3\xA9";
    // A hudWidget type of 258 is cut to a byte, 258 - 256 = 2, and accepted, while 6 falls back to
    // 0. An element's type may go up to 16; 17 and 273, which is 17 as a byte, both read as 0. A
    // nine-slice survives when it has both a texture path and a border; with either one missing it
    // is written back as null.
    Testing::RunRecordCases({
        Keeps("hudWidget", "{}", "", 18),
        Reads("hudWidget", R"({"type": 258})", "/type", 2),
        Reads("hudWidget", R"({"type": 6})", "/type", 0),
        Reads("hudWidget", R"({"visible": true})", "/visible", 1.0),
        Fails("hudWidget", R"({"text": 3})", "type must be string, but is number"),
        Fails("hudWidget", R"({"fontSize": "big"})", "type must be number, but is string"),

        Reads("uiCanvas", R"({"scaleMode": 3})", "/scaleMode", 0),
        Reads("uiCanvas", R"({"scaleMode": 1})", "/scaleMode", 1),
        Reads("uiCanvas", R"({"sortOrder": 1077})", "/sortOrder", 1077),
        Reads("uiCanvas", R"({"canvasName": ")" + longName + R"("})", "/canvasName", std::string(1024, 'n')),
        Reads("uiCanvas", R"({"canvasName": ")" + splitName + R"("})", "/canvasName", std::string(1023, 'a')),
        Reads("uiCanvas", R"({"theme": "light"})", "/theme/name", "Dark"),
        Reads("uiCanvas", R"({"theme": {"panelNineSlice": {"texturePath": "p.png"}}})", "/theme/panelNineSlice",
              nullptr),
        Reads("uiCanvas", R"({"theme": {"panelNineSlice": {"borderTop": 8}}})", "/theme/panelNineSlice", nullptr),
        Reads("uiCanvas", R"({"theme": {"panelNineSlice": {"texturePath": "p.png", "borderTop": 8}}})",
              "/theme/panelNineSlice/borderLeft", 0.0),
        Fails("uiCanvas", R"({"canvasName": 5})", "type must be string, but is number"),
        Keeps("uiCanvas", R"({"elements": )" + Elements(10001) + "}", "/elements", 10000),
        Reads("uiCanvas", R"({"elements": {}})", "/elements", Json::array()),
        Reads("uiCanvas", R"({"elements": [{"type": 17}]})", "/elements/0/type", 0),
        Reads("uiCanvas", R"({"elements": [{"type": 273}]})", "/elements/0/type", 0),
        Reads("uiCanvas", R"({"elements": [{"type": 16}]})", "/elements/0/type", 16),
        Reads("uiCanvas", R"({"elements": [{"childIds": [3, true, 2]}]})", "/elements/0/childIds", {3, 1, 2}),
        Fails("uiCanvas", R"({"elements": [{"childIds": ["3"]}]})", "type must be number, but is string"),
        Keeps(
            "uiCanvas",
            R"({"elements": [{"data": {"options": )" + std::string("[") +
                [] {
                    // The lambda runs on the spot to build 1001 options inside the expression, one
                    // more than the 1000 that are kept.
                    std::string list;
                    for (int i = 0; i < 1001; ++i) {
                        list += i == 0 ? "\"o\"" : ",\"o\"";
                    }
                    return list;
                }() +
                "]}}]}",
            "/elements/0/data/options", 1000),
        Fails("uiCanvas", R"({"elements": [{"data": {"options": [1]}}]})", "type must be string, but is number"),
        Reads("uiCanvas", R"({"elements": [{"data": {"textAlignH": 2}}]})", "/elements/0/data/textAlignH", 2.0),
        Reads("uiCanvas", R"({"elements": [{"anchor": {"anchorMin": [1]}}]})", "/elements/0/anchor/anchorMin", {0, 0}),
        Reads("uiCanvas", R"({"elements": [{"style": {"nineSlice": {"texturePath": "b.png", "borderLeft": 4}}}]})",
              "/elements/0/style/nineSlice/borderLeft", 4.0),
        Reads("uiCanvas", R"({"elements": [{}]})", "/elements/0/accessibleLabel", nullptr),
        Reads("uiCanvas", R"({"elements": [{}]})", "/elements/0/data/tooltipText", nullptr),
        Reads("uiCanvas", R"({"elements": [{"data": {"sliderMin": 1, "sliderMax": 1}}]})", "/elements/0/data/sliderMax",
              1.0),
        Fails("uiCanvas", R"({"elements": [{"data": {"text": false}}]})", "type must be string, but is boolean"),
    });
}

TEST(UIRecordTest, AFullCanvasRoundTrips)
{
    GUI::UICanvasComponent canvas;
    canvas.canvasName = "Title";
    canvas.sortOrder = -3;
    canvas.scaleMode = 1;
    canvas.theme.name = "Mine";
    canvas.theme.primary = {0.1f, 0.2f, 0.3f};
    canvas.theme.buttonNineSlice = {"button.png", 4, 4, 6, 6};
    // AddElement returns the new element's id; passing panel as the radio group's parent is what
    // puts the group into the panel's childIds, checked after the round trip.
    const int32_t panel = canvas.AddElement(GUI::UIElementType::Panel, "Options", 0);
    const int32_t radio = canvas.AddElement(GUI::UIElementType::RadioGroup, "Difficulty", panel);
    // The reference stays in use until the comparisons at the end, so add further elements before
    // this line: a growing list may move what it refers to.
    GUI::UIElement& r = *canvas.FindElement(radio);
    r.options = {"Easy", "Normal"};
    r.selectedOption = 1;
    r.accessibleLabel = "Level";
    r.tooltipText = "Pick one";
    r.onValueChangedEvent = "difficulty";
    r.nineSlice = {"radio.png", 1, 2, 3, 4};
    r.bgColor = {0.5f, 0.25f, 0.125f};
    r.anchorMin = {0.0f, 1.0f};
    r.offsetLeft = 12.5f;

    const Json written = SerializeUICanvasComponent(canvas);
    const GUI::UICanvasComponent read = DeserializeUICanvasComponent(written);
    // Comparing the two texts catches what the reader drops or changes, but not a member the
    // writer leaves out, since it would be missing from both. The checks on loaded members below
    // cover that for the ones they name.
    EXPECT_EQ(SerializeUICanvasComponent(read), written);
    // Two added elements leave the counter at 3. It has to survive the load, or an element added
    // later could be given an id already in use.
    EXPECT_EQ(read.nextElementId, 3u);
    ASSERT_EQ(read.elements.size(), 2u);
    EXPECT_EQ(read.elements[0].childIds, std::vector<int32_t>{radio});
    EXPECT_EQ(read.elements[1].options, r.options);
    EXPECT_EQ(read.elements[1].nineSlice.texturePath, "radio.png");
    EXPECT_EQ(read.theme.buttonNineSlice.texturePath, "button.png");
    EXPECT_EQ(read.theme.name, "Mine");
}

TEST(UIRecordTest, AHudBarsSourceNamesTheLoadedEntity)
{
    // Bar names 71, which comes after it in the document, so the id can be resolved only once the
    // later entity exists. 9999 belongs to no entity here.
    const char* scene = R"({"formatVersion": 1, "entities": [
        {"id": 70, "name": "Bar", "hudWidget": {"sourceEntity": 71}},
        {"id": 71, "name": "Hero"},
        {"id": 72, "name": "Lost", "hudWidget": {"sourceEntity": 9999}}]})";
    ECS::World world;
    SceneSerializer loader(&world);
    const SceneLoadResult result = loader.LoadFromString(scene, true);
    ASSERT_TRUE(result.success) << result.error;
    // Asserted, not expected, because the lines below index the list up to 2 and would run past
    // the end of a shorter one.
    ASSERT_EQ(result.createdEntities.size(), 3u);
    const auto* bar = world.GetComponent<ECS::HUDWidgetComponent>(result.createdEntities[0]);
    const auto* lost = world.GetComponent<ECS::HUDWidgetComponent>(result.createdEntities[2]);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(bar->sourceEntity, result.createdEntities[1]);
    EXPECT_EQ(lost->sourceEntity, ECS::kNullEntity);
}

} // namespace
} // namespace Orvek::Scene
