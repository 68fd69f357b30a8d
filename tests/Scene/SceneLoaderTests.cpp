/*
 * Tests loading scenes from strings and files into an ECS world through SceneSerializer. A load
 * creates the entities in document order, reads their records and converts saved ids into entities
 * after all of them exist. The tests follow this order to show what a failure leaves behind,
 * depending on the stage it strikes. They also cover the scene-wide blocks, version warnings,
 * parent cycles, and how file loads differ from string loads. The fixture shares one world and one
 * serializer within a test, so a load sees the state left by the one before it.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "Scene/SceneSerializer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace {

using nlohmann::json;
using namespace Orvek::ECS;
using Orvek::Math::Quaternion;
using Orvek::Math::Vector3;
using Orvek::Scene::SceneLoadResult;
using Orvek::Scene::SceneSerializer;
using Orvek::Testing::LogCapture;
using Orvek::Testing::TempFolder;

class SceneLoaderTest : public ::testing::Test {
protected:
    // Clearing is the default, so a second call in the same test replaces the entities of the
    // first.
    SceneLoadResult LoadText(const std::string& text, bool clear = true)
    {
        return serializer.LoadFromString(text, clear);
    }
    /// Loads a document whose only entity carries one record, and returns that entity.
    Entity LoadOne(const std::string& entityObject)
    {
        const SceneLoadResult result = LoadText(R"({"entities": [)" + entityObject + "]}");
        // A fatal assertion needs a function that returns void, so this check only records the
        // failure. The null entity returned below keeps an empty result from being indexed.
        EXPECT_TRUE(result.success) << result.error;
        return result.createdEntities.empty() ? kNullEntity : result.createdEntities[0];
    }

    // The world is declared before the serializer, which holds its address, and is therefore built
    // first and destroyed last.
    World world;
    SceneSerializer serializer{&world};
};

TEST_F(SceneLoaderTest, EmptyEntitiesGiveDefaultBlocks)
{
    const SceneLoadResult result = LoadText(R"({"entities": []})");
    ASSERT_TRUE(result.success);
    EXPECT_TRUE(result.createdEntities.empty());
    EXPECT_EQ(serializer.GetSkyboxSettings(), Orvek::Scene::SkyboxSettings());
    EXPECT_EQ(serializer.GetRenderSettings(), Orvek::Scene::RenderSettings());
    EXPECT_EQ(serializer.GetContentWarnings(), Orvek::Scene::ContentWarnings());
}

TEST_F(SceneLoaderTest, CoreRecordsAreRead)
{
    // The values also exercise conversions: layer 2.9 is cut to 2, a visible of 0 reads as false,
    // and the fourth rotation number is w.
    const Entity entity = LoadOne(R"({"id": 5, "name": {"name": "Hero"}, "notes": {"notes": "main character"},
        "tag": {"tags": ["player", "hero"]}, "layer": {"layer": 2.9, "layerName": "Actors"},
        "transform": {"position": [1, 2, 3], "rotation": [0, 0.7071, 0, 0.7071], "scale": [2, 2, 2], "visible": 0}})");
    EXPECT_EQ(world.GetComponent<NameComponent>(entity)->name, "Hero");
    EXPECT_EQ(world.GetComponent<NotesComponent>(entity)->notes, "main character");
    EXPECT_EQ(world.GetComponent<TagComponent>(entity)->tags, (std::vector<std::string>{"player", "hero"}));
    EXPECT_EQ(world.GetComponent<LayerComponent>(entity)->layer, 2u);
    const TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->position, (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(transform->rotation.w, 0.7071f);
    EXPECT_FALSE(transform->visible);
}

TEST_F(SceneLoaderTest, MalformedValuesFallBackOrFailTheLoad)
{
    struct Case {
        const char* entity;
        bool loads;
    };
    // A wrong container shape tends to load with fallbacks, while a wrong type for a single value
    // fails. The records differ, though: a transform or lookAtIK that is just a number loads, but
    // a prefabInstance that is a number does not. Entries that are not objects, such as 17, still
    // load and create an entity. Numbers far out of range load as well.
    const Case cases[] = {
        {R"({"transform": {}})", true},
        {R"({"transform": {"scale": [2, 2]}})", true},
        {R"({"transform": {"rotation": [0, 0, 0]}})", true},
        {R"({"transform": {"position": [1e300, -1e300, 1e-300]}})", true},
        {R"({"transform": {"visible": "true"}})", true},
        {R"({"transform": {"position": ["1", 2, 3]}})", false},
        {R"({"transform": {"position": [null, 2, 3]}})", false},
        {R"({"transform": 5})", true},
        {R"({"name": "plain string"})", true},
        {R"({"name": {"name": 5}})", false},
        {R"({"tag": {"tags": "solo"}})", false},
        {R"({"tag": {"tags": [1]}})", false},
        {R"({"layer": {"layer": "2"}})", false},
        {R"({"layer": {"layer": -1}})", true},
        {R"({"layer": {"layer": 1e30}})", true},
        {R"({"notes": {"notes": []}})", false},
        {R"({"parent": true})", false},
        {R"({"parent": "7"})", false},
        {R"({"id": "1"})", false},
        {R"({"id": true})", false},
        {R"({"id": 1e40})", true},
        {R"({"prefabInstance": 5})", false},
        {R"({"prefabInstance": {"prefabId": true}})", false},
        {R"({"lookAtIK": {"maxRotation": "big"}})", false},
        {R"({"lookAtIK": 3})", true},
        {R"(17)", true},
        {R"("entity")", true},
    };
    for (const Case& c : cases) {
        // Each case gets its own world and loader, so entities left by a failed load can't affect
        // the next one.
        World fresh;
        SceneSerializer loader(&fresh);
        const SceneLoadResult result = loader.LoadFromString(std::string(R"({"entities": [)") + c.entity + "]}", true);
        EXPECT_EQ(result.success, c.loads) << c.entity << " -> " << result.error;
        // One entity is expected even when the load fails, because it is created before its
        // records are read.
        EXPECT_EQ(result.createdEntities.size(), 1u) << c.entity;
        if (!c.loads) {
            // Searching backward from position 0 can match only at the start, so this tests for a
            // prefix.
            EXPECT_EQ(result.error.rfind("JSON parsing error: ", 0), 0u) << result.error;
        }
    }
}

TEST_F(SceneLoaderTest, WrongShapesReadAsZeroOrIdentity)
{
    // A scale with two numbers reads as zero and not as the default scale, and a rotation with
    // three numbers reads as the identity. A visible of 2 counts as true, and layer -1 wraps to
    // 4294967295.
    const Entity entity = LoadOne(R"({"transform": {"scale": [2, 2], "rotation": [0, 0, 0], "visible": 2},
                                      "layer": {"layer": -1}})");
    const TransformComponent* transform = world.GetComponent<TransformComponent>(entity);
    EXPECT_EQ(transform->scale, Vector3());
    EXPECT_EQ(transform->rotation, Quaternion());
    EXPECT_TRUE(transform->visible);
    EXPECT_EQ(world.GetComponent<LayerComponent>(entity)->layer, 4294967295u);
    // This load clears the world first, so the entity and the transform pointer from above must
    // not be used after it.
    const Entity plain = LoadOne(R"({"name": "plain string"})");
    ASSERT_NE(world.GetComponent<NameComponent>(plain), nullptr);
    // The name component is added even though the record is a plain string, but the string is not
    // taken as the name.
    EXPECT_EQ(world.GetComponent<NameComponent>(plain)->name, "");
}

TEST_F(SceneLoaderTest, LongNotesAreCutOnACharacterBoundary)
{
    // The text fills the limit of 1048576 bytes up to the last one. The first of the two
    // characters would need three bytes, so it is dropped whole and 1048575 bytes remain.
    std::string notes(1048575, 'n');
    notes += "\xE2\x82\xAC\xE2\x82\xAC"; // two 3-byte characters across the 1 MiB limit
    const Entity entity = LoadOne(json{{"notes", {{"notes", notes}}}}.dump());
    const std::string& kept = world.GetComponent<NotesComponent>(entity)->notes;
    EXPECT_EQ(kept.size(), 1048575u);
    // The JSON library refuses to write invalid UTF-8, so this would throw if the cut had left
    // part of a character. Notes cut that way could not be saved again.
    EXPECT_NO_THROW((void)json(kept).dump());
}

TEST_F(SceneLoaderTest, ReferencesAreConvertedAfterEveryEntityExists)
{
    // The child 900 comes before its parent 700, so its reference can't be resolved while entities
    // are still being read. The saved ids lie far from the order of creation, which keeps a
    // converted reference distinct from a raw one.
    const SceneLoadResult result = LoadText(R"({"entities": [
        {"id": 900, "parent": 700, "name": {"name": "child"}},
        {"id": 700, "name": {"name": "root"}},
        {"id": 800, "parent": 700},
        {"id": 600, "parent": 12345},
        {"id": 500, "parent": 0},
        {"id": 400, "lookAtIK": {"useEntityTarget": 1, "targetEntity": 700},
                    "twoBoneIK": {"useEntityTarget": false, "targetEntity": 700},
                    "boneAttachment": {"targetEntity": 700, "rotationOffset": [1, 2, 3]}}]})");
    ASSERT_TRUE(result.success) << result.error;
    const auto& e = result.createdEntities;
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[0])->parent, e[1]);
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[2])->parent, e[1]);
    // Children are listed in document order, 900 before 800.
    EXPECT_EQ(world.GetComponent<ChildrenComponent>(e[1])->children, (std::vector<Entity>{e[0], e[2]}));
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[3])->parent, kNullEntity) << "unknown saved id";
    // A saved parent of 0 and an unknown one both leave a ParentComponent that holds the null
    // entity. An entity without the key, as checked next, gets no such component at all.
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[4])->parent, kNullEntity);
    EXPECT_FALSE(world.HasComponent<ParentComponent>(e[1]));
    EXPECT_EQ(world.GetComponent<LookAtIKComponent>(e[5])->targetEntity, e[1]);
    // The target is converted only where lookAtIK uses it. Here useEntityTarget is false, so the
    // saved number 700 stays, and the bone attachment keeps its saved number too.
    EXPECT_EQ(world.GetComponent<TwoBoneIKComponent>(e[5])->targetEntity, 700u);
    EXPECT_EQ(world.GetComponent<BoneAttachmentComponent>(e[5])->targetEntity, 700u);
    // Three numbers are no quaternion, so the offset reads as the identity and is not taken as
    // Euler angles.
    EXPECT_EQ(world.GetComponent<BoneAttachmentComponent>(e[5])->rotationOffset, Quaternion());
}

TEST_F(SceneLoaderTest, ParentCyclesAreBrokenWithAWarning)
{
    LogCapture log;
    // Entity 1 is its own parent, and 2, 4 and 3 form a ring. Entity 5 hangs on the ring without
    // being part of it. This makes two cycles and so two warnings, one for each link that is cut.
    const SceneLoadResult result = LoadText(R"({"entities": [
        {"id": 1, "parent": 1},
        {"id": 2, "parent": 4}, {"id": 3, "parent": 2}, {"id": 4, "parent": 3},
        {"id": 5, "parent": 3}]})");
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(log.Count("closes a cycle"), 2u);
    const auto& e = result.createdEntities;
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[0])->parent, kNullEntity);
    EXPECT_FALSE(world.HasComponent<ChildrenComponent>(e[0]));
    // Every parent chain ends now.
    for (const Entity start : e) {
        Entity current = start;
        int steps = 0;
        // Five entities allow at most five steps to the end of a chain, so reaching ten means that
        // a cycle is left.
        while (current != kNullEntity && steps < 10) {
            const ParentComponent* parent = world.GetComponent<ParentComponent>(current);
            current = parent != nullptr ? parent->parent : kNullEntity;
            ++steps;
        }
        EXPECT_LT(steps, 10);
    }
    // The link from 5 to 3 leads into the ring but does not close it, so it must survive the
    // repair.
    EXPECT_EQ(world.GetComponent<ParentComponent>(e[4])->parent, e[2]);
}

TEST_F(SceneLoaderTest, RigRecordsKeepDefaultsForAbsentOrMalformedKeys)
{
    // Absent keys keep the component's defaults, and so does a malformed vector: the pole vector
    // with two numbers stays (0, 0, 1). This differs from the transform's scale, which turns to
    // zero.
    const Entity entity = LoadOne(R"({"lookAtIK": {"maxRotation": 30},
        "twoBoneIK": {"poleVector": [1, 0]}, "interactionIK": {"handBone": "hand_l"},
        "prefabInstance": {}})");
    const LookAtIKComponent* lookAt = world.GetComponent<LookAtIKComponent>(entity);
    EXPECT_EQ(lookAt->maxRotation, 30.0f);
    EXPECT_EQ(lookAt->smoothSpeed, 5.0f);
    EXPECT_EQ(lookAt->lookWeight, 1.0f);
    EXPECT_EQ(world.GetComponent<TwoBoneIKComponent>(entity)->poleVector, (Vector3{0, 0, 1}));
    EXPECT_EQ(world.GetComponent<InteractionIKComponent>(entity)->interactionRadius, 1.5f);
    EXPECT_EQ(world.GetComponent<Orvek::Assets::PrefabInstanceComponent>(entity)->prefabId, 0u);

    World fresh;
    SceneSerializer loader(&fresh);
    // The component is added before its record is read, so the bad record fails the load with the
    // component already in place.
    const SceneLoadResult failed = loader.LoadFromString(R"({"entities": [{"prefabInstance": 5}]})", true);
    EXPECT_FALSE(failed.success);
    EXPECT_TRUE(fresh.HasComponent<Orvek::Assets::PrefabInstanceComponent>(failed.createdEntities.at(0)))
        << "the component added before the failure stays";
}

TEST_F(SceneLoaderTest, FailedLoadKeepsWhatItMadeWithoutReferencesOrChildren)
{
    json entities = json::array();
    for (int i = 0; i < 10; ++i) {
        // All ten entities name 100 as their parent, the first one included, so a finished load
        // would have had both references to convert and children to list.
        entities.push_back({{"id", 100 + i}, {"parent", 100}, {"name", {{"name", "e" + std::to_string(i)}}}});
    }
    // The third entity gets a number as its name, which stops the load there. Two entities are
    // read in full, the third exists in part and the other seven are not created.
    entities[2]["name"]["name"] = 3;
    const SceneLoadResult result = LoadText(json{{"entities", entities}}.dump());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error.rfind("JSON parsing error: ", 0), 0u);
    ASSERT_EQ(result.createdEntities.size(), 3u);
    // Conversion waits for the last entity, so after a failure the parent field still holds the
    // saved id 100 and not an entity. Code that uses a failed load's entities must not follow it.
    EXPECT_EQ(world.GetComponent<ParentComponent>(result.createdEntities[1])->parent, 100u) << "not converted";
    EXPECT_FALSE(world.HasComponent<ChildrenComponent>(result.createdEntities[0]));
}

TEST_F(SceneLoaderTest, StringLoadFailuresLeaveTheWorldAndBlocksAlone)
{
    // This state, one entity and sky type 3, has to survive all the failing loads below.
    ASSERT_TRUE(LoadText(R"({"entities": [{}], "skybox": {"type": 3}})").success);
    ASSERT_EQ(world.GetAllEntities().size(), 1u);
    struct Case {
        const char* text;
        const char* error;
    };
    // These loads ask for the world to be cleared, yet it stays as it was. A string is parsed and
    // its entities array checked before anything is changed, so even a valid skybox block is not
    // applied. Text after the document is an error here, unlike in a file.
    for (const Case& c : {Case{"", "Empty JSON string"}, Case{"{", "JSON parse error: "},
                          Case{R"({"entities": []} trailing)", "JSON parse error: "},
                          Case{R"({"skybox": {"type": 2}})", "Invalid scene format: missing entities array"},
                          Case{R"({"entities": {}})", "Invalid scene format: missing entities array"},
                          Case{"[1, 2]", "Invalid scene format: missing entities array"}}) {
        const SceneLoadResult result = LoadText(c.text);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.text << " -> " << result.error;
        EXPECT_EQ(world.GetAllEntities().size(), 1u) << c.text;
        EXPECT_EQ(serializer.GetSkyboxSettings().type, 3u) << c.text;
    }
    // A missing world is reported as an error in the result.
    SceneSerializer orphan(nullptr);
    EXPECT_EQ(orphan.LoadFromString(R"({"entities": []})", true).error, "No world set");
}

TEST_F(SceneLoaderTest, VersionsAndSceneBlocks)
{
    LogCapture log;
    // Both version fields are newer than expected, but the load still succeeds. For a string only
    // formatVersion is warned about; the message about the version text appears in file loads.
    ASSERT_TRUE(LoadText(R"({"formatVersion": 2, "version": "2.0", "entities": [{}],
        "skybox": {"type": 4, "cubemapPaths": ["a", "b", "c"], "topColor": [1, "x"], "rotation": 90},
        "accessibility": {"flags": 256, "customWarnings": "Fog"}})")
                    .success);
    EXPECT_TRUE(log.Contains("Scene formatVersion 2 > engine 1"));
    EXPECT_FALSE(log.Contains("may not be fully compatible"));
    const auto& sky = serializer.GetSkyboxSettings();
    // Type 4 is out of range and becomes 0. The three paths given fill the first places and the
    // fourth stays empty. A color with a string in it keeps its default and doesn't fail the load.
    EXPECT_EQ(sky.type, 0u);
    EXPECT_EQ(sky.cubemapPaths[2], "c");
    EXPECT_EQ(sky.cubemapPaths[3], "");
    EXPECT_EQ(sky.topColor, (Vector3{0.1f, 0.2f, 0.6f}));
    EXPECT_EQ(sky.rotation, 90.0f);
    // Flags above 255 are dropped as a whole: 256 gives 0, while 255 below is kept.
    EXPECT_EQ(serializer.GetContentWarnings().flags, 0u);
    // A single string is accepted as a list of one warning.
    EXPECT_EQ(serializer.GetContentWarnings().customWarnings, std::vector<std::string>{"Fog"});

    // An object gives its values in the order of its keys, which the JSON library sorts, so "A"
    // comes before "B" although the text has them the other way round.
    EXPECT_TRUE(LoadText(R"({"entities": [], "accessibility": {"flags": 255, "customWarnings": {"b": "B", "a": "A"}}})")
                    .success);
    EXPECT_EQ(serializer.GetContentWarnings().flags, 255u);
    EXPECT_EQ(serializer.GetContentWarnings().customWarnings, (std::vector<std::string>{"A", "B"}));
    // The leniency ends at wrong types: a number among the warnings, a formatVersion in quotes or
    // a numeric version each fails the load.
    EXPECT_FALSE(LoadText(R"({"entities": [], "accessibility": {"customWarnings": [1]}})").success);
    EXPECT_FALSE(LoadText(R"({"entities": [], "formatVersion": "1"})").success);
    EXPECT_FALSE(LoadText(R"({"entities": [], "version": 1.0})").success);

    LogCapture legacy;
    EXPECT_TRUE(LoadText(R"({"entities": []})").success);
    EXPECT_TRUE(legacy.Contains("Loading legacy scene (no formatVersion)"));
}

class SceneFileLoadTest : public SceneLoaderTest {
protected:
    TempFolder folder;
};

TEST_F(SceneFileLoadTest, ReadsFilesIgnoringTrailingTextAndWarnsOnVersions)
{
    // The words after the closing brace are ignored in a file, though the same text fails as a
    // string. The formatVersion matches the engine, so the warning checked below comes from the
    // version text alone.
    const std::string path =
        folder
            .WriteFile(
                "scenes/main.json",
                R"({"formatVersion": 1, "version": "2.0", "entities": [{"name": {"name": "A"}}]} trailing words)")
            .string();
    LogCapture log;
    const SceneLoadResult result = serializer.Load(path, true);
    ASSERT_TRUE(result.success) << result.error;
    EXPECT_EQ(result.path, path);
    EXPECT_TRUE(log.Contains("Scene file version 2.0 may not be fully compatible"));
    EXPECT_TRUE(log.Contains("Loaded scene from "));
}

TEST_F(SceneFileLoadTest, RefusesClimbingPathsAndReportsMissingFiles)
{
    LogCapture log;
    // Two dots in a row are refused wherever they appear, so "my..scene.json" is rejected although
    // it climbs nowhere. The backslash form is caught too, and the message repeats the path as it
    // was given.
    for (const char* path : {"../x/scene.json", "my..scene.json", "a\\..\\..\\b.json"}) {
        const SceneLoadResult result = serializer.LoadAdditive(path);
        EXPECT_EQ(result.error, std::string("Path traversal rejected: ") + path);
    }
    EXPECT_TRUE(log.Contains("LoadAdditive: Path traversal rejected: "));

    // One entity is put in place first, so that the empty world at the end proves the clearing.
    // The order differs from a string load: here the world is emptied even though the file can't
    // be opened.
    ASSERT_TRUE(LoadText(R"({"entities": [{}]})").success);
    const SceneLoadResult missing = serializer.Load((folder / "absent.json").string(), true);
    EXPECT_EQ(missing.error, "Failed to open file: " + (folder / "absent.json").string());
    EXPECT_TRUE(world.GetAllEntities().empty()) << "a clearing file load empties the world first";
}

TEST_F(SceneFileLoadTest, FileWithoutEntitiesStillReplacesTheSky)
{
    // In a file load the sky is applied before the entities array is checked, so the failed load
    // still changes it. A string load with the same text leaves the sky alone.
    const std::string path = folder.WriteFile("sky.json", R"({"skybox": {"type": 2}})").string();
    const SceneLoadResult result = serializer.LoadAdditive(path);
    EXPECT_EQ(result.error, "Invalid scene format: missing entities array");
    EXPECT_EQ(serializer.GetSkyboxSettings().type, 2u);
}

TEST_F(SceneFileLoadTest, BackslashPathsAndAdditiveLoadsKeepTheirOwnReferences)
{
    folder.WriteFile("chunks/a.json", R"({"entities": [{"id": 1}, {"id": 2, "parent": 1}]})");
    // The last separator is a backslash, so the loader has to accept it even where the system's
    // own separator is a slash.
    const std::string stored = (folder.Path() / "chunks").string() + "\\a.json";
    const SceneLoadResult first = serializer.LoadAdditive(stored);
    // Loading the same file twice brings in the saved ids 1 and 2 again. Each load converts
    // references with its own ids, so the second child gets the second copy of its parent and not
    // the first.
    const SceneLoadResult second = serializer.LoadAdditive(stored);
    ASSERT_TRUE(first.success) << first.error;
    ASSERT_TRUE(second.success) << second.error;
    EXPECT_EQ(world.GetComponent<ParentComponent>(second.createdEntities[1])->parent, second.createdEntities[0]);
    // Two loads of two entities give four, since an additive load doesn't clear the world.
    EXPECT_EQ(world.GetAllEntities().size(), 4u);
}

} // namespace
