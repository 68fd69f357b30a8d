/*
 * Pins down the text a scene is saved as: its top-level keys, which parts are left out, key order,
 * number form and indentation, and whether loading it gives the same components back. Tests fill a
 * world by adding components or by running the record table's readers, save it, then compare
 * parsed JSON, raw text or a second world. EntityTree and TreeText build the same scene as a
 * complete JSON document, and the dump of that document is the reference the saved text must equal
 * byte for byte. A failed save shows up as an empty string.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Scene/SceneRecordTable.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"

namespace {

using nlohmann::json;
using namespace Orvek::ECS;
using Orvek::Math::Quaternion;
using Orvek::Math::Vector3;
using Orvek::Scene::SceneSaveOptions;
using Orvek::Scene::SceneSerializer;
using Orvek::Testing::LogCapture;

class SceneWriterTest : public ::testing::Test {
protected:
    // An empty text is reported first, then makes the parser throw, which ends the test instead of
    // letting it go on with a useless document.
    json Save(SceneSaveOptions options = {})
    {
        const std::string text = serializer.SaveToString(options);
        EXPECT_FALSE(text.empty());
        return json::parse(text);
    }

    // Declared before the serializer that points at it, so it is destroyed after it.
    World world;
    SceneSerializer serializer{&world};
};

TEST_F(SceneWriterTest, EmptyWorldWritesTheFixedTopLevel)
{
    const json document = Save();
    EXPECT_EQ(document.at("entities"), json::array());
    EXPECT_EQ(document.at("entityCount"), 0u);
    EXPECT_EQ(document.at("formatVersion"), 1u);
    EXPECT_EQ(document.at("version"), "1.0");
    // This is a count of the members, so adding or dropping a render setting means changing the
    // number here.
    EXPECT_EQ(document.at("renderSettings").size(), 244u);
    EXPECT_FALSE(document.contains("skybox"));
    EXPECT_FALSE(document.contains("accessibility"));
    // Without a world there is nothing to save, and the result is an empty string, the same as for
    // a failed save.
    SceneSerializer orphan(nullptr);
    EXPECT_EQ(orphan.SaveToString({}), "");
}

TEST_F(SceneWriterTest, CoreRecordsRoundTrip)
{
    // Entities are written in ascending handle order, so the parent, created first, is entry 0
    // below and the child is entry 1.
    const Entity parent = world.CreateEntity();
    const Entity child = world.CreateEntity();
    world.AddComponent<NameComponent>(parent, {"Root \xC3\xA9"});
    TransformComponent hidden;
    hidden.position = {1.5f, -2.25f, 3.0f};
    hidden.rotation = {0.0f, 0.7071068f, 0.0f, 0.7071068f};
    hidden.scale = {2.0f, 2.0f, 2.0f};
    hidden.visible = false;
    world.AddComponent<TransformComponent>(parent, hidden);
    world.AddComponent<TransformComponent>(child, TransformComponent{});
    world.AddComponent<TagComponent>(child, TagComponent{{"a", "b"}});
    world.AddComponent<LayerComponent>(child, LayerComponent{7, "Water"});
    world.AddComponent<NotesComponent>(child, NotesComponent{"note"});
    world.AddComponent<ParentComponent>(child, ParentComponent{parent});
    LookAtIKComponent lookAt;
    // This value has no exact single-precision form. The nearest float, widened to double, prints
    // as 0.12345670163631439, and that text is expected below because it reads back as the very
    // same float.
    lookAt.maxRotation = 0.1234567f;
    lookAt.useEntityTarget = true;
    lookAt.targetEntity = parent;
    world.AddComponent<LookAtIKComponent>(child, lookAt);

    const std::string text = serializer.SaveToString({});
    const json document = json::parse(text);
    const json& first = document.at("entities").at(0);
    // Visibility is written only when it is false; the visible child has no such key and must
    // still load as visible.
    EXPECT_EQ(first.at("transform").at("visible"), false);
    EXPECT_FALSE(document.at("entities").at(1).at("transform").contains("visible"));
    EXPECT_EQ(document.at("entities").at(1).at("tag").at("tags"), (json{"a", "b"}));
    EXPECT_EQ(document.at("entities").at(1).at("parent"), parent);
    EXPECT_EQ(document.at("entities").at(1).at("lookAtIK").at("maxRotation").dump(), "0.12345670163631439");
    EXPECT_NE(text.find("\"layer\": 7,\n"), std::string::npos) << "\"layer\" sorts before \"layerName\"";
    EXPECT_NE(text.find("\xC3\xA9"), std::string::npos) << "UTF-8 is written as it is";

    World copy;
    SceneSerializer loader(&copy);
    const auto result = loader.LoadFromString(text, true);
    ASSERT_TRUE(result.success) << result.error;
    // Created entities come back in file order, so index 0 is the parent. The text holds handles
    // of the world that saved it, and the links checked below must name entities of the new world.
    const Entity loadedParent = result.createdEntities[0];
    const Entity loadedChild = result.createdEntities[1];
    EXPECT_FALSE(copy.GetComponent<TransformComponent>(loadedParent)->visible);
    EXPECT_EQ(copy.GetComponent<TransformComponent>(loadedParent)->position, (Vector3{1.5f, -2.25f, 3.0f}));
    EXPECT_TRUE(copy.GetComponent<TransformComponent>(loadedChild)->visible);
    EXPECT_EQ(copy.GetComponent<NameComponent>(loadedParent)->name, "Root \xC3\xA9");
    EXPECT_EQ(copy.GetComponent<LayerComponent>(loadedChild)->layerName, "Water");
    EXPECT_EQ(copy.GetComponent<ParentComponent>(loadedChild)->parent, loadedParent);
    EXPECT_EQ(copy.GetComponent<LookAtIKComponent>(loadedChild)->targetEntity, loadedParent);
    // The test adds no children list itself; the loaded parent must get one from the child's
    // parent link.
    EXPECT_EQ(copy.GetComponent<ChildrenComponent>(loadedParent)->children, std::vector<Entity>{loadedChild});
    // Ids are part of the text, so this also needs the fresh world to hand out the same handles as
    // the first one did.
    EXPECT_EQ(loader.SaveToString({}), text) << "a second save writes the same text";
}

TEST_F(SceneWriterTest, NonFiniteValuesAreWrittenAsZeroSoTheSceneLoadsAgain)
{
    const Entity entity = world.CreateEntity();
    TransformComponent broken;
    // JSON cannot express NaN or infinity, and the library would dump them as null, which does not
    // read back as a number. The first two coordinates therefore become 0 while the finite 1 is
    // kept.
    broken.position = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1.0f};
    world.AddComponent<TransformComponent>(entity, broken);
    Orvek::Scene::RenderSettings settings;
    settings.exposure = std::numeric_limits<float>::infinity();
    serializer.SetRenderSettings(settings);
    LogCapture log;
    const std::string text = serializer.SaveToString({});
    EXPECT_EQ(text.find("null"), std::string::npos);
    // Two coordinates and the exposure make three reports at least.
    EXPECT_GE(log.Count("non-finite value"), 3u);

    World copy;
    SceneSerializer loader(&copy);
    const auto result = loader.LoadFromString(text, true);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(copy.GetComponent<TransformComponent>(result.createdEntities[0])->position, (Vector3{0, 0, 1}));
}

TEST_F(SceneWriterTest, InvalidUtf8FailsTheSaveWithAnError)
{
    const Entity entity = world.CreateEntity();
    // The byte 0xFF cannot occur in UTF-8, and the JSON library's dump throws on it by default.
    // Both the scene save and the single-entity save must turn that into a logged error and an
    // empty string.
    world.AddComponent<NameComponent>(entity, {"bad \xFF name"});
    LogCapture log;
    EXPECT_EQ(serializer.SaveToString({}), "");
    EXPECT_TRUE(log.Contains("Failed to serialize scene to string: "));
    EXPECT_EQ(SceneSerializer::SerializeEntityToString(&world, entity), "");
    EXPECT_TRUE(log.Contains("Failed to serialize entity to string: "));
}

TEST_F(SceneWriterTest, SkyAndWarningsAreWrittenOnlyWhenSet)
{
    Orvek::Scene::SkyboxSettings sky;
    sky.type = 3;
    serializer.SetSkyboxSettings(sky);
    // Flags are 0 here, so the custom text alone has to be enough for the accessibility block to
    // be written.
    serializer.SetContentWarnings({0, {"Spiders"}});
    const json document = Save();
    EXPECT_EQ(document.at("skybox").size(), 8u);
    EXPECT_EQ(document.at("skybox").at("cubemapPaths"), json::array({"", "", "", "", "", ""}));
    EXPECT_EQ(document.at("accessibility").at("customWarnings"), json::array({"Spiders"}));
    EXPECT_EQ(document.at("accessibility").at("flags"), 0u);
}

TEST_F(SceneWriterTest, EntityOrderCountAndLayout)
{
    const Entity a = world.CreateEntity();
    const Entity b = world.CreateEntity();
    const Entity c = world.CreateEntity();
    // Destruction is queued until Update runs. Without that call the index would not be free for
    // the entity created next. The raised generation outweighs the index, so the reused handle
    // sorts after c.
    world.DestroyEntity(a);
    world.Update(0.0f);
    const Entity reused = world.CreateEntity(); // a's index, next generation: the largest value
    world.DestroyEntity(b);                     // queued, not yet removed

    json document = Save();
    // The count still includes b, which waits for removal, while the list leaves it out: 3 against
    // 2.
    EXPECT_EQ(document.at("entityCount"), 3u);
    ASSERT_EQ(document.at("entities").size(), 2u);
    EXPECT_EQ(document.at("entities")[0].at("id"), c);
    EXPECT_EQ(document.at("entities")[1].at("id"), reused);
    EXPECT_EQ(document.at("entities")[0].size(), 1u) << "an entity without components is its id alone";

    // Three layouts: without pretty printing, or with a negative indent, the text is a single
    // line. An indent of 0 still breaks lines but adds no leading spaces, so a key directly
    // follows its newline.
    SceneSaveOptions compact;
    compact.prettyPrint = false;
    EXPECT_EQ(serializer.SaveToString(compact).find('\n'), std::string::npos);
    SceneSaveOptions negative;
    negative.indent = -1;
    EXPECT_EQ(serializer.SaveToString(negative).find('\n'), std::string::npos);
    SceneSaveOptions flat;
    flat.indent = 0;
    EXPECT_NE(serializer.SaveToString(flat).find("\n\"entities\""), std::string::npos);
}

TEST_F(SceneWriterTest, SingleEntityText)
{
    const Entity entity = world.CreateEntity();
    // No entity 42 exists in this world; the link is written as the raw number without being
    // looked up. The empty braces for the rotation give the identity, written as 0, 0, 0, 1.
    world.AddComponent<BoneAttachmentComponent>(entity, BoneAttachmentComponent{42, "hand", {1, 2, 3}, {}});
    const json object = json::parse(SceneSerializer::SerializeEntityToString(&world, entity));
    EXPECT_EQ(object.at("id"), entity);
    EXPECT_EQ(object.at("boneAttachment").at("targetEntity"), 42u);
    EXPECT_EQ(object.at("boneAttachment").at("rotationOffset"), json::array({0.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(SceneSerializer::SerializeEntityToString(&world, kNullEntity), "");
    EXPECT_EQ(SceneSerializer::SerializeEntityToString(nullptr, entity), "");
    // Update has not run, yet an entity queued for destruction already counts as gone.
    world.DestroyEntity(entity);
    EXPECT_EQ(SceneSerializer::SerializeEntityToString(&world, entity), "");
}

/// An entity's object as a tree, every record's value in it.
json EntityTree(const World& world, Entity entity)
{
    // The library keeps object members sorted by key, so the order in which the table is walked
    // does not affect the dump.
    json object = json::object();
    object["id"] = static_cast<uint64_t>(entity);
    for (const Orvek::Scene::SceneRecord& record : Orvek::Scene::SceneRecordTable::Get().All()) {
        json value;
        // A record shows up only if it has a writer and that writer reports a value; otherwise the
        // key is missing rather than null.
        if (record.write != nullptr && record.write(world, entity, {true}, value)) {
            object[record.key] = std::move(value);
        }
    }
    return object;
}

/// The scene as the dump of its whole document tree: the text every save must match byte for byte.
std::string TreeText(const World& world, const SceneSerializer& serializer, const SceneSaveOptions& options)
{
    // The tree has no skybox and holds the accessibility block unconditionally. A test that
    // compares against it must leave the sky unset and set some content warnings, or the texts
    // differ.
    json document = json::object();
    document["formatVersion"] = 1u;
    document["version"] = "1.0";
    std::vector<Entity> entities = world.GetAllEntities();
    // Count and list come from the same vector here, whereas a save also counts entities queued
    // for removal. The two agree only while none are queued.
    document["entityCount"] = static_cast<uint32_t>(entities.size());
    // The saved text lists entities by ascending handle, so the reference sorts them too and does
    // not depend on the order the world returns.
    std::sort(entities.begin(), entities.end());
    json list = json::array();
    for (const Entity entity : entities) {
        list.push_back(EntityTree(world, entity));
    }
    document["entities"] = std::move(list);
    document["accessibility"] = Orvek::Scene::SerializeContentWarnings(serializer.GetContentWarnings());
    document["renderSettings"] = serializer.GetRenderSettings().ToJson();
    // With pretty printing off the indent is ignored, so each indent value must give the same
    // compact text.
    return options.prettyPrint ? document.dump(options.indent) : document.dump();
}

TEST_F(SceneWriterTest, EveryRecordIsWrittenAsTheDumpOfTheWholeTree)
{
    // One entity per readable record, read from an empty object (its defaults), then one with odd values.
    for (const std::string_view key : Orvek::Scene::SceneKeyLoadOrder()) {
        // Keys in the load order without a record, or whose record cannot be read, have nothing to
        // put on an entity.
        const Orvek::Scene::SceneRecord* record = Orvek::Scene::SceneRecordTable::Get().Find(key);
        if (record == nullptr || record->read == nullptr) {
            continue;
        }
        const Entity entity = world.CreateEntity();
        Orvek::Scene::RecordReadContext context{world, entity, nullptr};
        // A parent is stored as a bare number, not an object, so it needs its own input; 0 names
        // no entity.
        record->read(context, key == "parent" ? json(0u) : json::object());
    }
    const Entity named = world.CreateEntity();
    world.AddComponent<NameComponent>(named, {"quote \" back \\ tab \t bell \x07 \xC3\xA9 \x7F"});
    TransformComponent moved;
    // Numbers where a hand-written formatter could stray from the library: 1e-7f and, in the
    // scale, 1e20f take exponent form, negative zero keeps its sign, and 123456789 is held in
    // single precision as 123456792.
    moved.position = {1e-7f, -0.0f, 123456789.0f};
    moved.scale = {1e20f, 0.1f, -3.5f};
    world.AddComponent<TransformComponent>(named, moved);
    world.CreateEntity(); // the id alone
    serializer.SetContentWarnings({5, {"Spiders"}});

    for (const int indent : {-1, 0, 2, 4}) {
        for (const bool pretty : {true, false}) {
            SceneSaveOptions options;
            options.prettyPrint = pretty;
            options.indent = indent;
            EXPECT_EQ(serializer.SaveToString(options), TreeText(world, serializer, options))
                << "indent " << indent << (pretty ? ", pretty" : ", compact");
        }
    }
    // A single entity is written in compact form, so it is compared with a dump that has no
    // indent.
    for (const Entity entity : world.GetAllEntities()) {
        EXPECT_EQ(SceneSerializer::SerializeEntityToString(&world, entity), EntityTree(world, entity).dump()) << entity;
    }
}

TEST_F(SceneWriterTest, AnEntityWithEveryRecordHasThemInKeyOrder)
{
    // Table order is not key order: the members must still come out as the whole tree's dump sorts them.
    const Entity entity = world.CreateEntity();
    // Counts the readers that ran, not the components that came out of them.
    std::size_t records = 0;
    for (const std::string_view key : Orvek::Scene::SceneKeyLoadOrder()) {
        const Orvek::Scene::SceneRecord* record = Orvek::Scene::SceneRecordTable::Get().Find(key);
        if (record != nullptr && record->read != nullptr) {
            Orvek::Scene::RecordReadContext context{world, entity, nullptr};
            record->read(context, key == "parent" ? json(0u) : json::object());
            ++records;
        }
    }
    // Guards against a hollow pass: if the readers left the entity nearly bare, the order
    // comparison below would prove little. Half is enough because a reader need not lead to a
    // written member.
    ASSERT_GT(EntityTree(world, entity).size(), records / 2);
    serializer.SetContentWarnings({1, {}}); // the tree below always holds them
    for (const bool pretty : {true, false}) {
        SceneSaveOptions options;
        options.prettyPrint = pretty;
        EXPECT_EQ(serializer.SaveToString(options), TreeText(world, serializer, options)) << pretty;
    }
    EXPECT_EQ(SceneSerializer::SerializeEntityToString(&world, entity), EntityTree(world, entity).dump());
}

} // namespace
