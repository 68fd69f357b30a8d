/*
 * Drives the dialogue system frame by frame against a real world and real game services, with
 * scripted keys and memory-backed saves. A test builds a tree, puts it on an entity and calls
 * StartDialogue; after that, key presses, elapsed time or direct Advance and Choose calls move the
 * conversation. Results are read from the DialogueComponent, which mirrors the running player's
 * text, choices and reveal state, and from the services and the canvas box. Line mode, which needs
 * no tree and no StartDialogue, goes through the same Update and competes with trees for it.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Dialogue/DialogueSystem.h"
#include "DialogueTreeBuilder.h"
#include "ECS/Components/CameraBehaviourComponents.h"
#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/IdentityComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "GUI/SubtitleSystem.h"
#include "GUI/UICanvasSystem.h"
#include "Gameplay/CinematicCameraSystem.h"
#include "Gameplay/GameEventQueue.h"
#include "Gameplay/Persistence/ISaveBackend.h"
#include "Gameplay/Persistence/TieredSaveSystem.h"
#include "Gameplay/QuestStateSystem.h"
#include "Support/LogCapture.h"
#include "Support/MemorySaveBackend.h"
#include "Support/ScriptedInputDevice.h"

namespace Orvek::ECS {
namespace {

using GUI::DialogueNodeType;
using Testing::TreeBuilder;

// Press puts these codes into the scripted device's key set; they must equal the codes the system
// polls, or a press goes unnoticed.
constexpr int kSpace = 32;
constexpr int kEnter = 257;
constexpr int kUp = 265;
constexpr int kDown = 264;

/// A dialogue system wired to a real World, quests, cinematics, saves on memory, subtitles and an event handler.
class DialogueSystemTest : public ::testing::Test {
protected:
    // The system gets plain addresses of the fixture's services. The handler notes name, "event"
    // property and source of an alarm; at() throws if the property is missing, so a malformed
    // event fails the test. maxLines is far above what a test shows, which keeps the limit out of
    // the entry counts.
    void SetUp() override
    {
        system.SetEventQueue(&events);
        system.SetSubtitles(&subtitles);
        system.SetQuests(&quests);
        system.SetCinematics(&cinematics);
        system.SetSaves(&saves);
        subtitles.subtitlesEnabled = true;
        subtitles.maxLines = 100;
        events.AddHandler("Dialogue_alarm", [this](const Gameplay::GameEvent& event) {
            seenEvents.push_back(event.name + ":" + event.stringProperties.at("event"));
            seenSources.push_back(event.source);
        });
    }

    // Only stores the tree and its start variables; the conversation does not run until
    // StartDialogue is called for the returned entity.
    Entity Speaker(const GUI::DialogueTree& tree, const std::map<std::string, std::string>& variables = {})
    {
        const Entity entity = world.CreateEntity();
        DialogueComponent dialogue;
        dialogue.dialogueTree = tree;
        dialogue.variables = variables;
        world.AddComponent(entity, dialogue);
        return entity;
    }

    // The entity must have a DialogueComponent: the pointer is dereferenced unchecked.
    DialogueComponent& Dialogue(Entity entity) { return *world.GetComponent<DialogueComponent>(entity); }

    /// One frame with key held down from this frame on (pressed), then released before the next.
    void Press(int key, float dt = 0.0f)
    {
        // The key goes down before the first Input::Update, so the system sees a fresh press. The
        // second Input::Update, after the release, lets the same key count as pressed again in the
        // next call. With the default dt of 0 no character is revealed by time, so what changes is
        // due to the key.
        input.device.keys.insert(key);
        Input::Update();
        system.Update(&world, dt);
        input.device.keys.erase(key);
        Input::Update();
    }

    void Frame(float dt)
    {
        Input::Update();
        system.Update(&world, dt);
    }

    Testing::ScopedScriptedInput input;
    World world;
    Gameplay::GameEventQueue events;
    Gameplay::QuestStateSystem quests;
    Gameplay::CinematicCameraSystem cinematics;
    // Has to stand before saves, whose initializer reads it: members are initialized in
    // declaration order.
    std::shared_ptr<Orvek::Testing::MemorySaveBackend> backend = std::make_shared<Orvek::Testing::MemorySaveBackend>();
    Gameplay::TieredSaveSystem saves{backend};
    GUI::SubtitleSystem subtitles;
    // Declared after the services it points to, so it is destroyed before them.
    DialogueSystem system;
    std::vector<std::string> seenEvents;
    std::vector<Entity> seenSources;
};

// A key has two meanings for a text line: while the line is still revealing it completes it, and
// once complete it advances. Time left over after the last whole character is kept for the next
// frame.
TEST_F(DialogueSystemTest, RevealCarriesTimeOverAndAKeyCompletesThenAdvances)
{
    TreeBuilder b;
    b.Root(1).Text(1, "Halt, who goes there?", 2, "Guard");
    b.Text(2, "Move along.");
    const Entity guard = Speaker(b.tree);
    Testing::LogCapture log;
    system.StartDialogue(&world, guard);
    EXPECT_EQ(log.Count("Dialogue tree started on entity " + std::to_string(guard)), 1u);
    DialogueComponent& d = Dialogue(guard);
    EXPECT_TRUE(d.isTreeActive);
    EXPECT_EQ(d.currentSpeaker, "Guard");
    EXPECT_TRUE(d.isRevealing);

    // At 0.05 s a character, 0.12 s reveals 2 and leaves 0.02 s on the timer.
    Frame(0.12f);
    EXPECT_EQ(d.revealedChars, 2u);
    EXPECT_NEAR(d.revealTimer, 0.02f, 1e-5f);
    EXPECT_EQ(system.activeEntity, guard);

    Press(kSpace); // completes the line, does not advance it
    EXPECT_EQ(d.revealedChars, d.currentText.size());
    EXPECT_TRUE(d.isRevealComplete);
    EXPECT_EQ(d.currentText, "Halt, who goes there?");
    Press(kEnter);
    EXPECT_EQ(d.currentText, "Move along.");
    EXPECT_EQ(d.revealedChars, 0u);
    // The first press completes "Move along.", the second advances to next node 0, which ends the
    // conversation.
    Press(kSpace);
    Press(kSpace);
    EXPECT_FALSE(d.isTreeActive);
    EXPECT_EQ(system.activeEntity, guard); // handled this update; the next finds none
    Frame(0.016f);
    EXPECT_EQ(system.activeEntity, kNullEntity);
}

// StartDialogue alone runs nodes 1 to 4, so their effects on the event queue, quests, cinematics
// and saves are checked before any Advance. Node 5 is the first to wait.
TEST_F(DialogueSystemTest, GameActionsEventsAndSubtitlesReachTheirServices)
{
    const Entity quest = world.CreateEntity();
    QuestStateComponent keyQuest;
    keyQuest.questId = "find_key";
    world.AddComponent(quest, keyQuest);
    const Entity intro = world.CreateEntity();
    // The PlayCinematic node names its target, and the name component is what the lookup matches.
    world.AddComponent(intro, NameComponent{"Intro"});
    CinematicCameraComponent path;
    path.waypoints.resize(2);
    world.AddComponent(intro, path);

    TreeBuilder b;
    b.Root(1).Add(1, DialogueNodeType::Event, 2).eventName = "alarm";
    b.Add(2, DialogueNodeType::QuestAction, 3).questId = "find_key";
    b.Add(3, DialogueNodeType::PlayCinematic, 4).cinematicEntityName = "Intro";
    GUI::DialogueNode& flag = b.Add(4, DialogueNodeType::SetGameFlag, 5);
    flag.gameFlagKey = "met_guard";
    flag.gameFlagValue = "yes";
    b.Text(5, "0123456789", 6, "Guard");                          // 10 bytes: the 3-second floor
    b.Text(6, std::string(100, 'a'), 7).speakerColor = {1, 0, 0}; // 100 bytes: 5 seconds
    // Both gates send the unwanted outcome to node 9, so reaching node 10 proves that the quest
    // condition held and the flag condition failed.
    GUI::DialogueNode& gate = b.Add(7, DialogueNodeType::Condition);
    gate.condition = {GUI::DialogueConditionSource::Quest, "find_key", GUI::DialogueOperator::Equals, "active"};
    gate.trueNodeId = 8;
    gate.falseNodeId = 9;
    GUI::DialogueNode& flagGate = b.Add(8, DialogueNodeType::Condition);
    // Unlike a dialogue variable, a game flag does not fall back to comparing texts: as texts
    // "yes" would come after "1" and the condition would hold.
    flagGate.condition = {GUI::DialogueConditionSource::GameFlag, "met_guard", GUI::DialogueOperator::GreaterThan, "1"};
    flagGate.trueNodeId = 9;
    flagGate.falseNodeId = 10;
    b.Text(9, "wrong branch");
    b.Text(10, "right branch");
    const Entity guard = Speaker(b.tree);

    Testing::LogCapture log;
    system.StartDialogue(&world, guard);
    EXPECT_EQ(seenEvents, std::vector<std::string>{"Dialogue_alarm:alarm"});
    EXPECT_EQ(seenSources, std::vector<Entity>{guard});
    EXPECT_EQ(world.GetComponent<QuestStateComponent>(quest)->status, QuestStatus::Active);
    EXPECT_EQ(log.Count("Dialogue: StartQuest 'find_key'"), 1u);
    EXPECT_TRUE(world.GetComponent<CinematicCameraComponent>(intro)->playing);
    EXPECT_EQ(log.Count("Dialogue: PlayCinematic 'Intro'"), 1u);
    EXPECT_EQ(saves.GetMetaString("met_guard", ""), "yes");
    EXPECT_EQ(log.Count("Dialogue: SetGameFlag 'met_guard' = 'yes'"), 1u);

    // Moves from node 5 to node 6. No subtitle time passes in this test, so the first entry is
    // still listed beside the second.
    system.Advance(&world, guard);
    ASSERT_EQ(subtitles.Entries().size(), 2u);
    // Both durations fit 20 bytes a second: 10 bytes would give 0.5 s and are raised to 3 s, while
    // 100 bytes give 5 s.
    EXPECT_FLOAT_EQ(subtitles.Entries()[0].duration, 3.0f);
    EXPECT_EQ(subtitles.Entries()[0].speaker, "Guard");
    EXPECT_FLOAT_EQ(subtitles.Entries()[1].duration, 5.0f);
    // The node's red speakerColor reaches the subtitle, so green is 0.
    EXPECT_FLOAT_EQ(subtitles.Entries()[1].color.y, 0.0f);
    // The quest is active, and a flag whose text is no number fails a numeric comparison.
    system.Advance(&world, guard);
    EXPECT_EQ(Dialogue(guard).currentText, "right branch");
}

// The running player works on its own copy of the variables. The component receives that copy when
// Advance ends the conversation, but not when a choice ends it, so the same tree is run once each
// way.
TEST_F(DialogueSystemTest, ChoicesMoveByKeysAndOnlyAdvancingCopiesVariablesBack)
{
    TreeBuilder b;
    b.Root(1).Choice(1, "", {{"Yes", 2}, {"No", 3}, {"Maybe", 4}});
    GUI::DialogueNode& set = b.Add(2, DialogueNodeType::SetVariable, 5);
    set.variableName = "answer";
    set.variableValue = "yes";
    b.Text(5, "Good.");
    GUI::DialogueNode& setNo = b.Add(3, DialogueNodeType::SetVariable, 6);
    setNo.variableName = "answer";
    setNo.variableValue = "no";
    b.Add(6, DialogueNodeType::End);
    const Entity guard = Speaker(b.tree, {{"answer", "none"}});

    system.StartDialogue(&world, guard);
    DialogueComponent& d = Dialogue(guard);
    EXPECT_TRUE(d.isRevealComplete); // an empty prompt waits at once
    ASSERT_EQ(d.currentChoices.size(), 3u);
    // The selection starts at 0 of three choices: up wraps to 2, down wraps back to 0, and down
    // again gives 1, "No".
    Press(kUp);
    EXPECT_EQ(d.selectedChoice, 2); // wraps from the top
    Press(kDown);
    Press(kDown);
    EXPECT_EQ(d.selectedChoice, 1);
    Press(kEnter); // "No": sets the variable, then ends by the choice
    EXPECT_FALSE(d.isTreeActive);
    EXPECT_EQ(d.variables.at("answer"), "none");

    system.StartDialogue(&world, guard);
    // Writes to the component's map as well, which is why "asked" and not the earlier "none" is
    // found there after the choice.
    system.SetVariable(&world, guard, "answer", "asked");
    EXPECT_EQ(system.GetVariable(&world, guard, "answer"), "asked");
    // Takes choice 0 without a key: node 2 sets "yes" in the player's copy, then node 5 waits with
    // "Good.".
    system.Choose(&world, guard, 0);
    EXPECT_EQ(d.currentText, "Good.");
    EXPECT_EQ(d.variables.at("answer"), "asked"); // the component keeps its own until the end
    system.Advance(&world, guard);
    EXPECT_FALSE(d.isTreeActive);
    EXPECT_EQ(d.variables.at("answer"), "yes");
    EXPECT_FALSE(system.IsActive(&world, guard));
}

// Each update serves one conversation and stops there, so time and keys do not reach the others.
// Storage order decides which one is served, whether it runs a tree or lines.
TEST_F(DialogueSystemTest, OneConversationTakesEachUpdate)
{
    TreeBuilder b;
    b.Root(1).Text(1, "First words");
    const Entity first = Speaker(b.tree);
    const Entity second = Speaker(b.tree);
    system.StartDialogue(&world, first);
    system.StartDialogue(&world, second);
    // 0.2 s at 0.05 s a character gives the first speaker 4 characters and the second none.
    Frame(0.2f);
    EXPECT_EQ(Dialogue(first).revealedChars, 4u);
    EXPECT_EQ(Dialogue(second).revealedChars, 0u);
    EXPECT_EQ(system.activeEntity, first);

    // A line-mode entity earlier in storage order takes the update before any tree.
    const Entity narrator = world.CreateEntity();
    DialogueComponent lines;
    lines.dialogueLines = {"Once"};
    lines.isRevealing = true;
    world.AddComponent(narrator, lines);
    Frame(0.2f);
    EXPECT_EQ(system.activeEntity, first); // storage order: first comes before the narrator
    EXPECT_EQ(Dialogue(narrator).revealedChars, 0u);
    // Tree-active entities without a running conversation pass the update on.
    system.Clear();
    Frame(0.2f);
    EXPECT_EQ(system.activeEntity, narrator);
    EXPECT_EQ(Dialogue(narrator).revealedChars, 4u);
}

// Each press may cause one transition: complete a line, move to the next line, or pick a choice.
// Handling two in one update would skip a line's reveal or pick a choice the player has not yet
// seen.
TEST_F(DialogueSystemTest, LineModeOnePressDoesOneThing)
{
    // Started as the visual-script nodes start it: line 0, revealing, nothing shown yet.
    const Entity narrator = world.CreateEntity();
    DialogueComponent lines;
    lines.dialogueLines = {"One", "Two", "Three"};
    lines.choices = {{"Left", ""}, {"Right", ""}};
    lines.isRevealing = true;
    world.AddComponent(narrator, lines);
    DialogueComponent& d = Dialogue(narrator);

    // 1 s is enough for 20 characters, so "One" is complete and the next press moves on.
    Frame(1.0f);
    EXPECT_TRUE(d.isRevealComplete);
    Press(kSpace); // moves on to "Two" and reveals it character by character, not whole
    EXPECT_EQ(d.currentLineIndex, 1u);
    EXPECT_TRUE(d.isRevealing);
    EXPECT_EQ(d.revealedChars, 0u);
    Press(kSpace); // now the skip
    EXPECT_EQ(d.revealedChars, 3u);
    EXPECT_TRUE(d.isRevealComplete);
    Press(kEnter);
    EXPECT_EQ(d.currentLineIndex, 2u);
    Press(kSpace); // completes the last line, does not also pick a choice
    EXPECT_EQ(d.currentLineIndex, 2u);
    EXPECT_TRUE(system.IsActive(&world, narrator));
    // With two choices, up from 0 wraps to 1.
    Press(kUp);
    EXPECT_EQ(d.selectedChoice, 1);
    Press(kEnter);
    // An index equal to the number of lines means the conversation is over; no separate flag has
    // to be cleared.
    EXPECT_EQ(d.currentLineIndex, 3u);
    EXPECT_FALSE(system.IsActive(&world, narrator));

    // Without choices the press on the last line ends the conversation.
    DialogueComponent single;
    single.dialogueLines = {"Bye"};
    // Set up as already fully shown, so the press ends the conversation instead of completing the
    // line. The narrator has finished and no longer takes the update.
    single.isRevealComplete = true;
    single.revealedChars = 3;
    const Entity other = world.CreateEntity();
    world.AddComponent(other, single);
    Press(kSpace);
    EXPECT_EQ(Dialogue(other).currentLineIndex, 1u);
}

/// A canvas with the box of an entity, laid out on a screen of the design size.
struct BoxedSpeaker {
    Entity entity;
    GUI::UICanvasComponent* canvas;
    DialogueBoxComponent* box;
};

// Both pointers are fetched after both components are added, so neither has to outlast the other's
// insertion.
BoxedSpeaker AddBox(World& world, Entity entity)
{
    world.AddComponent(entity, GUI::UICanvasComponent{});
    world.AddComponent(entity, DialogueBoxComponent{});
    return {entity, world.GetComponent<GUI::UICanvasComponent>(entity),
            world.GetComponent<DialogueBoxComponent>(entity)};
}

// The first update builds the box hidden; later updates only change its elements. The test then
// lays out the canvas and checks the rectangles against the box's own settings, so changed default
// sizes do not break it by themselves.
TEST_F(DialogueSystemTest, TheBoxIsBuiltOnceAcrossTheBottomWithRowsOfPositiveHeight)
{
    TreeBuilder b;
    std::vector<std::pair<std::string, uint32_t>> seven;
    // Seven choices, one more than the box has buttons, all leading to node 2.
    for (uint32_t i = 0; i < 7; ++i) {
        seven.emplace_back("c" + std::to_string(i), 2);
    }
    b.Root(1).Choice(1, "", seven);
    b.Text(2, "done");
    const BoxedSpeaker s = AddBox(world, Speaker(b.tree));
    Frame(0.0f);
    ASSERT_TRUE(s.box->isBuilt);
    // Panel, portrait, speaker, text and continue mark make 5 elements, and 6 choice buttons bring
    // them to 11.
    EXPECT_EQ(s.canvas->elements.size(), 11u);
    EXPECT_FALSE(s.canvas->FindElement(s.box->panelElementId)->visible);
    system.StartDialogue(&world, s.entity);
    Frame(0.0f);
    // The same count after a second update shows that nothing was built twice.
    EXPECT_EQ(s.canvas->elements.size(), 11u);

    GUI::UICanvasSystem layout;
    layout.LayoutCanvas(*s.canvas, 1920.0f, 1080.0f);
    const DialogueBoxComponent& box = *s.box;
    // x and y hold the corner, z and w the width and height. The panel spans the screen less a
    // margin on either side and ends one margin above the bottom edge.
    const Math::Vector4 panel = s.canvas->FindElement(box.panelElementId)->layoutRect;
    EXPECT_FLOAT_EQ(panel.x, box.boxMargin);
    EXPECT_FLOAT_EQ(panel.z, 1920.0f - 2.0f * box.boxMargin);
    EXPECT_FLOAT_EQ(panel.y, 1080.0f - box.boxMargin - box.boxHeight);
    EXPECT_FLOAT_EQ(panel.w, box.boxHeight);
    std::vector<int32_t> children = {box.portraitElementId, box.speakerElementId, box.textElementId,
                                     box.continueElementId};
    children.insert(children.end(), box.choiceElementIds.begin(), box.choiceElementIds.end());
    for (const int32_t id : children) {
        const GUI::UIElement* element = s.canvas->FindElement(id);
        ASSERT_NE(element, nullptr);
        SCOPED_TRACE(element->name);
        const Math::Vector4 r = element->layoutRect;
        EXPECT_GT(r.z, 0.0f);
        EXPECT_GT(r.w, 0.0f);
        // The 0.01 allows for rounding where several floats are added.
        EXPECT_GE(r.x, panel.x + box.boxPadding - 0.01f);
        EXPECT_LE(r.x + r.z, panel.x + panel.z - box.boxPadding + 0.01f);
        EXPECT_GE(r.y, panel.y + box.boxPadding - 0.01f);
        if (element->type != GUI::UIElementType::Button) { // six rows of choices need more than the default height
            EXPECT_LE(r.y + r.w, panel.y + panel.w - box.boxPadding + 0.01f);
        }
    }
    const Math::Vector4 firstRow = s.canvas->FindElement(box.choiceElementIds[0])->layoutRect;
    const Math::Vector4 secondRow = s.canvas->FindElement(box.choiceElementIds[1])->layoutRect;
    EXPECT_FLOAT_EQ(firstRow.w, box.textFontSize + 8.0f);
    EXPECT_FLOAT_EQ(secondRow.y - (firstRow.y + firstRow.w), box.choiceSpacing);
    const Math::Vector4 portrait = s.canvas->FindElement(box.portraitElementId)->layoutRect;
    EXPECT_FLOAT_EQ(portrait.z, box.portraitSize);
    EXPECT_GE(s.canvas->FindElement(box.speakerElementId)->layoutRect.x, portrait.x + portrait.z);

    // Seven choices: six buttons, the selection still wraps over all seven.
    EXPECT_TRUE(s.canvas->FindElement(box.panelElementId)->visible);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(s.canvas->FindElement(box.choiceElementIds[i])->visible);
    }
    EXPECT_EQ(s.canvas->FindElement(box.choiceElementIds[0])->text, "> c0");
    EXPECT_EQ(s.canvas->FindElement(box.choiceElementIds[1])->text, "  c1");
    EXPECT_FALSE(s.canvas->FindElement(box.textElementId)->visible);
    // Up from 0 wraps to index 6, which has no button, so the first row loses its mark although
    // the selection is valid and Enter can still take it.
    Press(kUp);
    EXPECT_EQ(Dialogue(s.entity).selectedChoice, 6);
    EXPECT_EQ(s.canvas->FindElement(box.choiceElementIds[0])->text, "  c0");
    Press(kEnter);
    EXPECT_EQ(Dialogue(s.entity).currentText, "done");
}

// Each reveal step adds one whole UTF-8 character, while revealedChars counts bytes. The five
// bytes here form three characters, ending at bytes 2, 3 and 5.
TEST_F(DialogueSystemTest, AnAccentedLineIsNeverCutInsideACharacter)
{
    // "é" is two bytes; byte-wise steps would leave a lone lead byte on the canvas and in saves.
    TreeBuilder b;
    b.Root(1).Text(1, "\xC3\xA9t\xC3\xA9");
    const BoxedSpeaker s = AddBox(world, Speaker(b.tree));
    world.AddComponent(s.entity, SaveDataComponent{});
    system.StartDialogue(&world, s.entity);
    Frame(0.05f);
    const GUI::UIElement* text = s.canvas->FindElement(s.box->textElementId);
    EXPECT_EQ(text->text, "\xC3\xA9");
    EXPECT_EQ(Dialogue(s.entity).revealedChars, 2u);
    // JSON text has to be valid UTF-8, so a line cut after a lead byte could not be saved.
    EXPECT_FALSE(saves.BuildSaveJson(0, &world, "scene").empty());
    Frame(0.05f);
    EXPECT_EQ(text->text, "\xC3\xA9t");
    // A count set from outside that ends inside a character is shown up to the boundary before it.
    Dialogue(s.entity).revealedChars = 4;
    Frame(0.0f);
    EXPECT_EQ(text->text, "\xC3\xA9t");

    // Line mode reveals the same way.
    DialogueComponent lines;
    lines.dialogueLines = {"\xC3\xA9\xC3\xA9"};
    lines.isRevealing = true;
    // The pointer held in text must not be used after this; the element is looked up again below.
    s.canvas->elements.clear();
    world.RemoveComponent<DialogueComponent>(s.entity);
    world.AddComponent(s.entity, lines);
    // Makes the next update build the elements again; otherwise the stored ids would name elements
    // that were just removed.
    s.box->isBuilt = false;
    Frame(0.05f);
    EXPECT_EQ(s.canvas->FindElement(s.box->textElementId)->text, "\xC3\xA9");
    EXPECT_FALSE(saves.BuildSaveJson(0, &world, "scene").empty());
}

// Covers trees that end at once, loop, start nowhere or name absent targets, and calls with
// entities that hold no dialogue. The entities stay in the world throughout, so each later case
// runs beside the leftovers of the earlier ones.
TEST_F(DialogueSystemTest, BrokenTreesAndUnknownTargetsEndQuietlyOrWithTheirLines)
{
    Testing::LogCapture log;
    TreeBuilder toEnd;
    toEnd.Root(1).Add(1, DialogueNodeType::Root, 2);
    toEnd.Add(2, DialogueNodeType::End);
    const Entity ended = Speaker(toEnd.tree, {{"v", "keep"}});
    system.StartDialogue(&world, ended);
    EXPECT_TRUE(Dialogue(ended).isTreeActive); // stays active with empty text until advanced
    EXPECT_TRUE(Dialogue(ended).currentText.empty());
    // The player has already reached its End node, so the key does not close the dialogue; the
    // direct Advance below does, and it also copies the variables back.
    Press(kSpace);
    EXPECT_TRUE(Dialogue(ended).isTreeActive);
    system.Advance(&world, ended);
    EXPECT_FALSE(Dialogue(ended).isTreeActive);
    EXPECT_EQ(Dialogue(ended).variables.at("v"), "keep"); // copied back from the player

    TreeBuilder cycle;
    // Both branches lead back to node 1, so it loops whatever the condition evaluates to.
    cycle.Root(1).Add(1, DialogueNodeType::Condition).trueNodeId = 1;
    cycle.tree.nodes[0].falseNodeId = 1;
    const Entity looping = Speaker(cycle.tree);
    system.StartDialogue(&world, looping);
    EXPECT_EQ(log.Count("exceeded max recursion depth (128)"), 1u);
    Frame(0.1f); // a frame never hangs

    TreeBuilder lost;
    // Root id 0 matches no node, so the text node is never shown.
    lost.Root(0).Text(5, "unreachable");
    const Entity missing = Speaker(lost.tree);
    system.StartDialogue(&world, missing);
    EXPECT_TRUE(Dialogue(missing).currentText.empty());

    // Neither a missing quest nor a missing cinematic stops the walk: both nodes pass on to the
    // text node 3.
    TreeBuilder actions;
    actions.Root(1).Add(1, DialogueNodeType::QuestAction, 2).questId = "no_such_quest";
    actions.Add(2, DialogueNodeType::PlayCinematic, 3).cinematicEntityName = "Nobody";
    actions.Text(3, "after");
    const Entity acting = Speaker(actions.tree);
    system.StartDialogue(&world, acting);
    EXPECT_EQ(log.Count("Dialogue: PlayCinematic entity 'Nobody' not found"), 1u);
    EXPECT_EQ(Dialogue(acting).currentText, "after");

    // Entity 0, entities without a component, choices past the count: nothing, or the defaults.
    const Entity bare = world.CreateEntity();
    for (const Entity e : {kNullEntity, bare}) {
        system.StartDialogue(&world, e);
        system.Advance(&world, e);
        system.Choose(&world, e, 0);
        system.SetVariable(&world, e, "a", "b");
        EXPECT_EQ(system.GetVariable(&world, e, "a"), "");
        EXPECT_FALSE(system.IsActive(&world, e));
    }
    // This conversation waits at a text node that offers no choices, so index 9 must leave it
    // where it is.
    system.Choose(&world, acting, 9);
    EXPECT_EQ(Dialogue(acting).currentText, "after");
    EXPECT_FALSE(system.IsActive(nullptr, acting));
    // A null world has to be tolerated here as in IsActive above; the test passes if the call
    // returns.
    system.Update(nullptr, 0.1f);
}

} // namespace
} // namespace Orvek::ECS
