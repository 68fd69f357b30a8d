/*
 * Tests the script calls for prefabs, sprites and scenes against a real World, with the files they
 * read written by the fixture. Prefab calls go through a shared manager that reads from the
 * fixture's content, and they draw on a creation count that is not tied to one World. Sprite calls
 * are checked against the components they change. Scene loads are queued while a script runs and
 * take effect when RunDeferredScriptActions is called.
 */
#include <functional>
#include <string>
#include <vector>

#include "Assets/PrefabManager.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/Rendering2DComponents.h"
#include "ECS/World.h"
#include "Scene/SceneManager.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Support/LogCapture.h"

namespace Orvek::Scripting {
namespace {

using Lines = std::vector<std::string>;

class PrefabSpriteBindingsTest : public Testing::ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        // Clears the creation count left by earlier tests; without this the exact slot arithmetic
        // in the first test would not hold.
        FlushDeferredDestroys(host.Services().world);
        host.Services().world = &world;
        // The manager is a single shared instance, so it is lent this fixture's content here and
        // has to give it back in TearDown.
        Assets::PrefabManager::Instance().SetContentReader(&content);
        // The prefab has two entities: a root at x = 1, and a child that names entry 0 as its
        // parent.
        Write("prefabs/pair.prefab", R"({"name":"Pair","entities":[
            {"components":[{"type":"Transform","vec3s":{"position":[1,0,0]}}]},
            {"parentIndex":0,"components":[{"type":"Name","strings":{"name":"Second"}}]}]})");
    }
    void TearDown() override
    {
        // The manager outlives the fixture, so it must not keep a pointer to content that is about
        // to go.
        Assets::PrefabManager::Instance().SetContentReader(nullptr);
        host.Services().scenes = nullptr;
        host.Services().world = nullptr;
        FlushDeferredDestroys(host.Services().world);
        ScriptFixture::TearDown();
    }

    ECS::World world;
};

TEST_F(PrefabSpriteBindingsTest, InstantiationCountsOnceAndRefusedPathsNotAtAll)
{
    // Uses 254 of the 256 slots and leaves two. If the absolute and the climbing path each took
    // one, the pair could no longer be made and root would be 0.
    for (uint32_t i = 0; i < kEntityCreationCap - 2; ++i) {
        ASSERT_TRUE(CheckEntityCreationCap("test"));
    }
    Orvek::Testing::LogCapture log;
    // The given position is added to the prefab's own: 1 + 1 = 2 in x. By the last
    // Prefab_Instantiate the count is full, so a path that worked a moment ago gives 0.
    const Lines lines =
        RunSnippet("Trace('' + Prefab_Instantiate('/abs.prefab', 0, 0, 0));"
                   "Trace('' + Prefab_Instantiate('../up.prefab', 0, 0, 0));"
                   "Trace('' + Prefab_Instantiate('prefabs/missing.prefab', 0, 0, 0));"
                   "uint64 root = Prefab_InstantiateEx('prefabs/pair.prefab', 1, 2, 3, 0, 0, 0, 2, 2, 2);"
                   "Trace('' + (root != 0) + Entity_GetChildCount(root) + Prefab_IsPrefabInstance(root));"
                   "Trace('' + Entity_GetPosition(root).x + ',' + Entity_GetScale(root).y);"
                   "Trace('' + Prefab_Instantiate('prefabs/pair.prefab', 0, 0, 0));"
                   "Prefab_Unpack(root); Trace('' + Prefab_IsPrefabInstance(root));");
    EXPECT_EQ(lines, (Lines{"0", "0", "0", "true1true", "2,2", "0", "false"}));
    EXPECT_TRUE(log.Contains("Prefab_Instantiate: absolute path rejected"));
    EXPECT_TRUE(log.Contains("Prefab_Instantiate: path traversal rejected"));
    EXPECT_TRUE(log.Contains("Failed to load prefab from 'prefabs/missing.prefab'"));
    EXPECT_TRUE(log.Contains("Prefab_Instantiate: per-frame entity creation cap (256) reached"));
    // The two are the root and child of the one prefab that was made.
    EXPECT_EQ(world.GetAllEntities().size(), 2u) << "a refused call creates nothing";

    Orvek::Testing::LogCapture quiet;
    // Unpacking an entity that is no prefab instance does nothing and logs no success message.
    const ECS::Entity plain = world.CreateEntity();
    RunSnippet("Prefab_Unpack(" + std::to_string(plain) + ");");
    EXPECT_FALSE(quiet.Contains("Unpacked prefab instance"));
    host.Services().world = nullptr;
    EXPECT_EQ(RunSnippet("Trace('' + Prefab_Instantiate('prefabs/pair.prefab', 0, 0, 0));"), Lines{"0"});
}

TEST_F(PrefabSpriteBindingsTest, SpriteSettersTouchOnlyTheirField)
{
    struct Case {
        const char* call; // %e is the entity
        std::function<bool(const ECS::Sprite2DComponent&, const ECS::TransformComponent&)> holds;
        bool dirty;
    };
    // The flag is what sourceDirty should be afterwards. Texture, colour, alpha and flips raise
    // it, while sort order, visibility and refused paths do not. An empty path is accepted and
    // clears the texture. Colours are stored without clamping, with the fourth number going to
    // alpha and not to the tint. Visibility changes the transform's flag and leaves the sprite's
    // own alone.
    const Case cases[] = {
        {"Sprite_SetTexture(%e, 'art/hero.png')", [](auto& s, auto&) { return s.texturePath == "art/hero.png"; }, true},
        {"Sprite_SetTexture(%e, '../secret.png')", [](auto& s, auto&) { return s.texturePath == "art/old.png"; },
         false},
        {"Sprite_SetTexture(%e, '/etc/x.png')", [](auto& s, auto&) { return s.texturePath == "art/old.png"; }, false},
        {"Sprite_SetTexture(%e, '')", [](auto& s, auto&) { return s.texturePath.empty(); }, true},
        {"Sprite_SetColor(%e, 0.5, 2, 3, -1)",
         [](auto& s, auto&) { return s.tint.x == 0.5f && s.tint.z == 3.0f && s.alpha == -1.0f; }, true},
        {"Sprite_SetAlpha(%e, 0.25)", [](auto& s, auto&) { return s.alpha == 0.25f; }, true},
        {"Sprite_SetFlipX(%e, true)", [](auto& s, auto&) { return s.flipX && !s.flipY; }, true},
        {"Sprite_SetFlipY(%e, true)", [](auto& s, auto&) { return s.flipY && !s.flipX; }, true},
        {"Sprite_SetSortOrder(%e, -7)", [](auto& s, auto&) { return s.orderInLayer == -7 && s.sortingLayer == 0; },
         false},
        {"Sprite_SetVisible(%e, false)", [](auto& s, auto& t) { return !t.visible && s.visible; }, false},
    };
    for (const Case& c : cases) {
        // A new entity for each case keeps one setter's change from hiding or helping the next.
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::TransformComponent{});
        ECS::Sprite2DComponent sprite;
        sprite.texturePath = "art/old.png";
        // Cleared beforehand, so a true afterwards can only come from the call.
        sprite.sourceDirty = false;
        world.AddComponent(entity, sprite);
        std::string call = c.call;
        // Replaces the first marker only, so a call may name the entity once.
        call.replace(call.find("%e"), 2, std::to_string(entity));
        RunSnippet(call + ";");
        const auto& s = *world.GetComponent<ECS::Sprite2DComponent>(entity);
        EXPECT_TRUE(c.holds(s, *world.GetComponent<ECS::TransformComponent>(entity))) << c.call;
        EXPECT_EQ(s.sourceDirty, c.dirty) << c.call;
    }

    // Visibility works on any transform; the animation calls on an entity without one do nothing.
    const ECS::Entity bare = world.CreateEntity();
    world.AddComponent(bare, ECS::TransformComponent{});
    const std::string b = std::to_string(bare);
    // The traced "false0" ends in an empty texture path, the answer for an entity without a
    // sprite.
    EXPECT_EQ(RunSnippet("Sprite_SetVisible(" + b + ", false); SpriteAnim_Play(" + b +
                         ", 'x'); Trace('' + "
                         "SpriteAnim_IsPlaying(" +
                         b + ") + SpriteAnim_GetCurrentFrame(" + b + ") + Sprite_GetTexture(" + b + "));"),
              Lines{"false0"});
    EXPECT_FALSE(world.GetComponent<ECS::TransformComponent>(bare)->visible);

    ECS::AnimatedSprite2DComponent anim;
    // These values are the opposite of a fresh start, so the checks below show that playing resets
    // frame, timer and finished flag, even with an empty name.
    anim.currentFrame = 3;
    anim.frameTimer = 0.4f;
    anim.finished = true;
    anim.playing = false;
    world.AddComponent(bare, anim);
    EXPECT_EQ(RunSnippet("SpriteAnim_Play(" + b + ", ''); Trace('' + SpriteAnim_IsPlaying(" + b +
                         ") + SpriteAnim_GetCurrentFrame(" + b + ")); SpriteAnim_SetSpeed(" + b + ", -2);" +
                         "SpriteAnim_Stop(" + b + "); Trace('' + SpriteAnim_IsPlaying(" + b + "));"),
              (Lines{"true0", "false"}));
    const auto& played = *world.GetComponent<ECS::AnimatedSprite2DComponent>(bare);
    EXPECT_EQ(played.frameTimer, 0.0f);
    EXPECT_FALSE(played.finished);
    // A negative speed is stored as given, and stopping does not reset it.
    EXPECT_EQ(played.playbackSpeed, -2.0f);
}

TEST_F(PrefabSpriteBindingsTest, SceneLoadsWaitUntilTheScriptsHaveRun)
{
    Write("scenes/a.json",
          R"({"formatVersion":1,"version":"1.0","entities":[{"id":1,"parent":0,"name":{"name":"A"}}]})");
    Scene::SceneManager scenes;
    scenes.SetWorld(&world);
    // The scene entry's path is relative, so the project root has to be the folder the file was
    // written to.
    scenes.Project().rootPath = root.string();
    scenes.AddScene(Scene::SceneEntry{"Level", "scenes/a.json", 0, true});
    host.Services().scenes = &scenes;
    const ECS::Entity before = world.CreateEntity();

    Orvek::Testing::LogCapture log;
    // The restart is refused at once because no scene is current, while both loads are queued,
    // even the one with an unknown name. The current scene therefore still reads as empty, and the
    // old entity is still valid.
    EXPECT_EQ(RunSnippet("Scene_Restart(); Scene_LoadScene('Level'); Scene_LoadScene('Nope');"
                         "Trace(Scene_GetCurrentScene() + '|' + Scene_IsValid(" +
                         std::to_string(before) + "));"),
              Lines{"|true"});
    EXPECT_TRUE(log.Contains("Scene_Restart: no current scene"));
    EXPECT_TRUE(world.IsValid(before)) << "nothing is replaced under the running script";
    // Runs both queued loads. The unknown scene fails with a message, and entity A and the current
    // scene "Level" are still there afterwards.
    RunDeferredScriptActions();
    EXPECT_NE(world.FindEntityByName("A"), 0u);
    EXPECT_TRUE(log.Contains("Scene_LoadScene: failed to load scene 'Nope'"));
    // A scene is current now, so this restart is accepted and waits for the next run of the queue.
    EXPECT_EQ(RunSnippet("Trace(Scene_GetCurrentScene()); Scene_Restart();"), Lines{"Level"});
    RunDeferredScriptActions();
    EXPECT_TRUE(log.Contains("Loaded scene: Level (1 entities)"));
}

} // namespace
} // namespace Orvek::Scripting
