/*
 * Runs visual-script nodes by type id and checks both what a node answers and what happened on the
 * service behind it. RunNode gives the output values and the index of the exec output that was
 * chosen, with -1 where the flow ends; EvaluateNode gives the value of a query node. Nodes reach a
 * service through a pointer in the bound services, so a test builds the service, sets the pointer
 * and then runs the node, often after a first run with the pointer still null. Loads from a save
 * slot are queued, and take effect when the deferred script actions are run.
 */
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Audio/AudioGraphRuntime.h"
#include "Audio/SimpleAudio.h"
#include "Audio/TestWav.h"
#include "Build/ContentSource.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/World.h"
#include "GUI/Localization.h"
#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Gameplay/PoolSystem.h"
#include "GraphBuilder.h"
#include "NodeValues.h"
#include "Platform/Input.h"
#include "Plugin/PluginSystem.h"
#include "Scene/LevelStreaming.h"
#include "ScriptServicesNodeTest.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Scripting/ScriptBindingsHUD.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptCalls.h"
#include "Scripting/ScriptServices.h"
#include "Scripting/ScriptTestFixture.h"
#include "Support/LogCapture.h"
#include "Support/PluginFolder.h"
#include "Support/ScriptedInputDevice.h"
#include "Support/TempFolder.h"
#include "VisualScript/VisualScriptExecutor.h"

// The node families that call the player's services, each on the real service where the engine has one: the sound
// service on the no-device engine, the save system over a temporary folder, a streaming manager with one chunk, a
// script engine with a module in a temporary folder, scripted input. The subtitles, the announcer, the HUD switch
// and post-processing are the player's views of systems above the node library: recording ones stand in here.
namespace {

using namespace Orvek;
using ECS::AudioChannel;
using Testing::EvaluateNode;
using Testing::LogCapture;
using Testing::NodeRun;
using Testing::RunNode;
using VisualScript::Value;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;

// Adds nothing to its base; it names the suite and gives the save tests a fixture to extend.
class ServiceNodeTest : public Testing::ScriptServicesNodeTest {};

// Channels are addressed by number: 0 is SFX, 1 Music, 2 UI and 3 Voice, as the rows below pair
// them. Anything outside 0 to 3 must leave the mixer as it was.
TEST_F(ServiceNodeTest, ChannelNodesReachTheMixerOnlyForTheFourChannels)
{
    Testing::TempFolder folder;
    folder.WriteFile("sounds/long.wav", Testing::MakeWav(48000));
    const Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
    // The engine is given the address of content, so content has to be declared first: locals are
    // destroyed in reverse order and the engine goes before what it reads from.
    Audio::SimpleAudio audio(Audio::SimpleAudioConfig{&content, true});
    ASSERT_TRUE(audio.Initialize());

    // The engine is already running here but services.audio is still null, so the music volume
    // staying at 1.0 shows that the node has no other way to it.
    EXPECT_EQ(RunNode("Audio_SetChannelVolume", {Int(1), Float(0.4f)}).next, 0) << "unbound: nothing, flow on";
    EXPECT_EQ(audio.GetChannelVolume(AudioChannel::Music), 1.0f);
    services.audio = &audio;
    struct Case {
        Value channel;
        Value volume;
        AudioChannel changed;
        float stored;
    };
    // The rows run in order on one mixer. A volume of 1.7 is stored as 1.0. Float 2.0 is not taken
    // as channel 2: it falls back to SFX, which becomes 0.3. The last two rows then expect that
    // same 0.3, so neither 4 nor -1 may be clamped or defaulted to SFX, which would store 0.1.
    const std::vector<Case> cases = {
        {Int(1), Float(0.4f), AudioChannel::Music, 0.4f}, {Int(3), Float(1.7f), AudioChannel::Voice, 1.0f},
        {Int(2), Int(0), AudioChannel::UI, 0.0f},         {Float(2.0f), Float(0.3f), AudioChannel::SFX, 0.3f},
        {Int(4), Float(0.1f), AudioChannel::SFX, 0.3f},   {Int(-1), Float(0.1f), AudioChannel::SFX, 0.3f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunNode("Audio_SetChannelVolume", {c.channel, c.volume}).next, 0);
        EXPECT_FLOAT_EQ(audio.GetChannelVolume(c.changed), c.stored);
    }

    const uint32_t clip = audio.LoadClip("sounds/long.wav");
    const uint32_t music = audio.Play(clip, 1.0f, 1.0f, true, AudioChannel::Music);
    const uint32_t effect = audio.Play(clip, 1.0f, 1.0f, true, AudioChannel::SFX);
    // The invalid numbers go first, while both sounds play: if -1 meant every channel, the music
    // would already be silent at the check that follows.
    RunNode("Audio_StopChannel", {Int(-1)});
    RunNode("Audio_StopChannel", {Int(4)});
    EXPECT_TRUE(audio.IsPlaying(music));
    EXPECT_EQ(RunNode("Audio_StopChannel", {Int(1)}).next, 0);
    EXPECT_FALSE(audio.IsPlaying(music));
    // The second sound uses the same clip on another channel, so it shows that the stop goes by
    // channel and not by clip.
    EXPECT_TRUE(audio.IsPlaying(effect));

    // The audio graph: the player attaches no graph, so only StopAll acts; empty names never reach it.
    Audio::AudioGraphRuntime graph;
    // Declared after the engine, so the runtime is destroyed first and the engine it is attached
    // to still exists at that point.
    graph.Attach(&audio);
    services.audioGraph = &graph;
    EXPECT_EQ(RunNode("AudioGraph_TriggerEvent", {Text("hit")}).next, 0);
    EXPECT_EQ(RunNode("AudioGraph_SetParameter", {Text("speed"), Float(2.0f)}).next, 0);
    EXPECT_EQ(graph.GetParameter("speed"), 0.0f) << "not stored without a graph";
    EXPECT_EQ(RunNode("AudioGraph_StopAll", {}).next, 0);
    audio.Shutdown();
}

/// A save system over a temporary folder, bound as the player binds it, with a World of two named entities.
class SaveNodeTest : public ServiceNodeTest {
protected:
    void SetUp() override
    {
        saves = std::make_unique<Gameplay::TieredSaveSystem>(
            std::make_shared<Gameplay::LocalSaveBackend>(folder.Path().string()));
        // A plain pointer beside the owning one: a test can unbind the saves by clearing it while
        // the save system itself lives on.
        services.saves = saves.get();
        hero = world.CreateEntity();
        world.AddComponent(hero, ECS::NameComponent{"Hero"});
        world.AddComponent(hero, ECS::TransformComponent{});
        // The save node takes its World from this context, whereas a queued load takes it from the
        // bound services, so both have to be set.
        context.world = &world;
        context.self = hero;
        // A load finds the World through the bound services, as in the player.
        services.world = &world;
    }
    void TearDown() override
    {
        // The members still exist during TearDown, so a load left in the queue has a save system
        // and a World to work on.
        Scripting::RunDeferredScriptActions(); // nothing queued by one test runs in the next
    }
    // Looks at the disk itself, so a test can compare the node's answer with what was really
    // written.
    bool SlotFile(const char* name) const { return std::filesystem::exists(folder.Path() / name); }

    // First of the members and so destroyed last, after the save system that works inside it.
    Testing::TempFolder folder;
    std::unique_ptr<Gameplay::TieredSaveSystem> saves;
    ECS::World world;
    ECS::Entity hero = 0;
    VisualScript::ExecutionContext context;
};

TEST_F(SaveNodeTest, SlotsOutsideTheTableFailAndWriteNothing)
{
    // The exec outputs of the save and load nodes by position: 0 continues on success, 1 on
    // failure.
    constexpr int32_t kSuccess = 0;
    constexpr int32_t kFailed = 1;
    struct Case {
        Value slot;
        int32_t next;
        const char* file;
    };
    // Slots below 17 have plain names and 17 carries the automatic suffix; 20 is the first number
    // past the table. The last name is what -1 would give if it were turned into an unsigned
    // 32-bit number: 4294967295.
    const std::vector<Case> cases = {{Int(0), kSuccess, "slot_00.orvsave"},
                                     {Int(17), kSuccess, "slot_17_auto.orvsave"},
                                     {Int(20), kFailed, "slot_20.orvsave"},
                                     {Int(-1), kFailed, "slot_4294967295.orvsave"}};
    for (const Case& c : cases) {
        EXPECT_EQ(RunNode("Gameplay_SaveToSlot", {c.slot}, context).next, c.next) << c.file;
        EXPECT_EQ(SlotFile(c.file), c.next == kSuccess) << c.file;
    }
    // Counts everything in the folder, so a rejected slot written under some unexpected name is
    // caught as well. Only the files for 0 and 17 may be there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 2);
    // Slot 5 is a valid number with no file behind it, and -1 is no slot at all; both leave
    // through the same failure output.
    EXPECT_EQ(RunNode("Gameplay_LoadFromSlot", {Int(5)}, context).next, kFailed) << "never written";
    EXPECT_EQ(RunNode("Gameplay_LoadFromSlot", {Int(-1)}, context).next, kFailed);
    EXPECT_EQ(RunNode("Gameplay_DeleteSlot", {Int(0)}, context).next, 0);
    EXPECT_FALSE(SlotFile("slot_00.orvsave"));
    // The saves and services.world are still bound here. The save must fail all the same, because
    // it does not use the services' World in place of the context's.
    VisualScript::ExecutionContext noWorld;
    EXPECT_EQ(RunNode("Gameplay_SaveToSlot", {Int(1)}, noWorld).next, kFailed);

    services.saves = nullptr;
    EXPECT_EQ(RunNode("Gameplay_SaveToSlot", {Int(1)}, context).next, kFailed);
    EXPECT_FALSE(SlotFile("slot_01.orvsave"));
}

TEST_F(SaveNodeTest, CheckpointsRotateThroughTheAutomaticSlots)
{
    // Three runs fill the automatic slots 17, 18 and 19, one file each.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(RunNode("Gameplay_Checkpoint", {}, context).next, 0);
    }
    EXPECT_TRUE(SlotFile("slot_17_auto.orvsave") && SlotFile("slot_18_auto.orvsave") &&
                SlotFile("slot_19_auto.orvsave"));
    // With the file removed first, its return can only come from the fourth checkpoint. Without
    // this step the check below would pass on the file left by the first one.
    std::filesystem::remove(folder.Path() / "slot_17_auto.orvsave");
    RunNode("Gameplay_Checkpoint", {}, context);
    EXPECT_TRUE(SlotFile("slot_17_auto.orvsave")) << "the fourth goes to 17 again";
}

// A load replaces the World that the running flow still uses: the node answers now and the load waits for the
// scripts' next safe point.
TEST_F(SaveNodeTest, ALoadFromARunningFlowIsQueuedAndAppliedAtTheNextSafePoint)
{
    // The slot holds a World with "Hero" and without "Extra". The rename and the new entity that
    // follow are two separate differences, so the checks can tell the old contents from the loaded
    // ones.
    ASSERT_EQ(RunNode("Gameplay_SaveToSlot", {Int(2)}, context).next, 0);
    world.GetComponent<ECS::NameComponent>(hero)->name = "Renamed";
    const ECS::Entity extra = world.CreateEntity();
    world.AddComponent(extra, ECS::NameComponent{"Extra"});
    // Answers success although nothing has been loaded yet: output 0 here means that the load was
    // accepted and queued.
    EXPECT_EQ(RunNode("Gameplay_LoadFromSlot", {Int(2)}, context).next, 0);
    EXPECT_EQ(world.GetComponent<ECS::NameComponent>(hero)->name, "Renamed") << "nothing replaced mid-flow";
    EXPECT_TRUE(world.IsValid(extra));
    Scripting::RunDeferredScriptActions();
    // Looked up by name and not through the hero handle, since the load has replaced the contents
    // that the handle came from.
    EXPECT_NE(world.FindEntityByName("Hero"), ECS::kNullEntity);
    EXPECT_EQ(world.FindEntityByName("Extra"), ECS::kNullEntity);

    // Unbound by the time the queue runs (the player shut down): nothing is loaded.
    RunNode("Gameplay_LoadFromSlot", {Int(2)}, context);
    // "Late" is not in slot 2, so finding it after the queue has run means that the World was left
    // alone.
    const ECS::Entity late = world.CreateEntity();
    world.AddComponent(late, ECS::NameComponent{"Late"});
    // Cleared between queueing and running: the queued action has to look at the binding when it
    // runs and must not rely on the one it was queued under.
    services.saves = nullptr;
    Scripting::RunDeferredScriptActions();
    EXPECT_NE(world.FindEntityByName("Late"), ECS::kNullEntity);
}

// The load from a graph through the executor: the executor, the flow's later nodes and the component they
// belong to are all still in use when the node returns.
TEST_F(SaveNodeTest, ALoadInTheMiddleOfAGraphLeavesTheFlowRunningOnTheOldWorld)
{
    // Saved before the audio source and the script are added, so the slot's Hero has neither. The
    // last check of this test depends on that order.
    ASSERT_EQ(RunNode("Gameplay_SaveToSlot", {Int(0)}, context).next, 0); // the graph's unlinked "Slot" is 0
    Testing::GraphBuilder graph;
    const uint32_t start = graph.Add("Event_OnStart");
    const uint32_t load = graph.Add("Gameplay_LoadFromSlot");
    const uint32_t after = graph.Add("Audio_Play");
    // The load continues through its "Success" pin into Audio_Play, which gives the flow a step
    // that can be observed after the load node has returned.
    graph.Then(start, load).Link(load, "Success", after, "");
    graph.On(0, start);
    ECS::AudioSourceComponent source;
    source.clipPath = "sounds/blip.wav";
    // Audio_Play leaves its mark on the entity's own audio source, so hero needs that component
    // before the event fires.
    world.AddComponent(hero, source);
    world.AddComponent(hero, graph.Build());
    VisualScript::VisualScriptExecutor executor;
    executor.BindServices(services);
    // The component pointer refers to the World's own storage and is in use for the whole call. A
    // load applied inside the call would pull both the component and hero from under the executor.
    executor.FireEvent(&world, hero, world.GetComponent<ECS::VisualScriptComponent>(hero), 0, 0.0f, ECS::kNullEntity);
    // Checked fatally because the next line dereferences it; a load applied too early would leave
    // hero without this component.
    ASSERT_NE(world.GetComponent<ECS::AudioSourceComponent>(hero), nullptr);
    EXPECT_TRUE(world.GetComponent<ECS::AudioSourceComponent>(hero)->playOnAwake)
        << "the node after the load ran on the World it started in";
    Scripting::RunDeferredScriptActions();
    const ECS::Entity loaded = world.FindEntityByName("Hero");
    ASSERT_NE(loaded, ECS::kNullEntity);
    EXPECT_EQ(world.GetComponent<ECS::VisualScriptComponent>(loaded), nullptr) << "the slot's scene is back";
}

TEST_F(SaveNodeTest, MetaValuesAreWrittenAtOnceAndPoolsHandOutTheLastFreeEntity)
{
    RunNode("Meta_SetFloat", {Text("coins"), Float(12.5f)});
    EXPECT_EQ(EvaluateNode("Meta_GetFloat", {Text("coins"), Float(0.0f)}), Float(12.5f));
    ASSERT_TRUE(SlotFile("meta.orvsave")) << "written with the change";
    // A second save system on the same folder starts without the first one's values, so the 12.5
    // it returns was read from the file.
    Gameplay::TieredSaveSystem reread(std::make_shared<Gameplay::LocalSaveBackend>(folder.Path().string()));
    ASSERT_TRUE(reread.LoadMeta());
    EXPECT_EQ(reread.GetMetaFloat("coins", 0.0f), 12.5f);
    EXPECT_EQ(EvaluateNode("Meta_GetFloat", {Text("gems"), Int(3)}), Float(0.0f)) << "an Int fallback is not a Float";
    EXPECT_EQ(EvaluateNode("Meta_GetFloat", {Text(""), Float(4.0f)}), Float(4.0f));
    // An empty key must not be stored. If it were, the read below would give 1.0 and not its own
    // fallback of -1.0.
    RunNode("Meta_SetFloat", {Text(""), Float(1.0f)});
    EXPECT_EQ(saves->GetMetaFloat("", -1.0f), -1.0f);

    Gameplay::PoolSystem pools;
    const ECS::Entity first = world.CreateEntity();
    const ECS::Entity second = world.CreateEntity();
    // The pool hands out from the back: registered as first, second, it gives second, then first,
    // and is then empty. An empty pool leaves through output 1 with entity 0.
    pools.RegisterPool("bullets", {first, second});
    services.pools = &pools;
    const NodeRun a = RunNode("Pool_Acquire", {Text("bullets")});
    const NodeRun b = RunNode("Pool_Acquire", {Text("bullets")});
    const NodeRun none = RunNode("Pool_Acquire", {Text("bullets")});
    EXPECT_EQ(a.next, 0);
    EXPECT_EQ(a.outputs, std::vector<Value>{Id(second)});
    EXPECT_EQ(b.outputs, std::vector<Value>{Id(first)});
    EXPECT_EQ(none.next, 1);
    EXPECT_EQ(none.outputs, std::vector<Value>{Id(0)});
    EXPECT_EQ(RunNode("Pool_Acquire", {Text("")}).next, 1);
    VisualScript::ExecutionContext own;
    // The context's own entity is first, which is in use at this point. If a release of 0 meant
    // "self", first would return to the pool and the next acquire would succeed.
    own.self = first;
    RunNode("Pool_Release", {Text("bullets"), Id(0)}, own); // 0 is no entity, not the graph's own
    EXPECT_EQ(RunNode("Pool_Acquire", {Text("bullets")}).next, 1);
    // The explicit id does return it, which shows that the failure just above came from the 0 and
    // not from a pool that refuses releases.
    RunNode("Pool_Release", {Text("bullets"), Id(first)});
    EXPECT_EQ(RunNode("Pool_Acquire", {Text("bullets")}).outputs, std::vector<Value>{Id(first)});
}

/// What the subtitle node asked of the subtitle view.
struct RecordingSubtitles final : Scripting::ScriptSubtitles {
    // Keeps its own copies of the strings and the colour, so an entry stays valid after the node's
    // inputs are gone.
    struct Shown {
        std::string text;
        std::string speaker;
        Math::Vector3 color;
        float duration;
    };
    std::vector<Shown> shown;

    void Show(const std::string& text, const std::string& speaker, const Math::Vector3& color, float duration) override
    {
        shown.push_back({text, speaker, color, duration});
    }
    // This method and the other setters below belong to the interface but are not expected from a
    // node. ADD_FAILURE marks the test as failed and lets it go on, so a stray call is reported
    // without hiding later checks.
    void ShowCaption(const std::string&, float) override { ADD_FAILURE() << "no node shows captions"; }
    void Clear() override { ADD_FAILURE() << "no node clears subtitles"; }
    void SetEnabled(bool) override { ADD_FAILURE() << "no node switches subtitles"; }
    // The two getters return fixed values only because the interface requires them; no check
    // depends on either.
    bool IsEnabled() const override { return true; }
    void SetFontSize(float) override { ADD_FAILURE() << "no node sizes subtitles"; }
    float FontSize() const override { return 0.0f; }
};

/// What the announce node asked of the announcer view: text and whether urgent.
struct RecordingAnnouncer final : Scripting::ScriptAnnouncer {
    std::vector<std::pair<std::string, bool>> announced;

    void Announce(const std::string& text, bool urgent) override { announced.emplace_back(text, urgent); }
    void Clear() override { ADD_FAILURE() << "no node clears the announcer"; }
    void SetEnabled(bool) override { ADD_FAILURE() << "no node switches the announcer"; }
    bool IsEnabled() const override { return true; }
};

// Keeps the state in a public field that a test can set behind the node's back, to tell a live
// read from a remembered value.
struct RecordingHudSwitch final : Scripting::IHudControl {
    bool enabled = false;

    bool IsEnabled() const override { return enabled; }
    void SetEnabled(bool on) override { enabled = on; }
};

TEST_F(ServiceNodeTest, InterfaceNodesShowQueueAndSwitchThroughTheirViews)
{
    RecordingSubtitles subtitles;
    RecordingAnnouncer announcer;
    RecordingHudSwitch hud;
    // The views exist but are not bound. If "lost" reached one of them, the check for an empty
    // list further down would fail.
    RunNode("Subtitle_Show", {Text("lost"), Text(""), Float(1.0f)});
    EXPECT_EQ(EvaluateNode("HUD_IsEnabled", {}), Value(false)) << "unbound";
    RunNode("HUD_SetEnabled", {Value(true)});

    services.subtitles = &subtitles;
    services.announcer = &announcer;
    services.hud = &hud;
    RunNode("Subtitle_Show", {Text(""), Text("Ann"), Float(1.0f)});
    EXPECT_TRUE(subtitles.shown.empty()) << "an empty text, even with a speaker";
    // The duration pin accepts only a Float: Int 9 is not converted to 9.0 but replaced by the
    // fallback of 3.0. Text and speaker arrive unchanged.
    RunNode("Subtitle_Show", {Text("Hello"), Text("Ann"), Int(9)});
    ASSERT_EQ(subtitles.shown.size(), 1u);
    EXPECT_EQ(subtitles.shown[0].text, "Hello");
    EXPECT_EQ(subtitles.shown[0].speaker, "Ann");
    EXPECT_EQ(subtitles.shown[0].color, (Math::Vector3{1.0f, 1.0f, 1.0f})) << "white";
    EXPECT_EQ(subtitles.shown[0].duration, 3.0f) << "an Int duration reads as the fallback";

    RunNode("Announcer_Announce", {Text("")});
    RunNode("Announcer_Announce", {Text("Door opened")});
    EXPECT_EQ(announcer.announced, (std::vector<std::pair<std::string, bool>>{{"Door opened", false}}))
        << "once, not urgent: the player's announcer gives it ACTION";

    EXPECT_EQ(RunNode("HUD_SetEnabled", {}).next, 0);
    EXPECT_TRUE(hud.enabled) << "nothing linked: on";
    // An explicit false follows the default of on, so both directions of the switch are covered
    // before the field is changed by hand.
    RunNode("HUD_SetEnabled", {Value(false)});
    EXPECT_EQ(EvaluateNode("HUD_IsEnabled", {}), Value(false));
    hud.enabled = true;
    EXPECT_EQ(EvaluateNode("HUD_IsEnabled", {}), Value(true)) << "read from the view";

    // A missing key comes back as the text itself, so an untranslated label shows its key and not
    // a blank.
    EXPECT_EQ(EvaluateNode("Loc_Get", {Text("menu.start")}), Text("menu.start")) << "no table holds it";
    EXPECT_EQ(EvaluateNode("Loc_Get", {Text("")}), Text(""));
    // The manager is shared by the whole process, so an entry left here would be seen by later
    // tests. The checks in between are non-fatal, so the erase is reached even when one fails. It
    // drops the whole "en" table and not just this key.
    GUI::LocalizationManager::Instance().tables["en"]["menu.quit"] = "Quit";
    EXPECT_EQ(EvaluateNode("Loc_Get", {Text("menu.quit")}), Text("Quit"));
    GUI::LocalizationManager::Instance().tables.erase("en");
}

/// The scene's block with a count of the rebuilds asked for and the colour-vision modes chosen.
struct RecordingPostProcess final : Scripting::IPostProcessControl {
    ECS::PostProcessSettings scene;
    int rebuilds = 0;
    std::vector<uint32_t> chosen;

    // Hands out the block by reference, so a node writes straight into scene and the test reads
    // the result there.
    ECS::PostProcessSettings& SceneSettings() override { return scene; }
    void SettingsChanged() override { ++rebuilds; }
    void ChooseColorblindMode(uint32_t mode) override { chosen.push_back(mode); }
};

// The block drawn is rebuilt from the scene's with the accessibility choices on top, so the nodes write the scene's
// block and the colour-vision node goes through the player's choice.
TEST_F(ServiceNodeTest, EffectSwitchesAndTheColourVisionModeGoThroughThePostProcessingHooks)
{
    RecordingPostProcess postProcess;
    // References to the recorder's fields and not copies, so each check reads the current state.
    ECS::PostProcessSettings& scene = postProcess.scene;
    const int& rebuilds = postProcess.rebuilds;
    const std::vector<uint32_t>& chosen = postProcess.chosen;
    EXPECT_EQ(RunNode("SSEffect_SetSSAO", {Value(true)}).next, 0) << "no post-processing: nothing";
    RunNode("Colorblind_SetMode", {Int(3)});
    EXPECT_TRUE(chosen.empty());
    services.postProcess = &postProcess;
    // A pointer to member lets one loop check every switch against its own field in the block.
    struct Case {
        const char* typeId;
        uint32_t ECS::PostProcessSettings::*field;
    };
    const std::vector<Case> switches = {
        {"SSEffect_SetSSAO", &ECS::PostProcessSettings::ssaoEnabled},
        {"SSEffect_SetContactShadows", &ECS::PostProcessSettings::contactShadowsEnabled},
        {"SSEffect_SetGodRays", &ECS::PostProcessSettings::godRaysEnabled},
        {"SSEffect_SetCaustics", &ECS::PostProcessSettings::causticsEnabled},
        {"SSEffect_SetFogShafts", &ECS::PostProcessSettings::fogShaftsEnabled}};
    for (const Case& c : switches) {
        SCOPED_TRACE(c.typeId);
        // The order matters: on by default, then off, then Int 0. Since the field is 0 before the
        // last run, the 1 that follows must come from that run.
        RunNode(c.typeId, {});
        EXPECT_EQ(scene.*(c.field), 1u) << "nothing linked: on";
        RunNode(c.typeId, {Value(false)});
        EXPECT_EQ(scene.*(c.field), 0u);
        RunNode(c.typeId, {Int(0)});
        EXPECT_EQ(scene.*(c.field), 1u) << "an Int is not a Bool";
    }
    // Five switches with three runs each give 15. The unbound run at the start adds nothing, and
    // every bound run asks for a rebuild.
    EXPECT_EQ(rebuilds, 15);
    // Modes are limited to 0 to 7: 9 becomes 7 and -3 becomes 0. Float 2.0 is not an Int and falls
    // back to 0, while 4 passes unchanged.
    for (const Value& mode : {Int(9), Int(-3), Float(2.0f), Int(4)}) {
        EXPECT_EQ(RunNode("Colorblind_SetMode", {mode}).next, 0);
    }
    EXPECT_EQ(chosen, (std::vector<uint32_t>{7, 0, 0, 4}));
    EXPECT_EQ(scene.colorblindMode, 4u) << "the scene's block takes the last mode too";
}

TEST_F(ServiceNodeTest, StreamingNodesAnswerForOneChunkAndTheSwitchReadsNonBoolsAsOn)
{
    // Folder, content reader and World are declared ahead of the manager that is given their
    // addresses, so they are destroyed after it.
    Testing::TempFolder folder;
    folder.WriteFile("chunks/a.json",
                     "{\"formatVersion\":1,\"version\":\"1.0\",\"entities\":[{\"id\":1,\"parent\":0}]}");
    const Build::ContentSource content = Build::ContentSource::FromFolder(folder.Path());
    ECS::World world;
    Scene::StreamingManager streaming;
    streaming.SetContentReader(&content);
    streaming.SetWorld(&world);
    Scene::StreamingChunk chunk;
    chunk.id = "a";
    chunk.scenePath = "chunks/a.json";
    chunk.center = {1000, 0, 0}; // too far to load by itself, never far enough to unload: only the nodes move it
    chunk.unloadDistance = 1.0e6f;
    streaming.RegisterChunk(chunk);
    VisualScript::ExecutionContext context;
    EXPECT_EQ(EvaluateNode("Streaming_GetLoadedCount", {}, context), Int(0)) << "unbound";
    RunNode("Streaming_ForceLoad", {Text("a")}, context);
    services.streaming = &streaming;

    LogCapture log;
    // An unknown id only logs a warning. It is tried before "a", so the manager is known to be
    // bound and reached before the real load starts.
    RunNode("Streaming_ForceLoad", {Text("nope")}, context);
    EXPECT_TRUE(log.Contains("ForceLoadChunk: chunk 'nope' not found"));
    EXPECT_EQ(RunNode("Streaming_ForceLoad", {Text("a")}, context).next, 0);
    streaming.JoinWorkers(); // the read is done; the next updates integrate it
    // Integration may take several updates. The limit of 100 turns a load that does not finish
    // into a failed check below, where an open loop would hang.
    for (int i = 0; i < 100 && streaming.GetChunkState("a") != Scene::ChunkState::Loaded; ++i) {
        streaming.Update({0, 0, 0});
    }
    // The state node gives the number of the state: 2 for the loaded chunk. An empty id and an
    // unloaded chunk both read as 0.
    EXPECT_EQ(EvaluateNode("Streaming_GetState", {Text("a")}, context), Int(2));
    EXPECT_EQ(EvaluateNode("Streaming_IsLoaded", {Text("a")}, context), Value(true));
    EXPECT_EQ(EvaluateNode("Streaming_GetLoadedCount", {}, context), Int(1));
    EXPECT_EQ(EvaluateNode("Streaming_GetState", {Text("")}, context), Int(0));
    EXPECT_EQ(EvaluateNode("Streaming_IsLoaded", {Text("b")}, context), Value(false));
    // No update runs between this and the next check, so the unload has to take effect within the
    // call.
    RunNode("Streaming_ForceUnload", {Text("a")}, context);
    EXPECT_EQ(EvaluateNode("Streaming_GetState", {Text("a")}, context), Int(0));

    RunNode("Streaming_SetEnabled", {Value(false)}, context); // what the unlinked pin delivers
    EXPECT_FALSE(streaming.IsEnabled());
    RunNode("Streaming_SetEnabled", {Int(0)}, context);
    EXPECT_TRUE(streaming.IsEnabled()) << "a linked Int switches it on";
    // Leaves no worker running when the reader and the World go out of scope.
    streaming.JoinWorkers();
}

// A key counts as pressed only in the first update that sees it down, so the number of
// Input::Update calls is part of what is tested.
TEST_F(ServiceNodeTest, KeyNodesSeeTheFrameTheKeyWentDownAndAxesOutsideTheTableAreZero)
{
    Testing::ScopedScriptedInput input;
    // The device state is only set up here; the nodes see it after the update below has taken it
    // in.
    input.device.keys.insert(65);
    input.device.present[1] = true;
    input.device.pads[1].axes[2] = -1.0f;
    input.device.pads[1].axes[3] = 0.575f;
    input.device.pads[1].axes[0] = 0.1f;
    input.device.cursor = {320.0f, 200.0f};
    Input::Update();
    EXPECT_EQ(EvaluateNode("Input_IsKeyPressed", {Int(65)}), Value(true));
    EXPECT_EQ(EvaluateNode("Input_IsKeyDown", {Int(65)}), Value(true));
    // 512 and -1 are not valid key codes. Float 65.0 would match the held key if it were
    // converted, so false shows that only an Int is accepted.
    for (const Value& code : {Int(512), Int(-1), Float(65.0f)}) {
        EXPECT_EQ(EvaluateNode("Input_IsKeyPressed", {code}), Value(false));
        EXPECT_EQ(EvaluateNode("Input_IsKeyDown", {code}), Value(false));
    }
    EXPECT_EQ(EvaluateNode("Input_GetMousePosition", {}), Float(320.0f)) << "one value, the x position";
    // The inputs are the axis first and the pad second: this reads axis 2 of pad 1.
    EXPECT_EQ(EvaluateNode("Input_GetAxis", {Int(2), Int(1)}), Float(-1.0f));
    // Beyond the dead zone the value is rescaled: 0.575 reads as 0.5 while a full -1.0 stays -1.0.
    // The numbers fit a linear scale starting at 0.15, where 0.425 / 0.85 = 0.5.
    EXPECT_FLOAT_EQ(std::get<float>(EvaluateNode("Input_GetAxis", {Int(3), Int(1)})), 0.5f);
    EXPECT_EQ(EvaluateNode("Input_GetAxis", {Int(0), Int(1)}), Float(0.0f)) << "inside the dead zone";
    // Pad 4 and, on the next line, axis 6 read as zero.
    EXPECT_EQ(EvaluateNode("Input_GetAxis", {Int(2), Int(4)}), Float(0.0f));
    EXPECT_EQ(EvaluateNode("Input_GetAxis", {Int(6), Int(1)}), Float(0.0f));
    // The device has not changed, so in this second update the key was already down in the one
    // before.
    Input::Update();
    EXPECT_EQ(EvaluateNode("Input_IsKeyPressed", {Int(65)}), Value(false)) << "held, not pressed";
    EXPECT_EQ(EvaluateNode("Input_IsKeyDown", {Int(65)}), Value(true));
}

TEST_F(ServiceNodeTest, SceneLoadsWithoutAManagerOnlyWarnAndPlugInsStayUnbound)
{
    LogCapture log;
    // An empty name is dropped without a warning, which is why the count of messages naming this
    // node has to stay at zero.
    EXPECT_EQ(RunNode("Scene_LoadScene", {Text("")}).next, 0);
    EXPECT_EQ(log.Count("Scene_LoadScene"), 0u);
    EXPECT_EQ(RunNode("Scene_LoadScene", {Text("Level2")}).next, 0);
    EXPECT_EQ(log.Count("Scene_LoadScene: no SceneManager bound, cannot load 'Level2'"), 1u);
    EXPECT_EQ(EvaluateNode("Scene_GetCurrentScene", {}), Text(""));
    // With no plug-in system bound the name makes no difference: nothing counts as loaded, and
    // both action nodes continue through output 0.
    for (const char* name : {"", "libevil.so", "/tmp/x.so"}) {
        EXPECT_EQ(EvaluateNode("Plugin_IsLoaded", {Text(name)}), Value(false));
        EXPECT_EQ(RunNode("Plugin_Load", {Text(name)}).next, 0);
        EXPECT_EQ(RunNode("Plugin_Unload", {Text(name)}).next, 0);
    }
    EXPECT_EQ(RunNode("DataAsset_Load", {Text("")}).outputs, std::vector<Value>{Value(false)});
    EXPECT_EQ(EvaluateNode("DataAsset_GetFloat", {Text("none"), Text("hp")}), Float(0.0f));
    EXPECT_EQ(EvaluateNode("Navmesh_IsPointOnNavmesh", {}), Value(false));
    EXPECT_EQ(EvaluateNode("Quest_IsActive", {Text("q")}), Value(false));
    // Unlike the nodes above, which go on through output 0 when nothing is bound, these choose no
    // output, so a node linked after one of them does not run.
    for (const char* placeholder : {"Quest_Start", "Cinematic_Play", "Destructible_Damage"}) {
        EXPECT_EQ(RunNode(placeholder, {}).next, -1) << placeholder << " ends the flow";
    }
}

// Bound to a system, the nodes load, query and unload by name; an empty name reaches nothing.
TEST_F(ServiceNodeTest, PlugInNodesDriveABoundSystemByName)
{
    Testing::PluginFolder folder;
    const std::string library = folder.Add(ORVEK_TEST_PLUGIN_GOOD, "good.so");
    Plugin::PluginSystem plugins(folder.Path());
    Plugin::PluginInfo info;
    // The registered name differs from the file name in its first letter, so the lookup of "good"
    // below checks that names are matched exactly and that the file name is no substitute.
    info.name = "Good";
    info.libraryPath = library;
    ASSERT_TRUE(plugins.RegisterPlugin(std::move(info)));
    services.plugins = &plugins;

    // Registering makes the plug-in known but does not load it.
    EXPECT_EQ(EvaluateNode("Plugin_IsLoaded", {Text("Good")}), Value(false));
    EXPECT_EQ(RunNode("Plugin_Load", {Text("")}).next, 0);
    EXPECT_EQ(RunNode("Plugin_Load", {Text("Good")}).next, 0);
    EXPECT_TRUE(plugins.IsPluginLoaded("Good"));
    EXPECT_EQ(EvaluateNode("Plugin_IsLoaded", {Text("Good")}), Value(true));
    EXPECT_EQ(EvaluateNode("Plugin_IsLoaded", {Text("good")}), Value(false));
    EXPECT_EQ(EvaluateNode("Plugin_IsLoaded", {Int(1)}), Value(false)) << "not a string: the empty name";
    EXPECT_EQ(RunNode("Plugin_Load", {Text("Missing")}).next, 0) << "a failed load goes on";
    // An empty name must not be read as "all": the plug-in has to be still loaded afterwards.
    EXPECT_EQ(RunNode("Plugin_Unload", {Text("")}).next, 0);
    EXPECT_TRUE(plugins.IsPluginLoaded("Good"));
    EXPECT_EQ(RunNode("Plugin_Unload", {Text("Good")}).next, 0);
    EXPECT_FALSE(plugins.IsPluginLoaded("Good"));
    // Each of the library's four call counters stands at one after a single load and unload, so
    // the empty and the missing names caused no further calls into it.
    EXPECT_EQ(folder.Calls(library), (std::array<int, 4>{1, 1, 1, 1}));
    // The fixture's services outlive this local system, so the pointer is cleared before the
    // system is destroyed.
    services.plugins = nullptr;
}

/// Script_Call on a module compiled from a temporary scripts folder.
class ScriptCallTest : public Scripting::Testing::ScriptFixture {};

// Two declarations can be called: a float function with two float parameters, or one with none.
// The two-parameter form receives both arguments; the other ignores them.
TEST_F(ScriptCallTest, CallsEitherDeclarationAndEveryFailureGivesZeroAndAWarning)
{
    // Half has too few parameters and Whole returns an int, so neither matches a callable
    // declaration. Boom reads past the end of an empty array. Spin does not end by itself, so the
    // test only finishes if the engine cuts the call short.
    Write("scripts/Calc.as", "float Sub(float a, float b) { return a - b; }\n"
                             "float Seven() { return 7.0f; }\n"
                             "float Half(float a) { return a / 2; }\n"
                             "int Whole(float a, float b) { return 1; }\n"
                             "float Boom(float a, float b) { array<int> x; return x[3]; }\n"
                             "float Spin() { float s = 0; while (true) { s += 1; } return s; }\n");
    ASSERT_TRUE(host.CompileScript("scripts/Calc.as")) << host.GetLastError();
    const std::string module = host.ModuleNameFor("scripts/Calc.as");
    Scripting::ScriptCalls calls(host);
    Scripting::ScriptServices nodes;
    // This fixture does not share the other tests' services, so the test fills a block of its own
    // and hangs it on the context by hand.
    nodes.scriptCalls = &calls;
    VisualScript::ExecutionContext context;
    context.services = &nodes;
    // The check inside applies to each call, so the failing ones are also shown to continue
    // through output 0. The lambda captures the context by reference and therefore sees a binding
    // that is changed later.
    const auto call = [&](const std::string& mod, const std::string& fn, Value a, Value b) {
        const NodeRun run = RunNode("Script_Call", {Text(mod), Text(fn), a, b}, context);
        EXPECT_EQ(run.next, 0);
        return run.outputs.empty() ? Value() : run.outputs[0];
    };
    // 5 - 2 = 3; swapped arguments would give -3.
    EXPECT_EQ(call(module, "Sub", Float(5), Float(2)), Float(3.0f)) << "Arg1, then Arg2";
    EXPECT_EQ(call(module, "Seven", Float(5), Float(2)), Float(7.0f));
    // The Int 5 is not converted, so the script computes 0 - 2 = -2.
    EXPECT_EQ(call(module, "Sub", Int(5), Float(2)), Float(-2.0f)) << "an Int argument is 0.0";
    struct Failure {
        std::string module;
        std::string function;
        std::string warning;
    };
    const std::vector<Failure> failures = {
        {"Missing", "Sub", "[VisualScript] Script module not found: Missing"},
        {module, "Half", "[VisualScript] Script function not found: " + module + "::Half"},
        {module, "Whole", "[VisualScript] Script function not found: " + module + "::Whole"},
        {module, "Boom", "[VisualScript] Script call failed (exec error): " + module + "::Boom"},
        {module, "Spin", "[VisualScript] Script call failed (exec error): " + module + "::Spin"},
    };
    for (const Failure& f : failures) {
        // A fresh capture for each row, so a warning from an earlier failure cannot satisfy a
        // later check.
        LogCapture log;
        EXPECT_EQ(call(f.module, f.function, Float(1), Float(1)), Float(0.0f)) << f.function;
        EXPECT_TRUE(log.Contains(f.warning)) << f.warning;
    }
    // Every context went back to the pool: a call after the failures still runs.
    EXPECT_EQ(call(module, "Seven", Float(0), Float(0)), Float(7.0f));

    // The same module and function gave 7.0 just before, so the zero and the warning come from the
    // missing binding alone.
    nodes.scriptCalls = nullptr;
    LogCapture log;
    EXPECT_EQ(call(module, "Seven", Float(0), Float(0)), Float(0.0f));
    EXPECT_TRUE(log.Contains("[VisualScript] Script call failed: no script engine available"));
}

} // namespace
