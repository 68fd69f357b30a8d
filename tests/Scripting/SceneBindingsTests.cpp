/*
 * Runs short scripts against a real ECS world and checks the result twice: in the lines the script
 * traces and in the components it leaves behind. The fixture owns the world and lends it to the
 * script host, and entity ids are pasted into the script source as decimal text. Creation counts
 * and queued destroys belong to a frame and not to a world, so the tests flush where a new frame
 * must begin. Reparenting and the creation cap are also called directly from C++.
 */
#include <string>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/HierarchyComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/World.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;

class SceneBindingsTest : public Testing::ScriptFixture {
protected:
    // The flush runs before this test's world is attached, so requests left by an earlier test
    // cannot reach entities here that happen to reuse the same ids.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        FlushDeferredDestroys(host.Services().world); // a fresh frame: no queued requests, no creations counted
        host.Services().world = &world;
    }
    void TearDown() override
    {
        // The world is a member of this fixture while the host comes from the base class, so the
        // pointer must be cleared before the world is destroyed.
        host.Services().world = nullptr;
        FlushDeferredDestroys(host.Services().world);
        ScriptFixture::TearDown();
    }

    ECS::Entity MakeEntity()
    {
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::TransformComponent{});
        return entity;
    }
    static std::string Id(ECS::Entity entity) { return std::to_string(entity); }
    // Gives 0 both for a missing ParentComponent and for a stored parent of 0. A test that must
    // tell them apart asks HasComponent, as the end of ReparentTable does.
    uint64_t ParentOf(ECS::Entity entity)
    {
        const ECS::ParentComponent* parent = world.GetComponent<ECS::ParentComponent>(entity);
        return parent != nullptr ? parent->parent : 0;
    }
    // Returns a copy, so the list stays usable after later reparenting. No component and an empty
    // list look the same.
    std::vector<ECS::Entity> ChildrenOf(ECS::Entity entity)
    {
        const ECS::ChildrenComponent* children = world.GetComponent<ECS::ChildrenComponent>(entity);
        return children != nullptr ? children->children : std::vector<ECS::Entity>{};
    }

    ECS::World world;
};

TEST_F(SceneBindingsTest, EulerDegreesRoundTripAndFoldPitch)
{
    const std::string e = Id(MakeEntity());
    const auto roundTrip = [&](const std::string& degrees) {
        // Adding 0 after Round turns a negative zero into plain 0, which would otherwise print as
        // "-0". The absolute values follow because a half turn may come back as 180 or -180, and
        // both mean the same rotation.
        const Lines lines =
            RunSnippet("Entity_SetRotation(" + e + ", Vector3(" + degrees + ")); Vector3 r = Entity_GetRotation(" + e +
                       "); Trace('' + (Round(r.x) + 0) + ',' + (Round(r.y) + 0) + ',' + "
                       "(Round(r.z) + 0) + ',' + (Round(Abs(r.x)) + 0) + ',' + (Round(Abs(r.z)) + 0));");
        // A script that failed to run leaves no lines; the empty string then fails the comparison
        // instead of indexing past the end.
        return lines.empty() ? std::string() : lines[0];
    };
    struct Case {
        const char* set;
        const char* expected; // x, y, z rounded to whole degrees, then |x| and |z|
    };
    const Case cases[] = {
        {"0, 0, 0", "0,0,0,0,0"},
        {"10, 20, 30", "10,20,30,10,30"},
        {"-45, 0, 90", "-45,0,90,45,90"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(roundTrip(c.set), c.expected) << c.set;
    }
    // A pitch beyond 90 comes back folded, with roll and yaw turned half round to match.
    const std::string folded = roundTrip("0, 120, 0");
    EXPECT_NE(folded.find(",60,"), std::string::npos) << folded;
    // Cuts out the last two fields: the inner rfind finds the comma before |z|, the outer one the
    // comma before |x|. For "-180,60,180,180,180" that leaves "180,180", whatever signs x and z
    // came back with.
    EXPECT_EQ(folded.substr(folded.rfind(',', folded.rfind(',') - 1) + 1), "180,180") << folded;
    // The identity quaternion reads as no rotation at all.
    world.GetComponent<ECS::TransformComponent>(std::stoull(e))->rotation = Math::Quaternion{};
    // Nothing is rounded here, so each angle must be exactly zero, and a negative zero would fail
    // too.
    EXPECT_EQ(RunSnippet("Vector3 r = Entity_GetRotation(" + e + "); Trace('' + r.x + r.y + r.z);"), Lines{"000"});
}

TEST_F(SceneBindingsTest, InvalidEntitiesGiveDefaults)
{
    const ECS::Entity gone = MakeEntity();
    world.DestroyEntity(gone);
    // Three kinds of bad id: the null id 0, an entity already destroyed, and a number no entity
    // was given. The expected text reads as scale 1, 1, 1, position x 0, visible true, child 0, an
    // empty name, and valid false.
    for (const std::string& id : {std::string("0"), Id(gone), std::string("123456")}) {
        EXPECT_EQ(RunSnippet("Vector3 s = Entity_GetScale(" + id + "); Vector3 p = Entity_GetPosition(" + id +
                             "); Trace('' + s.x + s.y + s.z + p.x + Entity_IsVisible(" + id + ") + Entity_GetChild(" +
                             id + ", 0) + Entity_GetName(" + id + ") + Scene_IsValid(" + id + "));"),
                  Lines{"1110true0false"})
            << id;
    }
}

TEST_F(SceneBindingsTest, ReparentTable)
{
    const ECS::Entity a = MakeEntity();
    const ECS::Entity b = MakeEntity();
    const ECS::Entity c = MakeEntity();
    const auto run = [&](const std::string& body) { RunSnippet(body); };

    // The first call puts b under a. The second would put a under its own child, so it must leave
    // both the parent link and b's child list untouched.
    run("Entity_SetParent(" + Id(b) + ", " + Id(a) + "); Entity_SetParent(" + Id(a) + ", " + Id(b) + ");");
    EXPECT_EQ(ParentOf(b), a);
    EXPECT_EQ(ParentOf(a), 0u) << "closing a cycle is refused";
    EXPECT_EQ(ChildrenOf(b), std::vector<ECS::Entity>{});

    run("Entity_SetParent(" + Id(c) + ", " + Id(c) + ");");
    EXPECT_EQ(ParentOf(c), 0u) << "an entity is never its own parent";

    run("Entity_SetParent(" + Id(c) + ", " + Id(a) + "); Entity_SetParent(" + Id(c) + ", " + Id(b) + ");");
    EXPECT_EQ(ParentOf(c), b);
    EXPECT_EQ(ChildrenOf(a), std::vector<ECS::Entity>{b}) << "moved away from its old parent";
    EXPECT_EQ(ChildrenOf(b), std::vector<ECS::Entity>{c});

    const ECS::Entity d = MakeEntity();
    // Before this a holds {b}. Adding d gives {b, d}, and setting b's unchanged parent again takes
    // b out and appends it, giving {d, b}.
    run("Entity_SetParent(" + Id(d) + ", " + Id(a) + "); Entity_SetParent(" + Id(b) + ", " + Id(a) + ");");
    EXPECT_EQ(ChildrenOf(a), (std::vector<ECS::Entity>{d, b})) << "the same parent again moves it to the end";

    // With two children the valid indexes are 0 and 1, so -1 and 2 both give 0.
    EXPECT_EQ(RunSnippet("Trace('' + Entity_GetChildCount(" + Id(a) + ") + ',' + Entity_GetChild(" + Id(a) +
                         ", -1) + ',' + Entity_GetChild(" + Id(a) + ", 2) + ',' + (Entity_GetChild(" + Id(a) +
                         ", 1) == " + Id(b) + "));"),
              Lines{"2,0,0,true"});

    run("Entity_SetParent(" + Id(d) + ", 0);");
    EXPECT_FALSE(world.HasComponent<ECS::ParentComponent>(d)) << "parent 0 removes the parent";
    EXPECT_EQ(ChildrenOf(a), std::vector<ECS::Entity>{b});
}

TEST_F(SceneBindingsTest, ReparentRefusesAtTheAncestorLimit)
{
    // A chain deeper than the walk can follow: the change could close a cycle, so it is refused.
    std::vector<ECS::Entity> chain{MakeEntity()};
    for (int i = 0; i < 1000; ++i) {
        const ECS::Entity next = MakeEntity();
        ReparentEntity(&world, next, chain.back());
        chain.push_back(next);
    }
    // The last link hung chain[1000] under chain[999], which has 999 ancestors, and had to be
    // accepted. The next change starts from chain[1000], which has 1000, and is refused.
    ASSERT_EQ(ParentOf(chain[1000]), chain[999]);
    Orvek::Testing::LogCapture log;
    ReparentEntity(&world, chain.front(), chain.back());
    EXPECT_EQ(ParentOf(chain.front()), 0u);
    EXPECT_TRUE(log.Contains("parent change refused"));
    // A chain the walk can follow to its root still takes a new member.
    const ECS::Entity leaf = MakeEntity();
    ReparentEntity(&world, leaf, chain[500]);
    EXPECT_EQ(ParentOf(leaf), chain[500]);
}

TEST_F(SceneBindingsTest, CreationCapAndDeferredDestroys)
{
    Orvek::Testing::LogCapture log;
    // Of 260 attempts 256 succeed and the last 4 return 0, each logging its own refusal, hence the
    // count of 4 below.
    const Lines lines = RunSnippet("int made = 0; for (int i = 0; i < 260; ++i) { if (Scene_Instantiate() != 0) "
                                   "++made; } Trace('' + made);");
    EXPECT_EQ(lines, Lines{"256"});
    EXPECT_EQ(log.Count("Scene_Instantiate: per-frame entity creation cap (256) reached"), 4u);
    // Must come before the flush, which starts a new frame and gives the creations back.
    EXPECT_FALSE(CheckEntityCreationCap("Prefab_Instantiate")) << "prefabs share the cap";
    FlushDeferredDestroys(host.Services().world);
    EXPECT_EQ(RunSnippet("Trace('' + (Scene_InstantiateAt(Vector3(1, 2, 3)) != 0));"), Lines{"true"});

    const ECS::Entity target = MakeEntity();
    const std::string t = Id(target);
    // Destroying only queues the entity, so a second request in the same frame is accepted without
    // a warning and the entity still counts as valid.
    EXPECT_EQ(RunSnippet("Scene_DestroyEntity(" + t + "); Scene_DestroyEntity(" + t + "); Trace('' + Scene_IsValid(" +
                         t + "));"),
              Lines{"true"})
        << "valid until the flush";
    EXPECT_FALSE(log.Contains("is not valid"));
    FlushDeferredDestroys(host.Services().world);
    EXPECT_FALSE(world.IsValid(target));
    // After the flush the id is dead, and the same call now warns.
    RunSnippet("Scene_DestroyEntity(" + t + ");");
    EXPECT_TRUE(log.Contains("Scene_DestroyEntity: entity " + t + " is not valid"));
}

TEST_F(SceneBindingsTest, ASceneLoadEmptiesTheDestroyList)
{
    const ECS::Entity old = MakeEntity();
    RunSnippet("Scene_DestroyEntity(" + Id(old) + ");");
    // A new scene: ids restart, so the new scene's first entity has the old one's id.
    world.Clear();
    // Without this the queued id would still match the new scene's first entity, and the flush
    // below would destroy it.
    ClearDeferredDestroys();
    const ECS::Entity fresh = MakeEntity();
    // The test proves something only if the id really is reused, so it stops here otherwise.
    ASSERT_EQ(fresh, old);
    FlushDeferredDestroys(host.Services().world);
    EXPECT_TRUE(world.IsValid(fresh));
}

TEST_F(SceneBindingsTest, NamesAndTags)
{
    const ECS::Entity first = MakeEntity();
    const ECS::Entity second = MakeEntity();
    const std::string f = Id(first);
    const std::string s = Id(second);
    // The tag search finds the second entity, which was tagged first although it was created
    // later. Tags are case-sensitive, so 'enemy' finds 0, and one removal is enough after the tag
    // was added twice.
    EXPECT_EQ(RunSnippet("uint64 e = Scene_InstantiateNamed('Spawned'); Trace('' + (Scene_FindEntity('Spawned') == e));"
                         "Scene_SetEntityName(" +
                         f + ", 'Renamed'); Trace('' + (Scene_FindEntity('Renamed') == " + f +
                         "));"
                         "Scene_AddTag(" +
                         s + ", 'Enemy'); Scene_AddTag(" + f + ", 'Enemy'); Scene_AddTag(" + f +
                         ", 'Enemy');"
                         "Trace('' + (Scene_FindEntityByTag('Enemy') == " +
                         s + ") + Scene_HasTag(" + f +
                         ", 'Enemy') + Scene_FindEntityByTag('enemy'));"
                         "Scene_RemoveTag(" +
                         f + ", 'Enemy'); Trace('' + Scene_HasTag(" + f + ", 'Enemy'));"),
              (Lines{"true", "true", "truetrue0", "false"}));
    // Removing the tag from one entity leaves the other's list alone.
    EXPECT_EQ(world.GetComponent<ECS::TagComponent>(second)->tags, std::vector<std::string>{"Enemy"});
}

TEST_F(SceneBindingsTest, WithoutWorldOrSceneManager)
{
    host.Services().world = nullptr;
    Orvek::Testing::LogCapture log;
    // Each call gives its default: no entity, no match and a count of 0, then an empty scene name
    // that adds nothing to "000".
    EXPECT_EQ(RunSnippet("Trace('' + Scene_Instantiate() + Scene_FindEntity('x') + Scene_GetEntityCount() + "
                         "Scene_GetCurrentScene()); Scene_Restart(); Scene_LoadScene('Level2');"),
              Lines{"000"});
    for (const char* line : {"Scene_Instantiate: no active world", "Scene_FindEntity: no active world",
                             "Scene_Restart: no scene manager set", "Scene_LoadScene: no scene manager set"}) {
        EXPECT_TRUE(log.Contains(line)) << line;
    }
}

} // namespace
} // namespace Orvek::Scripting
