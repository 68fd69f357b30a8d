/*
 * Drives the save, meta, autosave and rewind functions from snippets and checks the traced
 * answers, the files in a temporary save folder and the World. SetUp builds the systems but leaves
 * them unbound, so a test sees the defaults until it calls Bind. Loading a slot works in two
 * steps: the script gets its answer at once, and the World is replaced when the deferred actions
 * run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/World.h"
#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Gameplay/Persistence/RecordRewindSystem.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "ScriptTestFixture.h"
#include "Scripting/ScriptBindingsSave.h"

namespace Orvek::Scripting::Testing {
namespace {

namespace fs = std::filesystem;

/// The save and rewind modules over a World and a save folder of the test's own.
class SaveBindingsTest : public ScriptFixture {
protected:
    void SetUp() override
    {
        ScriptFixture::SetUp();
        saves = std::make_unique<Gameplay::TieredSaveSystem>(
            std::make_shared<Gameplay::LocalSaveBackend>((root / "saves").string()));
        // The rewind system gets the World directly, apart from the host's pointer, so it has one
        // even while the script functions are unbound.
        rewind.SetWorld(&world);
        const ECS::Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::NameComponent{"Hero"});
        world.AddComponent(entity, ECS::TransformComponent{});
    }

    void TearDown() override
    {
        // Clears the host's three pointers while the objects behind them still exist; the members
        // are destroyed after TearDown.
        Bind(false);
        ScriptFixture::TearDown();
    }

    void Bind(bool on)
    {
        host.Services().world = on ? &world : nullptr;
        host.Services().saves = on ? saves.get() : nullptr;
        host.Services().rewind = on ? &rewind : nullptr;
    }

    bool SlotFile(uint32_t slot) const
    {
        return fs::exists(root / "saves" / Gameplay::TieredSaveSystem::GetSlotFileName(slot));
    }

    // Declared first and so destroyed last, after the rewind system that points to it.
    ECS::World world;
    std::unique_ptr<Gameplay::TieredSaveSystem> saves;
    Gameplay::RecordRewindSystem rewind;
};

TEST_F(SaveBindingsTest, WithoutContextsEveryFunctionGivesItsDefault)
{
    // The Meta getters return the fallback passed by the script: 7 comes back for "a" although the
    // setter before it was given 3.
    const auto lines = RunSnippet(R"(
        Trace("" + SaveGame_ToSlot(0) + SaveGame_FromSlot(0) + SaveGame_DeleteSlot(0));
        SaveGame_Checkpoint(); Meta_SetInt("a", 3); Meta_Save(); AutoSave_Enable(true); AutoSave_SetInterval(1);
        Trace("" + Meta_GetInt("a", 7) + " " + Meta_GetFloat("f", 1.5f) + " " + Meta_GetBool("b", true) + " " +
              Meta_GetString("s", "d"));
        Rewind_StartScene(); Rewind_SeekScene(1); Rewind_SetEntityChannels(1, 1);
        Trace("" + Rewind_IsAnyRewinding() + Rewind_IsSceneRewinding() + Rewind_IsEntityRewinding(1) + " " +
              Rewind_GetRecordedDuration() + " " + Rewind_GetCurrentTime());
    )");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "falsefalsefalse");
    EXPECT_EQ(lines[1], "7 1.5 true d");
    EXPECT_EQ(lines[2], "falsefalsefalse 0 0");
    // The unbound calls must not even create the folder.
    EXPECT_FALSE(fs::exists(root / "saves"));
}

TEST_F(SaveBindingsTest, SlotsOutsideZeroToNineteenAreRefused)
{
    Bind(true);
    const auto lines = RunSnippet(R"(
        Trace("" + SaveGame_ToSlot(-1) + SaveGame_ToSlot(20) + SaveGame_FromSlot(-1) + SaveGame_DeleteSlot(20));
        Trace("" + SaveGame_ToSlot(19) + SaveGame_ToSlot(0));
    )");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "falsefalsefalsefalse");
    EXPECT_EQ(lines[1], "truetrue");
    EXPECT_TRUE(SlotFile(19));
    EXPECT_TRUE(SlotFile(0));
    std::size_t files = 0;
    // Counts the files as well, so a refused slot cannot have been saved under some other name.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root / "saves")) {
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

TEST_F(SaveBindingsTest, OnlyAPositiveIntervalStartsTimedSaves)
{
    Bind(true);
    // Sqrt(-1.0f) is NaN, which compares false with everything, so a check that only rejects
    // values at or below 0 would let it through.
    const std::pair<const char*, bool> cases[] = {{"-5", false}, {"0", false}, {"Sqrt(-1.0f)", false}, {"60", true}};
    for (const auto& [interval, saves60] : cases) {
        // The same save system serves all four cases, so files of an earlier case are removed
        // before the next one is judged.
        fs::remove_all(root / "saves");
        RunSnippet(std::string("AutoSave_Enable(true); AutoSave_SetInterval(") + interval + ");");
        // 61 seconds in one step go past the 60-second interval. The timed save may land in any of
        // slots 17 to 19.
        saves->Update(61.0f, &world, "scene");
        EXPECT_EQ(SlotFile(17) || SlotFile(18) || SlotFile(19), saves60) << interval;
    }
}

TEST_F(SaveBindingsTest, LoadingASlotAnswersAtOnceAndReplacesTheWorldAfterTheScripts)
{
    Bind(true);
    ASSERT_TRUE(saves->SaveToSlot(2, &world, "scene"));
    // Makes the World differ from the saved slot: two entities now, one in the file, so the count
    // shows which state is present.
    world.CreateEntity();
    const auto lines = RunSnippet(R"(Trace("" + SaveGame_FromSlot(2) + SaveGame_FromSlot(3));)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "truefalse");
    EXPECT_EQ(world.GetAllEntities().size(), 2u) << "not yet";
    // Only now is the loaded slot applied; the extra entity goes and Hero is found again by name.
    RunDeferredScriptActions();
    EXPECT_EQ(world.GetAllEntities().size(), 1u);
    EXPECT_NE(world.FindEntityByName("Hero"), 0u);
}

TEST_F(SaveBindingsTest, MetaValuesAndRewindFlagsReachTheirSystems)
{
    Bind(true);
    const ECS::Entity hero = world.FindEntityByName("Hero");
    world.AddComponent(hero, ECS::RecordRewindComponent{});
    const std::string id = std::to_string(hero);
    // The raw string is cut open to splice in Hero's id, since a snippet can only receive it as
    // text.
    const auto lines = RunSnippet(R"(
        Meta_SetFloat("f", 2.5f); Meta_SetString("s", "x"); Meta_Save();
        Trace(Meta_GetFloat("f", 0) + " " + Meta_GetString("s", ""));
        Rewind_SetEntityChannels()" +
                                  id + R"(, 4);
        Rewind_StartEntity()" + id +
                                  R"();
        Trace("" + Rewind_IsEntityRewinding()" +
                                  id + R"());
    )");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "2.5 x");
    EXPECT_EQ(lines[1], "false") << "nothing recorded yet";
    // The mask 4 is read from the component itself, which shows that the script call reached the
    // entity.
    EXPECT_EQ(world.GetComponent<ECS::RecordRewindComponent>(hero)->channels, 4u);
    EXPECT_TRUE(fs::exists(root / "saves/meta.orvsave"));
}

} // namespace
} // namespace Orvek::Scripting::Testing
