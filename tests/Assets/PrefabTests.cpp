/*
 * Checks prefab loading, instantiation and the component handlers. Text written to a temporary
 * folder is read through a content source, parsed into a Prefab and, if it has entities, cached by
 * path; Instantiate then makes entities from it and lets the handler registered for a component's
 * type fill them. Handlers work both ways: capture turns a component into typed maps of values,
 * and apply turns such maps back into a component. The later tests call the handlers directly,
 * above all the mesh handler, which carries geometry as JSON text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "Assets/PrefabManager.h"
#include "Build/ContentSource.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Assets {
namespace {

using Math::Vector3;

class PrefabTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        content = Build::ContentSource::FromFolder(folder.Path());
        prefabs.SetContentReader(&content);
    }
    // The file is written first, but a path that is already cached keeps its old prefab whatever
    // the new text says.
    std::shared_ptr<Prefab> Load(const std::string& path, const std::string& text)
    {
        folder.WriteFile(path, text);
        return prefabs.LoadPrefab(path);
    }
    /// A prefab of one entity holding one component object.
    std::shared_ptr<Prefab> LoadComponent(const std::string& path, const std::string& component)
    {
        return Load(path, R"({"name":"P","entities":[{"components":[)" + component + "]}]}");
    }
    ECS::Entity Place(const Prefab& prefab, Vector3 position = {}, Vector3 rotation = {}, Vector3 scale = {1, 1, 1})
    {
        return prefabs.Instantiate(world, prefab, position, rotation, scale);
    }
    // Gives 0, the value for no entity, when there is no parent component.
    ECS::Entity ParentOf(ECS::Entity entity)
    {
        const auto* parent = world.GetComponent<ECS::ParentComponent>(entity);
        return parent != nullptr ? parent->parent : 0;
    }

    // content is declared before prefabs, which is handed a pointer to it. Members are destroyed
    // in reverse order, so the pointer stays valid as long as the manager lives.
    Testing::TempFolder folder;
    Build::ContentSource content;
    PrefabManager prefabs;
    ECS::World world;
};

TEST_F(PrefabTest, TypedMapsTakeOnlyTheirOwnKind)
{
    Testing::LogCapture log;
    // Entries of the wrong kind are dropped. Floats accept whole numbers, while ints refuse
    // fractions and booleans. A vec3 takes its first three elements, reads true as 1 and ignores a
    // fourth; one that is too short is logged and left out.
    const auto prefab = LoadComponent("maps.prefab", R"({"type":"Custom",
        "strings":{"s":"text","sNum":5},
        "floats":{"f":1,"fHalf":0.5,"fText":"x"},
        "ints":{"i":7,"iHalf":1.5,"iBig":4294967297,"iNeg":-3,"iBool":true},
        "bools":{"b":false,"bNum":1},
        "vec3s":{"v3":[1,true,3,9],"short":[1,2],"notArray":4},
        "vec4s":{"v4":[1,2,3,4],"short4":[1,2,3]}})");
    ASSERT_NE(prefab, nullptr);
    ASSERT_EQ(prefab->entities.size(), 1u);
    const PrefabComponentData& data = prefab->entities[0].components.at(0);
    EXPECT_EQ(data.type, "Custom");
    EXPECT_EQ(data.strings, (std::unordered_map<std::string, std::string>{{"s", "text"}}));
    EXPECT_EQ(data.floats, (std::unordered_map<std::string, float>{{"f", 1.0f}, {"fHalf", 0.5f}}));
    // 4294967297 is 2^32 + 1, and the low 32 bits that are kept make 1.
    EXPECT_EQ(data.ints, (std::unordered_map<std::string, int32_t>{{"i", 7}, {"iBig", 1}, {"iNeg", -3}}));
    EXPECT_EQ(data.bools, (std::unordered_map<std::string, bool>{{"b", false}}));
    ASSERT_EQ(data.vec3s.size(), 1u);
    EXPECT_EQ(data.vec3s.at("v3").y, 1.0f);
    EXPECT_EQ(data.vec3s.at("v3").z, 3.0f);
    ASSERT_EQ(data.vec4s.size(), 1u);
    EXPECT_EQ(data.vec4s.at("v4").w, 4.0f);
    for (const char* line :
         {"Invalid vec3 array for key 'short' in prefab", "Invalid vec3 array for key 'notArray' in prefab",
          "Invalid vec4 array for key 'short4' in prefab", "Loaded prefab 'P' from 'maps.prefab'"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

TEST_F(PrefabTest, LoadingCachesByPathAndRefusesBadFiles)
{
    // Parsing stops after the first complete JSON value, so the trailing text does not matter.
    // Without a name in the file the prefab is called "Prefab".
    const auto first = Load("a.prefab", R"({"entities":[{"components":[]}]} trailing text)");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "Prefab");
    EXPECT_EQ(first->sourcePath, "a.prefab");
    // This text would fail to parse, so getting the same pointer back shows that the cache
    // answered.
    folder.WriteFile("a.prefab", "not read again");
    EXPECT_EQ(prefabs.LoadPrefab("a.prefab"), first);

    // Without "entities": an empty prefab each time, never cached, a new id each time.
    const auto bare = Load("bare.prefab", R"({"name":"Bare"})");
    const auto bareAgain = prefabs.LoadPrefab("bare.prefab");
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(bareAgain, nullptr);
    EXPECT_TRUE(bare->entities.empty());
    // Ids count up by one for each prefab made, so loading an uncached path again takes the next
    // one.
    EXPECT_EQ(bareAgain->id, bare->id + 1);

    struct Case {
        const char* path;
        const char* text; // null: no file
        const char* message;
    };
    // A path that climbs out of the content folder fails with the same message as a missing file.
    const Case cases[] = {
        {"missing.prefab", nullptr, "Failed to load prefab from 'missing.prefab'"},
        {"../outside.prefab", nullptr, "Failed to load prefab from '../outside.prefab'"},
        {"broken.prefab", "{ not json", "Failed to parse prefab JSON: "},
        {"array.prefab", "[1, 2]", "Prefab root is not an object: array.prefab"},
    };
    for (const Case& c : cases) {
        for (int attempt = 0; attempt < 2; ++attempt) { // not remembered: each call reads and logs again
            Testing::LogCapture log;
            const auto prefab = c.text != nullptr ? Load(c.path, c.text) : prefabs.LoadPrefab(c.path);
            EXPECT_EQ(prefab, nullptr) << c.path;
            EXPECT_TRUE(log.Contains(c.message)) << c.path;
        }
    }
    // Eight failed loads lie between the two ids, and the count has not moved.
    EXPECT_EQ(Load("later.prefab", R"({"entities":[]})")->id, bareAgain->id + 1) << "failures take no id";
}

TEST_F(PrefabTest, EntitiesWithoutComponentsDropOutAndATypeErrorKeepsWhatWasRead)
{
    // "Dropped" has no components and "C" has an object where an array is expected, so neither is
    // kept. An empty array is enough to stay. A fractional parentIndex is cut, 2.9 to 2.
    const auto prefab = Load("e.prefab", R"({"name":"E","entities":[
        {"name":"A","components":[]},
        {"name":"Dropped"},
        {"name":"B","parentIndex":2.9,"components":[]},
        {"name":"C","parentIndex":true,"components":{}},
        {"name":"D","parentIndex":0,"components":[]}]})");
    ASSERT_NE(prefab, nullptr);
    ASSERT_EQ(prefab->entities.size(), 3u);
    EXPECT_EQ(prefab->entities[1].name, "B");
    EXPECT_EQ(prefab->entities[1].parentIndex, 2);
    EXPECT_EQ(prefab->entities[2].name, "D");

    Testing::LogCapture log;
    // A string inside a vector is a type error and, unlike a vector that is too short, ends the
    // reading at once. "Bad" is not added, "Never" is not reached, and "Kept" stays.
    const auto partial = Load("partial.prefab", R"({"entities":[
        {"name":"Kept","components":[{"type":"Transform"}]},
        {"name":"Bad","components":[{"type":"Transform","vec3s":{"position":[1,"x",3]}}]},
        {"name":"Never","components":[]}]})");
    ASSERT_NE(partial, nullptr);
    ASSERT_EQ(partial->entities.size(), 1u);
    EXPECT_EQ(partial->entities[0].name, "Kept");
    EXPECT_TRUE(log.Contains("Error deserializing prefab 'partial.prefab': "));
    EXPECT_EQ(prefabs.LoadPrefab("partial.prefab"), partial) << "a partial prefab is cached";
}

TEST_F(PrefabTest, TheRootIsPlacedAndMarked)
{
    const auto prefab = LoadComponent("p.prefab", R"({"type":"Transform","vec3s":{"scale":[1,2,3]}})");
    ASSERT_NE(prefab, nullptr);
    // Angles are in degrees: 90 about Y gives y = sin 45 and w = cos 45, both 0.7071. The given
    // scale multiplies the prefab's own, so (1, 2, 3) times 2 gives 4 on Y and 6 on Z.
    const ECS::Entity root = Place(*prefab, {1, 2, 3}, {0, 90, 0}, {2, 2, 2});
    const auto* transform = world.GetComponent<ECS::TransformComponent>(root);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->position.x, 1.0f);
    EXPECT_EQ(transform->position.z, 3.0f);
    EXPECT_NEAR(transform->rotation.x, 0.0f, 1e-6f);
    EXPECT_NEAR(transform->rotation.y, 0.7071068f, 1e-6f);
    EXPECT_NEAR(transform->rotation.w, 0.7071068f, 1e-6f);
    EXPECT_EQ(transform->scale.y, 4.0f);
    EXPECT_EQ(transform->scale.z, 6.0f);
    const auto* mark = world.GetComponent<PrefabInstanceComponent>(root);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->prefabId, prefab->id);
    EXPECT_EQ(mark->prefabPath, "p.prefab");

    // A root without a transform gets none; every call makes new entities.
    const auto bare = Load("bare.prefab", R"({"entities":[{"components":[]}]})");
    const ECS::Entity a = Place(*bare, {5, 5, 5});
    const ECS::Entity b = Place(*bare);
    EXPECT_NE(a, b);
    EXPECT_FALSE(world.HasComponent<ECS::TransformComponent>(a));
    EXPECT_TRUE(world.HasComponent<PrefabInstanceComponent>(a));

    Testing::LogCapture log;
    prefabs.UnpackInstance(world, a);
    EXPECT_FALSE(world.HasComponent<PrefabInstanceComponent>(a));
    // Unpacking an entity that no longer has the mark logs nothing, so the count stays at 1.
    prefabs.UnpackInstance(world, a);
    EXPECT_EQ(log.Count("Unpacked prefab instance"), 1u);
}

TEST_F(PrefabTest, ParentLinksFollowEntityOrderAndRefuseCycles)
{
    // Entity 0 names 1 as its parent, 1 names 0, 2 names itself, 3 names 0 and 4 names an index
    // that does not exist. Links are made in that order, so the position in the file decides which
    // half of the cycle between 0 and 1 survives.
    const auto prefab = Load("h.prefab", R"({"name":"H","entities":[
        {"parentIndex":1,"components":[]},
        {"parentIndex":0,"components":[]},
        {"parentIndex":2,"components":[]},
        {"parentIndex":0,"components":[]},
        {"parentIndex":9,"components":[]}]})");
    ASSERT_NE(prefab, nullptr);
    Testing::LogCapture log;
    const ECS::Entity root = Place(*prefab);
    ASSERT_NE(root, 0u);
    // A game may spawn every frame: the routine line stays out of the log.
    EXPECT_FALSE(log.Contains("Instantiated prefab"));
    // Entities appear here in the order the prefab lists them, so all[i] is the prefab's entity i.
    const std::vector<ECS::Entity>& all = world.GetAllEntities();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(ParentOf(all[0]), all[1]); // mutual: the first link is made ...
    EXPECT_EQ(ParentOf(all[1]), 0u);     // ... and the second refused
    EXPECT_EQ(ParentOf(all[2]), 0u);     // itself
    EXPECT_EQ(ParentOf(all[3]), all[0]);
    EXPECT_EQ(ParentOf(all[4]), 0u); // past the end
    // The mark goes on the first entity, even though its link makes it a child of entity 1.
    EXPECT_TRUE(world.HasComponent<PrefabInstanceComponent>(all[0]));
    EXPECT_FALSE(world.HasComponent<PrefabInstanceComponent>(all[3]));
}

TEST_F(PrefabTest, NestedInstantiationIsBoundedAndTheGuardSurvivesAThrow)
{
    // A handler that instantiates the prefab named by its component: itself, the next of a chain, or a throw.
    std::vector<std::shared_ptr<Prefab>> chain;
    int nestedResults = 0;
    // The null argument is the capture function, which this test does not need. The handler looks
    // up the next prefab when it runs, so chain can be filled after registering.
    prefabs.RegisterComponent("Spawn", nullptr, [&](ECS::World& w, ECS::Entity, const PrefabComponentData& data) {
        if (data.bools.count("throw") != 0) {
            throw std::runtime_error("handler failed");
        }
        const int next = data.ints.at("next");
        const ECS::Entity made = prefabs.Instantiate(w, *chain.at(static_cast<std::size_t>(next)), {}, {}, {1, 1, 1});
        nestedResults += made != 0 ? 1 : 0;
    });
    // Prefab i spawns prefab i + 1. Indexes 0 to 11 form the chain, 12 spawns itself and 13
    // throws. The numbers in the JSON are positions in this vector, so the push order matters.
    for (int i = 0; i < 12; ++i) {
        chain.push_back(LoadComponent("chain" + std::to_string(i) + ".prefab",
                                      R"({"type":"Spawn","ints":{"next":)" + std::to_string(i + 1) + "}}"));
    }
    chain.push_back(LoadComponent("self.prefab", R"({"type":"Spawn","ints":{"next":12}})"));
    chain.push_back(LoadComponent("throw.prefab", R"({"type":"Spawn","bools":{"throw":true}})"));
    const auto plain = LoadComponent("plain.prefab", R"({"type":"Name","strings":{"name":"Plain"}})");

    {
        Testing::LogCapture log;
        // Prefabs 0 to 9 fill the ten levels and 10 is refused. The test placed the first one
        // itself, so the handler counts nine.
        EXPECT_NE(Place(*chain[0]), 0u);
        EXPECT_TRUE(log.Contains("Prefab nesting depth exceeded (10): 'P'"));
        EXPECT_EQ(nestedResults, 9); // ten deep in all, the eleventh refused
    }
    {
        Testing::LogCapture log;
        // The id in the message tells which prefab it was, since LoadComponent gives them the same
        // name, P.
        EXPECT_NE(Place(*chain[12]), 0u) << "the outer instantiation completes";
        EXPECT_TRUE(
            log.Contains("Circular prefab reference detected: 'P' (ID: " + std::to_string(chain[12]->id) + ")"));
    }
    // The exception passes through Instantiate to the caller, so whatever tracks the nesting must
    // be restored while the stack unwinds.
    EXPECT_THROW(Place(*chain[13]), std::runtime_error);
    EXPECT_NE(Place(*plain), 0u) << "the guard went back down with the throw";
    EXPECT_NE(world.FindEntityByName("Plain"), 0u);
}

/// Captures the entity's component with the named handler and applies it to a fresh entity.
ECS::Entity RoundTrip(PrefabManager& prefabs, ECS::World& world, ECS::Entity from, const std::string& type)
{
    const PrefabComponentHandler* handler = prefabs.FindHandler(type);
    EXPECT_NE(handler, nullptr) << type;
    const ECS::Entity to = world.CreateEntity();
    // Capture and apply meet in the plain data record, so no file or prefab is involved. If the
    // source lacks the component, the record may hold nothing to apply.
    handler->apply(world, to, handler->capture(world, from));
    return to;
}

TEST_F(PrefabTest, HandlersRoundTripTheirFields)
{
    // The values are picked away from the defaults, so that a field a handler forgets shows up as
    // wrong. Light type 2, for example, differs from the default 1 seen at the end of this test.
    const ECS::Entity from = world.CreateEntity();
    ECS::TransformComponent transform;
    transform.position = {1, 2, 3};
    transform.rotation = {0.1f, 0.2f, 0.3f, 0.9f};
    transform.scale = {4, 5, 6};
    world.AddComponent(from, transform);
    world.AddComponent(from, ECS::NameComponent{"Lamp"});
    world.AddComponent(from, ECS::NotesComponent{"bright"});
    ECS::MaterialComponent material;
    material.baseColor = {0.1f, 0.2f, 0.3f};
    material.emissiveStrength = 4.0f;
    material.alphaCutoff = 0.25f;
    material.normalTexturePath = "textures/n.png";
    world.AddComponent(from, material);
    ECS::LightComponent light;
    light.type = 2;
    light.range = 42.0f;
    light.outerConeAngle = 33.0f;
    light.castShadows = false;
    world.AddComponent(from, light);
    ECS::CameraComponent camera;
    camera.projectionType = 1;
    camera.orthoSize = 3.0f;
    camera.isActive = false;
    world.AddComponent(from, camera);

    const auto* t = world.GetComponent<ECS::TransformComponent>(RoundTrip(prefabs, world, from, "Transform"));
    EXPECT_EQ(t->position.z, 3.0f);
    EXPECT_EQ(t->rotation.y, 0.2f);
    EXPECT_EQ(t->rotation.w, 0.9f);
    EXPECT_EQ(t->scale.x, 4.0f);
    EXPECT_EQ(world.GetComponent<ECS::NameComponent>(RoundTrip(prefabs, world, from, "Name"))->name, "Lamp");
    EXPECT_EQ(world.GetComponent<ECS::NotesComponent>(RoundTrip(prefabs, world, from, "Notes"))->notes, "bright");
    const auto* m = world.GetComponent<ECS::MaterialComponent>(RoundTrip(prefabs, world, from, "Material"));
    EXPECT_EQ(m->baseColor.z, 0.3f);
    EXPECT_EQ(m->emissiveStrength, 4.0f);
    EXPECT_EQ(m->alphaCutoff, 0.25f);
    EXPECT_EQ(m->normalTexturePath, "textures/n.png");
    EXPECT_TRUE(m->texturesDirty);
    const auto* l = world.GetComponent<ECS::LightComponent>(RoundTrip(prefabs, world, from, "Light"));
    EXPECT_EQ(l->type, 2);
    EXPECT_EQ(l->range, 42.0f);
    EXPECT_EQ(l->outerConeAngle, 33.0f);
    EXPECT_FALSE(l->castShadows);
    const auto* c = world.GetComponent<ECS::CameraComponent>(RoundTrip(prefabs, world, from, "Camera"));
    EXPECT_EQ(c->projectionType, 1);
    EXPECT_EQ(c->orthoSize, 3.0f);
    EXPECT_FALSE(c->isActive);

    // Empty textures are not captured; a value in the wrong map leaves the field alone.
    const PrefabComponentData captured = prefabs.FindHandler("Material")->capture(world, from);
    EXPECT_EQ(captured.strings.count("baseColorTexturePath"), 0u);
    PrefabComponentData wrongMap;
    // The light's type is a whole number, so a float entry of that name is passed over. The
    // component is still added, with its default type 1.
    wrongMap.floats["type"] = 0.0f;
    const ECS::Entity plain = world.CreateEntity();
    prefabs.FindHandler("Light")->apply(world, plain, wrongMap);
    EXPECT_EQ(world.GetComponent<ECS::LightComponent>(plain)->type, 1);
}

TEST_F(PrefabTest, MeshTextIsCompactAndSorted)
{
    const ECS::Entity entity = world.CreateEntity();
    ECS::MeshComponent mesh;
    // Vertex a keeps the default color and tangent, so its text has no "c" or "t"; b sets both.
    // The comparison is exact, which makes key order, spacing and number format part of what is
    // checked. 0.1f prints as the double it widens to, 0.10000000149011612.
    ECS::Vertex a;
    a.position = {0.1f, 1.0f, -2.0f};
    a.normal = {0, 1, 0};
    a.uv = {0.5f, 0.25f};
    ECS::Vertex b = a;
    b.color = {1, 1, 1, 0.5f};
    b.tangent = {1, 0, 0, -1};
    mesh.vertices = {a, b};
    mesh.indices = {0, 1, 1};
    world.AddComponent(entity, mesh);
    const PrefabComponentHandler* handler = prefabs.FindHandler("Mesh");
    EXPECT_EQ(handler->capture(world, entity).strings.at("meshJson"),
              R"({"i":[0,1,1],"v":[{"n":[0.0,1.0,0.0],"p":[0.10000000149011612,1.0,-2.0],"u":[0.5,0.25]},)"
              R"({"c":[1.0,1.0,1.0,0.5],"n":[0.0,1.0,0.0],"p":[0.10000000149011612,1.0,-2.0],)"
              R"("t":[1.0,0.0,0.0,-1.0],"u":[0.5,0.25]}]})");
    // Adding again replaces the mesh. Empty arrays are still written, which keeps an empty mesh
    // apart from no mesh.
    world.AddComponent(entity, ECS::MeshComponent{});
    EXPECT_EQ(handler->capture(world, entity).strings.at("meshJson"), R"({"i":[],"v":[]})");

    // The source entity has no mesh at all, so its record comes out without the text.
    const ECS::Entity copy = RoundTrip(prefabs, world, world.CreateEntity(), "Mesh");
    EXPECT_FALSE(world.HasComponent<ECS::MeshComponent>(copy)) << "no meshJson, no mesh";
}

TEST_F(PrefabTest, ABadMeshDocumentKeepsTheOldMesh)
{
    const PrefabComponentHandler* handler = prefabs.FindHandler("Mesh");
    const ECS::Entity entity = world.CreateEntity();
    PrefabComponentData data;
    // Color and tangent are left out, so they take their defaults, both with w = 1.
    data.strings["meshJson"] = R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0]}],"i":[0]})";
    handler->apply(world, entity, data);
    const auto* mesh = world.GetComponent<ECS::MeshComponent>(entity);
    ASSERT_EQ(mesh->vertices.size(), 1u);
    EXPECT_EQ(mesh->vertices[0].color.w, 1.0f);
    EXPECT_EQ(mesh->vertices[0].tangent.w, 1.0f);
    EXPECT_EQ(mesh->indices, std::vector<uint32_t>{0});

    // The rules broken here: nothing may follow the document, p, n and u must be present in full
    // length, c needs four numbers, a vertex must be an object, and "i" must be an array of valid
    // indices. With one vertex, index 1 is already out of range. The trailing text that a prefab
    // file may have is refused here.
    const char* bad[] = {
        "not json",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0]}],"i":[0]} extra)",
        R"({"v":[{"p":[0,0],"n":[0,1,0],"u":[0,0]}]})",
        R"({"v":[{"p":[0,0,0],"u":[0,0]}]})",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0]}]})",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0],"c":[1,1,1]}]})",
        R"({"v":[{"p":[0,"x",0],"n":[0,1,0],"u":[0,0]}]})",
        R"({"v":[7]})",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0]}],"i":[0,1]})",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0]}],"i":[-1]})",
        R"({"v":[{"p":[0,0,0],"n":[0,1,0],"u":[0,0]}],"i":{"0":0}})",
    };
    for (const char* text : bad) {
        Testing::LogCapture log;
        data.strings["meshJson"] = text;
        handler->apply(world, entity, data);
        EXPECT_TRUE(log.Contains("Failed to deserialize mesh data: ")) << text;
        // Fetched again after apply, and still the old mesh: new geometry has to be parsed and
        // checked in full before it replaces anything.
        mesh = world.GetComponent<ECS::MeshComponent>(entity);
        EXPECT_EQ(mesh->vertices.size(), 1u) << text;
        EXPECT_EQ(mesh->indices, std::vector<uint32_t>{0}) << text;
    }
}

TEST_F(PrefabTest, AMeshTextParsedOnceGivesEveryInstanceItsGeometryUntilTheTextChanges)
{
    const PrefabComponentHandler* handler = prefabs.FindHandler("Mesh");
    PrefabComponentData data;
    data.strings["meshJson"] = R"({"v":[{"p":[1,2,3],"n":[0,1,0],"u":[0,0]},{"p":[4,5,6],"n":[0,1,0],"u":[1,1]}],)"
                               R"("i":[0,1,1]})";
    // The x values are enough to tell the texts apart: 1 and 4 for the first, 7 for the second.
    const auto positionsOf = [&](ECS::Entity entity) {
        std::vector<float> xs;
        for (const ECS::Vertex& v : world.GetComponent<ECS::MeshComponent>(entity)->vertices) {
            xs.push_back(v.position.x);
        }
        return xs;
    };
    std::vector<ECS::Entity> instances;
    for (int i = 0; i < 3; ++i) {
        instances.push_back(world.CreateEntity());
        handler->apply(world, instances.back(), data);
    }
    const PrefabComponentData copied = data; // a copy shares what was parsed
    instances.push_back(world.CreateEntity());
    handler->apply(world, instances.back(), copied);
    for (const ECS::Entity entity : instances) {
        EXPECT_EQ(positionsOf(entity), (std::vector<float>{1.0f, 4.0f}));
        EXPECT_EQ(world.GetComponent<ECS::MeshComponent>(entity)->indices, (std::vector<uint32_t>{0, 1, 1}));
    }

    // A changed text (an edited file read again) is parsed anew, also by a copy made before.
    data.strings["meshJson"] = R"({"v":[{"p":[7,8,9],"n":[0,1,0],"u":[0,0]}],"i":[0,0,0]})";
    const ECS::Entity edited = world.CreateEntity();
    handler->apply(world, edited, data);
    EXPECT_EQ(positionsOf(edited), std::vector<float>{7.0f});
    // This copy was made while the old text was in place and shares what was parsed from it, so
    // the handler has to notice that the text differs before it reuses a result.
    PrefabComponentData stale = copied;
    stale.strings["meshJson"] = data.strings["meshJson"];
    const ECS::Entity fromStale = world.CreateEntity();
    handler->apply(world, fromStale, stale);
    EXPECT_EQ(positionsOf(fromStale), std::vector<float>{7.0f});

    // What was parsed is checked against each entity's own sub-meshes.
    const ECS::Entity withRanges = world.CreateEntity();
    ECS::MeshComponent ranged;
    // The range covers 6 indices from 0, but the text brings 3. That text was already parsed for
    // another entity, so the check has to run at each apply and not just when parsing. On failure
    // the mesh stays empty.
    ranged.subMeshes.push_back({0, 6, 0, "all"});
    world.AddComponent(withRanges, ranged);
    Testing::LogCapture log;
    handler->apply(world, withRanges, data);
    EXPECT_TRUE(log.Contains("Failed to deserialize mesh data: sub-mesh 0 covers indices 0..6 of 3"));
    EXPECT_TRUE(world.GetComponent<ECS::MeshComponent>(withRanges)->vertices.empty());
}

} // namespace
} // namespace Orvek::Assets
