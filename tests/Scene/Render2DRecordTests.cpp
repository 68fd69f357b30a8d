/*
 * Pins down how stored 2D records react to malformed JSON and how a nine-slice block is read and
 * written. The first test feeds a table to RunRecordCases, where a case names a record, its JSON
 * text and a JSON pointer to the place checked, or the error text expected. The second test calls
 * the nine-slice functions directly and carries one slice through its steps, so the later checks
 * build on the earlier calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "ECS/Components/UIComponents.h"
#include "Scene/RecordCases.h"
#include "Scene/SceneRecordsRender2D.h"

namespace Orvek::Scene {
namespace {

using Testing::Fails;
using Testing::Keeps;
using Testing::Reads;

/// A parallax record with count layers, layer i sorted at i.
std::string ParallaxLayers(int count)
{
    Json layers = Json::array();
    for (int i = 0; i < count; ++i) {
        // The number equals the index, so the layers left after a cut show which end was dropped.
        // With 70 layers, finding 63 at index 63 proves that the first 64 stay and not the last
        // 64.
        layers.push_back({{"sortOrder", i}});
    }
    return Json{{"layers", layers}}.dump();
}

// The cases separate two outcomes. A wrong shape mostly falls back to a value, while a wrong type
// inside a well-formed key raises a type error that fails the load.
TEST(Render2DRecordTest, MalformedValuesReadOrFailTheLoad)
{
    // A short vector reads as zeros, not as the default: size [2] gives (0, 0), but a record that
    // is just 5 gives (1, 1). Fractions are cut toward zero, so 3.7 becomes 3 and 1.9 becomes 1. A
    // height of -1 ends at the upper bound 4096, just as a width of 5000 does. The collision mask
    // holds at most width times height entries, here 4. It is absent from the result without
    // hasCollision, yet its entries are still type-checked. A texture path is cut at 4096
    // characters, while a text of 5000 stays whole.
    Testing::RunRecordCases({
        Reads("sprite2D", R"({"size": [2]})", "/size", {0.0, 0.0}),
        Reads("sprite2D", R"({"pivot": "middle"})", "/pivot", {0.0, 0.0}),
        Reads("sprite2D", R"({"dropShadow": 1, "shadowColor": [1, 0, 0]})", "/shadowColor", {0.0, 0.0, 0.0, 0.4}),
        Reads("sprite2D", R"({"dropShadow": 1, "shadowColor": [1, 0, 0, 1, 7]})", "/shadowColor", {1.0, 0.0, 0.0, 1.0}),
        Reads("sprite2D", R"({"shadowScale": 2})", "/shadowScale", nullptr),
        Reads("sprite2D", R"({"orderInLayer": 3.7, "sortingLayer": -2})", "/orderInLayer", 3.0),
        Reads("sprite2D", R"({"visible": 2})", "/visible", 1.0),
        Reads("sprite2D", R"(5)", "/size", {1.0, 1.0}),
        Reads("sprite2D", R"({"texturePath": ")" + std::string(5000, 'a') + R"("})", "/texturePath",
              std::string(4096, 'a')),
        Fails("sprite2D", R"({"texturePath": 5})", "type must be string, but is number"),
        Fails("sprite2D", R"({"size": [1, "2"]})", "type must be number"),
        Reads("tilemap", R"({"width": 5000})", "/width", 4096),
        Reads("tilemap", R"({"height": -1})", "/height", 4096),
        Reads("tilemap", R"({"tiles": [1.9, -2, true]})", "/tiles", {1, -2, 1}),
        Fails("tilemap", R"({"tiles": {}})", "type must be array, but is object"),
        Keeps("tilemap",
              R"({"width": 2, "height": 2, "hasCollision": 1, "collisionMask": [true, false, true, false, true]})",
              "/collisionMask", 4, "\"tilemap\" record's \"collisionMask\" holds 5 entries; the first 4 are kept"),
        Keeps("tilemap", R"({"width": 2, "height": 2, "hasCollision": 1, "collisionMask": [true, false, true]})",
              "/collisionMask", 3),
        Reads("tilemap", R"({"width": 2, "height": 2, "hasCollision": 1, "collisionMask": 5})", "/collisionMask",
              nullptr),
        Reads("tilemap", R"({"width": 2, "height": 2, "collisionMask": [true]})", "/collisionMask", nullptr),
        Fails("tilemap", R"({"width": 2, "height": 2, "collisionMask": [1]})", "type must be boolean, but is number"),
        Keeps("animatedSprite2D", R"({"frames": [{"srcX": 4}, 7]})", "/frames", 2),
        Reads("animatedSprite2D", R"({"frames": [{"srcX": 4}, 7]})", "/frames/1",
              {{"srcX", 0.0}, {"srcY", 0.0}, {"duration", 0.1}}),
        Keeps("animatedSprite2D", R"({"frames": {"a": {}}})", "/frames", 0),
        Keeps("parallaxMachine", ParallaxLayers(70), "/layers", 64,
              "\"parallaxMachine\" record's \"layers\" holds 70 entries; the first 64 are kept"),
        Reads("parallaxMachine", ParallaxLayers(70), "/layers/63/sortOrder", 63),
        Keeps("parallaxMachine", ParallaxLayers(64), "/layers", 64),
        Keeps("parallaxMachine", R"({"layers": {}})", "/layers", 0),
        Reads("parallaxMachine", R"({"layers": [{"scale": [2]}, 3]})", "/layers/0/scale", {0.0, 0.0}),
        Reads("parallaxMachine", R"({"layers": [{"scale": [2]}, 3]})", "/layers/1/scale", {1.0, 1.0}),
        Reads("parallaxMachine", R"({"origin": [4]})", "/origin", {0.0, 0.0}),
        Reads("text", R"({})", "/fontSize", 32.0),
        Reads("text", R"({"horizontalAlign": 3})", "/horizontalAlign", 0),
        Reads("text", R"({"horizontalAlign": 2.5})", "/horizontalAlign", 2),
        Reads("text", R"({"textureWidth": 0, "textureHeight": 100000})", "/textureHeight", 100000),
        Reads("text", R"({"text": ")" + std::string(5000, 'b') + R"("})", "/text", std::string(5000, 'b')),
        Fails("text", R"(5)", "cannot use value() with number"),
        Fails("text", R"([])", "cannot use value() with array"),
        Fails("text", R"({"text": 5})", "type must be string, but is number"),
        Fails("text", R"({"fontSize": "big"})", "type must be number"),
    });
}

TEST(Render2DRecordTest, NineSliceBlockChangesOnlyItsKeysAndIsWrittenWithAnImageAndABorder)
{
    GUI::NineSlice slice;
    slice.texturePath = "panel.png";
    slice.borderLeft = 3.0f;
    DeserializeNineSlice(Json{{"borderTop", 4}}, slice);
    EXPECT_EQ(slice.texturePath, "panel.png");
    EXPECT_FLOAT_EQ(slice.borderLeft, 3.0f);
    EXPECT_FLOAT_EQ(slice.borderTop, 4.0f);
    DeserializeNineSlice(Json(7), slice);
    EXPECT_FLOAT_EQ(slice.borderTop, 4.0f) << "a block that is no object changes nothing";
    // A number in quotes is not converted. The call must also leave borderTop at 4, because the
    // round trip at the end of the test still expects that value.
    EXPECT_THROW(DeserializeNineSlice(Json{{"borderTop", "4"}}, slice), Json::type_error);

    // A block counts as present when it has an image path and at least one border above zero. One
    // side of 0.5 is enough, while -1 counts as no border.
    struct Case {
        const char* path;
        float border;
        bool written;
    };
    for (const Case& c : {Case{"panel.png", 0.0f, false}, Case{"", 2.0f, false}, Case{"panel.png", 0.5f, true},
                          Case{"panel.png", -1.0f, false}}) {
        GUI::NineSlice block;
        block.texturePath = c.path;
        block.borderBottom = c.border;
        EXPECT_EQ(HasNineSlice(block), c.written) << c.path << " " << c.border;
    }

    // Seven decimals make the rounding to six visible: 0.1234567 is written as 0.123457.
    slice.borderRight = 0.1234567f;
    const Json written = SerializeNineSlice(slice);
    EXPECT_EQ(written.size(), 5u);
    // The rounded value is still a float when it is widened to double, so the expected value must
    // take the same way. The plain double 0.123457 would not compare equal.
    EXPECT_EQ(written["borderRight"].get<double>(), static_cast<double>(0.123457f)) << "rounded";
    // Starting from a fresh block means that the values checked below can come only from the
    // written JSON.
    GUI::NineSlice back;
    DeserializeNineSlice(written, back);
    EXPECT_EQ(back.texturePath, "panel.png");
    EXPECT_FLOAT_EQ(back.borderTop, 4.0f);
}

} // namespace
} // namespace Orvek::Scene
