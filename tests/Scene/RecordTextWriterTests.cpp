/*
 * Checks that writing a record straight to text gives the same bytes as building a Json tree and
 * dumping it with the library. Dumped yields the library's text for a layout, Walked feeds the
 * same tree to RecordTextWriter call by call, and CompareRecords runs a record's write and
 * writeText on one entity and compares the results. Exceptions are turned into text starting with
 * "error: ", so failures are compared just like output. Several tests also go through
 * SceneSerializer to cover loading, whole entities and whole scenes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/MeshRenderingComponents.h"
#include "ECS/Components/PhysicsComponents.h"
#include "ECS/World.h"
#include "Scene/JsonValues.h"
#include "Scene/RecordTextWriter.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

// The direct record writers against the JSON library's dump of the tree writers' records: the same bytes for
// awkward values, compact and indented, at any depth.
namespace Orvek::Scene {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

/// The layouts a record is written in: compact, and indented by 2 and by 0 at a nesting depth.
struct Layout {
    // Negative means compact on one line; 0 still breaks lines but adds no spaces.
    int32_t indent;
    // The nesting level at which the record starts, counted in steps of indent.
    unsigned depth;
};
// With {2, 3} the members of a root object stand at 2 * (3 + 1) = 8 spaces and its closing brace
// at 6. The number of layouts is the 4 in the counts that tests expect from CompareRecords, so
// adding one here changes those.
const Layout kLayouts[] = {{-1, 0}, {2, 3}, {0, 2}, {4, 1}};

/// value dumped as the scene writer dumps a record at depth (text, or the library's error).
std::string Dumped(const Json& value, const Layout& layout)
{
    std::string out;
    try {
        // Uses the library's inner serializer because the public dump takes no starting
        // indentation. Its default error handling is strict, so invalid UTF-8 throws instead of
        // being replaced.
        nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char, std::string>(out), ' ');
        // Compact layouts have a negative indent, which would turn into a huge step if cast to
        // unsigned.
        const unsigned step = layout.indent < 0 ? 0u : static_cast<unsigned>(layout.indent);
        serializer.dump(value, layout.indent >= 0, false, step, layout.depth * step);
    } catch (const Json::exception& error) {
        // The text produced before the throw is dropped; only the message is compared, so both
        // writers have to fail with the same one.
        return std::string("error: ") + error.what();
    }
    return out;
}

/// value through the text writer's calls, walked as the library holds it.
void WriteTree(RecordTextWriter& out, const Json& value)
{
    switch (value.type()) {
    case Json::value_t::object:
        out.BeginObject();
        // Members are visited in the object's own iteration order, the order in which the library
        // dumps them, so a difference in the text comes from the writer and not from the walk.
        for (auto item = value.begin(); item != value.end(); ++item) {
            out.Key(item.key());
            WriteTree(out, item.value());
        }
        out.EndObject();
        break;
    case Json::value_t::array:
        out.BeginArray();
        for (const Json& element : value) {
            WriteTree(out, element);
        }
        out.EndArray();
        break;
    case Json::value_t::string: out.String(value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out.Bool(value.get<bool>()); break;
    // Unsigned and signed integers take separate calls, since neither 64-bit type can hold the
    // full range of the other.
    case Json::value_t::number_unsigned: out.Unsigned(value.get<uint64_t>()); break;
    case Json::value_t::number_integer: out.Signed(value.get<int64_t>()); break;
    case Json::value_t::number_float: out.Number(value.get<double>()); break;
    // Null arrives here and is handed over as a Json value.
    default: out.Value(value); break;
    }
}

std::string Walked(const Json& value, const Layout& layout)
{
    std::string out;
    try {
        // Takes the same indent and depth as Dumped, so both texts start at the same nesting
        // level.
        RecordTextWriter writer(out, layout.indent, layout.depth);
        WriteTree(writer, value);
    } catch (const Json::exception& error) {
        return std::string("error: ") + error.what();
    }
    return out;
}

const std::vector<std::string>& AwkwardStrings()
{
    // The string with a zero byte needs its length of 10 spelled out (3 + 1 + 6), or the
    // constructor would stop after "nul". The others bring quotes, backslashes, control characters
    // and UTF-8 sequences of two, three and four bytes. The list is static, so the returned
    // reference stays valid.
    static const std::vector<std::string> sStrings = {
        "",
        "plain words",
        "say \"hi\"",
        "back\\slash",
        std::string("nul\0inside", 10),
        "\x01\x08\t\n\x0b\x0c\r\x1b\x1f",
        "del\x7f",
        "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xae",
        "/slash/ & <tag>",
    };
    return sStrings;
}

const std::vector<std::string>& InvalidUtf8()
{
    // Each entry breaks UTF-8 somewhere, for example by ending in the middle of a sequence, as
    // "ab\xc3" does. The strict library dump throws on them.
    static const std::vector<std::string> sStrings = {"\xff",     "ab\xc3",   "\xc3\x28",
                                                      "\xe2\x82", "\xc0\xaf", "ok\xed\xa0\x80"};
    return sStrings;
}

const std::vector<double>& AwkwardNumbers()
{
    // Floats widened to double carry their rounding along: 0.1f prints with more digits than 0.1,
    // and 16777217.0f has already become 16777216. The 22 finite values come first and the three
    // non-finite ones last; the scene record test picks with % 22 and relies on that order.
    static const std::vector<double> sNumbers = {
        0.0,
        -0.0,
        1.0,
        -3.0,
        static_cast<double>(0.1f),
        static_cast<double>(0.1234567f),
        static_cast<double>(16777217.0f),
        static_cast<double>(3.4028235e38f),
        static_cast<double>(1.17549435e-38f),
        static_cast<double>(1.4e-45f),
        1e-7,
        static_cast<double>(1e-7f),
        1e30,
        static_cast<double>(1e30f),
        1e15,
        1e16,
        123456789012345678.0,
        0.5,
        1e-5,
        1e-4,
        5e-324,
        std::numeric_limits<double>::max(),
        kNaN,
        kInf,
        -kInf,
    };
    return sNumbers;
}

TEST(JsonTextTest, NumbersAndStringsPrintAsTheLibraryDumpsThem)
{
    // NaN and the infinities are among these; the library dumps them as null, and AppendNumber has
    // to do the same.
    for (const double number : AwkwardNumbers()) {
        std::string text;
        JsonText::AppendNumber(text, number);
        EXPECT_EQ(text, Json(number).dump()) << number;
    }
    // ~uint64_t{0} is 18446744073709551615, which a path through int64_t or double could not print
    // correctly.
    for (const uint64_t number : {uint64_t{0}, uint64_t{7}, uint64_t{4294967295u}, ~uint64_t{0}}) {
        std::string text;
        JsonText::AppendUnsigned(text, number);
        EXPECT_EQ(text, Json(number).dump());
    }
    // The smallest int64_t is the awkward one, as its magnitude does not fit a positive int64_t.
    for (const int64_t number :
         {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()}) {
        std::string text;
        JsonText::AppendSigned(text, number);
        EXPECT_EQ(text, Json(number).dump());
    }
    for (const std::string& value : AwkwardStrings()) {
        std::string text;
        JsonText::AppendString(text, value);
        EXPECT_EQ(text, Json(value).dump()) << value;
    }
    for (const std::string& value : InvalidUtf8()) {
        const Layout compact{-1, 0};
        EXPECT_EQ(Walked(Json(value), compact), Dumped(Json(value), compact));
        // Makes sure that the library really threw; without this, two equal ordinary texts would
        // satisfy the comparison above.
        EXPECT_NE(Dumped(Json(value), compact).find("error: "), std::string::npos);
    }
}

TEST(JsonTextTest, NestingMatchesTheLibraryInEveryLayout)
{
    // Empty containers appear at the root, inside objects and inside arrays, because the library
    // writes them as {} and [] without a line break even when it indents.
    Json tree = Json::object();
    tree["empty object"] = Json::object();
    tree["empty array"] = Json::array();
    // Json::array and Json::object are spelled out because bare braces let the library choose
    // between object and array by their content.
    tree["nested"] = {{"a", Json::array({1, Json::array(), Json::object(), Json::array({Json::object({{"k", -2}})})})},
                      {"Z", nullptr}};
    tree["numbers"] = AwkwardNumbers();
    tree["strings"] = AwkwardStrings();
    tree["flags"] = {true, false};
    // Keys have to be escaped like string values, here for both quotes and a line break.
    tree["\"odd key\"\n"] = 1u;
    for (const Layout& layout : kLayouts) {
        EXPECT_EQ(Walked(tree, layout), Dumped(tree, layout)) << layout.indent;
        // The bare roots check that the starting depth adds no spaces before the first character
        // and that empty containers stay closed up.
        EXPECT_EQ(Walked(Json::array(), layout), Dumped(Json::array(), layout));
        EXPECT_EQ(Walked(Json::object(), layout), Dumped(Json::object(), layout));
        EXPECT_EQ(Walked(Json(5), layout), Dumped(Json(5), layout));
    }
}

/// Every record with a direct writer, written both ways for the entities of a World.
class RecordTextWriterTest : public ::testing::Test {
protected:
    /// Compares the two writers of every record the entity has; returns how many it compared.
    int CompareRecords(ECS::Entity entity, bool expectNonFinite = false)
    {
        // Counts one comparison per geometry setting and layout, so a record that the entity has
        // adds 2 * 4 = 8. Tests check the total so that a record that goes missing from both
        // writers does not pass unnoticed.
        int compared = 0;
        for (const SceneRecord& record : SceneRecordTable::Get().All()) {
            if (record.writeText == nullptr) {
                continue;
            }
            // Both settings are run for every record, whether or not it holds a mesh, so the two
            // writers must react to the option alike.
            for (const bool geometry : {true, false}) {
                RecordWriteOptions options;
                options.includeMeshGeometry = geometry;
                Json tree;
                // Stays outside the try block: the tree only stores the strings, and their UTF-8
                // is checked when it is dumped.
                const bool has = record.write(world, entity, options, tree);
                for (const Layout& layout : kLayouts) {
                    std::string direct;
                    bool nonFinite = false;
                    bool hasDirect = false;
                    try {
                        RecordTextWriter writer(direct, layout.indent, layout.depth);
                        hasDirect = record.writeText(world, entity, options, writer);
                        // Not reached when writeText throws, so nonFinite then stays false; the
                        // check of the flag below leaves error texts out for that reason.
                        nonFinite = writer.WroteNonFinite();
                    } catch (const Json::exception& error) {
                        // A throw means that the record was present but could not be written, so
                        // it counts as had and its message is compared with the one from Dumped.
                        hasDirect = true;
                        direct = std::string("error: ") + error.what();
                    }
                    // The writers must also agree on whether the entity has the record at all; if
                    // the tree writer has none, there is nothing further to compare or count.
                    EXPECT_EQ(hasDirect, has) << record.key;
                    if (has) {
                        EXPECT_EQ(direct, Dumped(tree, layout))
                            << record.key << " indent " << layout.indent << " depth " << layout.depth;
                        // The flag is expected from every record compared, so pass expectNonFinite
                        // only for an entity whose records each hold a NaN or an infinity.
                        if (expectNonFinite && direct.find("error: ") == std::string::npos) {
                            EXPECT_TRUE(nonFinite) << record.key;
                        }
                        ++compared;
                    }
                }
            }
        }
        return compared;
    }

    // GoogleTest builds a new fixture for each test, so entities gather within a test but do not
    // carry over to the next.
    ECS::World world;
};

ECS::ScriptProperty Property(const char* name, uint8_t type, bool overridden = true)
{
    ECS::ScriptProperty property;
    property.name = name;
    property.type = type;
    property.overridden = overridden;
    // Every member of the value is filled, whatever the type, and with contents that differ, so a
    // writer that picks the wrong member for a type produces other text.
    property.value.intValue = -7;
    property.value.floatValue = 0.1234567f;
    property.value.boolValue = true;
    property.value.stringValue = "a \"quoted\" \\ value\n";
    property.value.vector2Value = {1e-7f, -0.0f};
    property.value.vector3Value = {1e30f, 16777217.0f, 0.333333343f};
    property.value.vector4Value = {1.0f, 2.5f, -3.0f, 1e-6f};
    property.value.entityValue = ~uint64_t{0};
    return property;
}

TEST_F(RecordTextWriterTest, TheSceneRecordsWriteTheSameBytesBothWays)
{
    // Defaults first.
    const ECS::Entity plain = world.CreateEntity();
    world.AddComponent(plain, ECS::NameComponent{});
    world.AddComponent(plain, ECS::TransformComponent{});
    ECS::MeshComponent emptyMesh;
    world.AddComponent(plain, emptyMesh);
    world.AddComponent(plain, ECS::MeshRendererComponent{});
    world.AddComponent(plain, ECS::RigidbodyComponent{});
    world.AddComponent(plain, ECS::BoxColliderComponent{});
    world.AddComponent(plain, ECS::ScriptComponent{});
    // Seven components give seven records, each written with 2 geometry settings and 4 layouts: 56
    // comparisons.
    EXPECT_EQ(CompareRecords(plain), 7 * 2 * 4);

    // Then a value in every field that differs from its default, the awkward ones where a field allows.
    const std::vector<std::string>& strings = AwkwardStrings();
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const ECS::Entity entity = world.CreateEntity();
        // The modulus keeps to the finite numbers. With nine strings, i ends at 8, so f and g use
        // indices up to 13 and the largest double is never cast to float.
        const float f = static_cast<float>(AwkwardNumbers()[i % 22]);
        const float g = static_cast<float>(AwkwardNumbers()[(i + 5) % 22]);
        world.AddComponent(entity, ECS::NameComponent{strings[i]});
        ECS::TransformComponent transform;
        transform.position = {f, g, -0.0f};
        transform.rotation = {0.1f, 0.2f, 0.3f, 0.9273618f};
        transform.scale = {1e-7f, 1e30f, 0.123456789f};
        transform.visible = i % 2 == 0;
        world.AddComponent(entity, transform);

        ECS::MeshComponent mesh;
        mesh.vertices.resize(3);
        mesh.vertices[0].position = {f, g, 1.0f};
        mesh.vertices[1].normal = {0.0f, -1.0f, 0.0f};
        mesh.vertices[1].uv = {0.5f, 1e-7f};
        mesh.vertices[1].color = {1.0f, 0.5f, 1.0f, 1.0f};
        mesh.vertices[2].tangent = {1.0f, 0.0f, 0.0f, -1.0f};
        mesh.vertices[2].boneWeights = {0.25f, 0.75f, 0.0f, 0.0f};
        mesh.vertices[2].boneIndices[1] = 255;
        mesh.indices = {0, 1, 2, 4294967295u};
        // Odd rounds split the four indices into submeshes of 3 and 1, even rounds leave the list
        // empty, so both shapes are compared.
        if (i % 2 == 1) {
            mesh.subMeshes.push_back({0, 3, -1, strings[i]});
            mesh.subMeshes.push_back({3, 1, 2, ""});
        }
        world.AddComponent(entity, mesh);

        ECS::MeshRendererComponent renderer;
        renderer.enabled = false;
        renderer.maxDrawDistance = f;
        // The smallest 32-bit int, written as a subtraction because the literal 2147483648 does
        // not fit an int.
        renderer.renderQueue = -2147483647 - 1;
        renderer.renderLayerMask = 4294967295u;
        renderer.lodBias = g;
        renderer.shadowMode = 255;
        renderer.customShaderName = strings[i];
        // Off in rounds 0, 3 and 6, while the wireframe colour and opacity are set in all of them,
        // so the writers must agree on those fields in both states.
        renderer.wireframe = i % 3 != 0;
        renderer.wireframeColor = {0.1f, 1e-7f, 1e30f};
        renderer.wireframeOpacity = 0.123456789f;
        world.AddComponent(entity, renderer);

        ECS::RigidbodyComponent body;
        body.mass = f;
        body.drag = g;
        body.useGravity = false;
        body.velocity = {1e-7f, -0.0f, 123456.789f};
        body.freezePositionY = true;
        body.freezeRotationZ = true;
        body.bodyType = ECS::BodyType::Static;
        body.collisionMode = static_cast<ECS::CollisionMode>(255); // written as stored, not as the range allows
        body.isSleeping = true;
        world.AddComponent(entity, body);

        ECS::BoxColliderComponent box;
        box.center = {f, 0.0f, g};
        box.size = {0.1f, 2.0f, 1e30f};
        box.isTrigger = true;
        box.friction = 0.000001f;
        box.categoryBits = 0;
        box.collisionMask = 4294967295u;
        world.AddComponent(entity, box);

        ECS::ScriptComponent script;
        script.scripts.emplace_back();
        script.scripts.back().path = strings[i];
        script.scripts.back().className = strings[(i + 1) % strings.size()];
        script.scripts.back().enabled = false;
        for (uint8_t type = 0; type <= 9; ++type) {
            // Names run backwards, from p9 for type 0 to p0 for type 9, so the direct writer
            // cannot match the tree's key order by mere luck of a sorted input. The p3 made here
            // has type 6 and is repeated below with type 0.
            script.scripts.back().properties.push_back(Property(("p" + std::to_string(9 - type)).c_str(), type));
        }
        // Not marked as overridden, so both writers have to treat such a property alike.
        script.scripts.back().properties.push_back(Property("hidden", 1, false));
        script.scripts.back().properties.push_back(Property("p3", 0)); // the same name twice: the last is kept
        // Passing c_str() cuts the string with the zero byte down to "nul"; the other strings
        // arrive whole as property names.
        script.scripts.back().properties.push_back(Property(strings[i].c_str(), 3));
        script.scripts.emplace_back(); // without properties
        world.AddComponent(entity, script);
        EXPECT_EQ(CompareRecords(entity), 7 * 2 * 4) << i;
    }
}

TEST_F(RecordTextWriterTest, InvalidUtf8AndNonFiniteValuesFailOrFallBackAsTheTreeDoes)
{
    for (const std::string& bad : InvalidUtf8()) {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::NameComponent{bad});
        ECS::ScriptComponent script;
        script.scripts.emplace_back();
        script.scripts.back().className = bad;
        script.scripts.back().properties.push_back(Property(bad.c_str(), 3));
        world.AddComponent(entity, script);
        ECS::MeshRendererComponent renderer;
        renderer.customShaderName = bad;
        world.AddComponent(entity, renderer);
        // Three records hold the bad string. Failed writes count as comparisons too, so the total
        // stays 3 * 2 * 4 = 24.
        EXPECT_EQ(CompareRecords(entity), 3 * 2 * 4);
    }
    for (const double value : {kNaN, kInf, -kInf}) {
        const float f = static_cast<float>(value);
        const ECS::Entity entity = world.CreateEntity();
        ECS::TransformComponent transform;
        transform.position.y = f;
        world.AddComponent(entity, transform);
        ECS::RigidbodyComponent body;
        body.maxVelocity = f;
        world.AddComponent(entity, body);
        ECS::BoxColliderComponent box;
        box.friction = f;
        world.AddComponent(entity, box);
        ECS::ScriptComponent script;
        script.scripts.emplace_back();
        script.scripts.back().properties.push_back(Property("f", 1));
        // Set after Property has filled in its finite default, so that this record holds a
        // non-finite value like the other three; CompareRecords is told to expect the flag from
        // all four.
        script.scripts.back().properties.back().value.floatValue = f;
        world.AddComponent(entity, script);
        EXPECT_EQ(CompareRecords(entity, true), 4 * 2 * 4);
    }
}

TEST_F(RecordTextWriterTest, ARecordWithANonFiniteValueIsWrittenAndLoggedAsTheTreeWriterDoes)
{
    const ECS::Entity entity = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position.y = static_cast<float>(kNaN);
    world.AddComponent(entity, transform);
    ECS::RigidbodyComponent body;
    body.maxVelocity = static_cast<float>(kInf);
    body.mass = static_cast<float>(-kInf);
    world.AddComponent(entity, body);
    world.AddComponent(entity, ECS::NameComponent{"finite"});
    // Has to exist before the entity is serialized, or the messages would not be captured.
    Testing::LogCapture log;
    const std::string text = SceneSerializer::SerializeEntityToString(&world, entity);
    // One message per value: position.y, maxVelocity and mass.
    EXPECT_EQ(log.Count("non-finite value"), 3u);
    // The save puts 0.0 in place of the NaN, whereas a plain library dump would print null.
    EXPECT_NE(text.find(R"("position":[0.0,0.0,0.0])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("mass":0.0)"), std::string::npos) << text;
    // A record with only finite values in the same entity comes out unchanged.
    EXPECT_NE(text.find(R"("name":{"name":"finite"})"), std::string::npos) << text;
}

/// value with each leaf changed to another value of its kind, drawn in turn from the awkward ones.
Json Changed(const Json& value, std::size_t& turn)
{
    switch (value.type()) {
    case Json::value_t::object: {
        Json out = Json::object();
        for (auto item = value.begin(); item != value.end(); ++item) {
            out[item.key()] = Changed(item.value(), turn);
        }
        return out;
    }
    case Json::value_t::array: {
        Json out = Json::array();
        for (const Json& element : value) {
            out.push_back(Changed(element, turn));
        }
        return out;
    }
    // All kinds share one turn, and it runs on across calls, so a second pass over the same record
    // generally draws other values than the first. Booleans flip without using up a turn.
    case Json::value_t::string: return AwkwardStrings()[turn++ % AwkwardStrings().size()];
    case Json::value_t::boolean: return !value.get<bool>();
    case Json::value_t::number_unsigned: {
        // The largest value still fits 32 bits; a narrower field may refuse it or store something
        // else, which the caller allows for.
        static const uint64_t kValues[] = {1, 7, 255, 4294967295u, 3};
        return kValues[turn++ % 5];
    }
    case Json::value_t::number_integer: {
        static const int64_t kValues[] = {-1, 2, -2147483647, 5};
        return kValues[turn++ % 4];
    }
    case Json::value_t::number_float: {
        static const double kValues[] = {-0.0, 0.123456789, 1e-7, 1e30, 3.0, 16777217.0, 0.1, -2.5};
        return kValues[turn++ % 8];
    }
    default: return value;
    }
}

TEST_F(RecordTextWriterTest, EveryReadableRecordWithADirectWriterMatchesItsDefaultsAndChangedValues)
{
    // Each record read from {} (its defaults), then from its own written form with every value changed.
    Scene::SceneSerializer serializer(&world);
    std::size_t turn = 0;
    int records = 0;
    int changedLoads = 0;
    for (const SceneRecord& record : SceneRecordTable::Get().All()) {
        // Both are needed: read to load the record from the scene text, writeText to have
        // something to compare with the tree.
        if (record.writeText == nullptr || record.read == nullptr) {
            continue;
        }
        // "parent" is a number, not an object.
        const Json empty = std::string_view(record.key) == "parent" ? Json(7u) : Json::object();
        // A scene with a single entity that holds just this record; it is dumped and parsed again,
        // so the values take the same route as a real file.
        const Json defaults = {{"entities", Json::array({{{"id", 1}, {record.key, empty}}})}};
        const SceneLoadResult first = serializer.LoadFromString(defaults.dump(), true);
        ASSERT_TRUE(first.success) << record.key << ": " << first.error;
        Json written;
        if (!record.write(world, first.createdEntities[0], RecordWriteOptions{}, written)) {
            continue; // a record that adds nothing from {} (a mesh without geometry)
        }
        ++records;
        EXPECT_GT(CompareRecords(first.createdEntities[0]), 0) << record.key;
        // Three variants, because turn has moved on between them and the fields meet different
        // awkward values.
        for (int variant = 0; variant < 3; ++variant) {
            const Json changed = {{"entities", Json::array({{{"id", 1}, {record.key, Changed(written, turn)}}})}};
            const SceneLoadResult second = serializer.LoadFromString(changed.dump(), true);
            // A refused load is no failure by itself; the total at the end limits how many there
            // may be.
            if (second.success) {
                EXPECT_GT(CompareRecords(second.createdEntities[0]), 0) << record.key;
                ++changedLoads;
            }
        }
    }
    // Guards against a loop that skips nearly everything and passes without having compared much.
    EXPECT_GT(records, 60);
    // Most changed records still read: a few refuse a value of the wrong kind for their field.
    EXPECT_GT(changedLoads, records * 2);
}

TEST_F(RecordTextWriterTest, AWholeSaveIsTheDumpOfItsTree)
{
    const ECS::Entity entity = world.CreateEntity();
    world.AddComponent(entity, ECS::NameComponent{"caf\xc3\xa9 \"one\""});
    world.AddComponent(entity, ECS::TransformComponent{});
    ECS::ScriptComponent script;
    script.scripts.emplace_back();
    script.scripts.back().properties.push_back(Property("speed", 1));
    world.AddComponent(entity, script);
    const std::string text = SceneSerializer::SerializeEntityToString(&world, entity);
    ASSERT_FALSE(text.empty());
    // Parsing and dumping again gives the same bytes only if key order, escapes, number format and
    // spacing are already the library's own. The emptiness check comes first because parsing an
    // empty text would throw.
    EXPECT_EQ(text, Json::parse(text).dump());
    Scene::SceneSerializer serializer(&world);
    Scene::SceneSaveOptions options;
    options.prettyPrint = true;
    options.indent = 2;
    options.includeMeshGeometry = true;
    options.sortEntitiesById = true;
    const std::string scene = serializer.SaveToString(options);
    ASSERT_FALSE(scene.empty());
    // The indent given to dump has to equal options.indent, or the two texts would differ in
    // spacing alone.
    EXPECT_EQ(scene, Json::parse(scene).dump(2));
}

} // namespace
} // namespace Orvek::Scene
