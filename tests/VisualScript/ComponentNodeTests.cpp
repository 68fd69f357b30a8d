/*
 * Tests script nodes one at a time: a test prepares a component's fields, runs a node with a list
 * of input values and reads the fields back, or evaluates a node that yields a value and compares
 * the result. The fixture builds a fresh world and execution context for each test, and its Run
 * helper also requires the flow to continue. Many inputs are wrong on purpose (another kind, NaN,
 * an unknown id, a short list), because what a node falls back to is as much a part of its
 * behaviour as what it does with good input.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/DialogueComponents.h"
#include "ECS/Components/PersistenceComponents.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "ECS/Components/UIComponents.h"
#include "ECS/World.h"
#include "Gameplay/TweenSystem.h"
#include "GraphBuilder.h"
#include "Math/Quaternion.h"
#include "NodeValues.h"
#include "Support/NonFinite.h"

// The node families that act on one entity's components, run on a small World: the graph's own entity carries
// every component these nodes touch, a second entity ("other") carries them too, and a third has none.
namespace {

using namespace Orvek;
using ECS::Entity;
using Math::Vector3;
using Testing::EvaluateNode;
using Testing::NodeRun;
using Testing::RunNode;
using VisualScript::Value;

using Orvek::Testing::kNaN;

using Testing::Float;
using Testing::Id;
using Testing::Int;
using Testing::Text;

// Owns the world and the context that points into it. The context holds its own copy of the self
// id, so a test that replaces self must assign context.self again, or the nodes go on acting on
// the old entity.
class ComponentNodeTest : public ::testing::Test {
public: // the case tables reach into the fixture
    void SetUp() override
    {
        self = Populated();
        other = Populated();
        bare = world.CreateEntity();
        context.world = &world;
        context.self = self;
    }

    // Builds an entity with one of each component under test. Lists get two entries, so that a
    // test can tell the addressed entry from its neighbour.
    Entity Populated()
    {
        const Entity entity = world.CreateEntity();
        world.AddComponent(entity, ECS::TransformComponent{});
        ECS::AudioSourceComponent source;
        // Audio_Play does nothing for an empty path, so the source needs a clip.
        source.clipPath = "sounds/blip.wav";
        world.AddComponent(entity, source);
        world.AddComponent(entity, ECS::SaveDataComponent{});
        ECS::TweenComponent tweens;
        tweens.tweens.resize(2);
        world.AddComponent(entity, tweens);
        world.AddComponent(entity, ECS::StateMachineComponent{});
        ECS::DialogueComponent dialogue;
        dialogue.dialogueLines = {"Hello", "Bye"};
        world.AddComponent(entity, dialogue);
        world.AddComponent(entity, ECS::AIControllerComponent{});
        world.AddComponent(entity, ECS::BehaviorTreeComponent{});
        GUI::UICanvasComponent canvas;
        canvas.elements.resize(2);
        // The ids differ from the indices (id 1 is elements[0]), which shows that nodes look
        // elements up by id.
        canvas.elements[0].id = 1;
        canvas.elements[1].id = 2;
        world.AddComponent(entity, canvas);
        world.AddComponent(entity, ECS::HUDWidgetComponent{});
        world.AddComponent(entity, ECS::PostProcessVolumeComponent{});
        return entity;
    }

    // The entity must carry T, so bare is not to be passed here. The reference lets a test read
    // what a node wrote without fetching the component again.
    template <typename T>
    T& Of(Entity entity)
    {
        T* component = world.GetComponent<T>(entity);
        EXPECT_NE(component, nullptr);
        return *component;
    }

    // For nodes with an execution flow. Output 0 is required even when the node found nothing to
    // act on, since a graph must not stop at a missing component. Nodes that just yield a value go
    // through EvaluateNode.
    NodeRun Run(const std::string& typeId, const std::vector<Value>& inputs)
    {
        NodeRun run = RunNode(typeId, inputs, context);
        EXPECT_EQ(run.next, 0) << typeId << " continues on its execution output";
        return run;
    }

    ECS::World world;
    VisualScript::ExecutionContext context;
    Entity self = 0;
    Entity other = 0;
    // Has no components, for the cases where a node finds its entity but not the component.
    Entity bare = 0;
};

// Which entity a node acts on: most take 0 (or a value of another kind) as the graph's own entity; the UI canvas
// and volume nodes take the input as given, so 0 names nothing. Each row changes one field and reads it back.
struct TargetCase {
    const char* typeId;
    std::vector<Value> rest; ///< the inputs after the entity
    // True when 0, or a value of another kind, stands for the graph's own entity; false when such
    // an input names nothing.
    bool selfDefault;
    // Must be false for a freshly populated entity, because the test also uses it to show that an
    // entity was left alone.
    std::function<bool(ComponentNodeTest&, Entity)> changed;
};

// Each row runs first with an input that names no entity, where self changes only if selfDefault
// is set and other must stay untouched. It then runs with other named, which must change, and last
// with a bare entity and without a world, where the flow must still continue.
TEST_F(ComponentNodeTest, EntityInputsNameTheSelfEntityOrNothingAsEachFamilyRules)
{
    // The template keyword in the lambdas is needed because t is an auto parameter: without it the
    // < after Of would be parsed as less-than.
    const std::vector<TargetCase> cases = {
        {"Audio_Play",
         {},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::AudioSourceComponent>(e).playOnAwake; }},
        {"Audio_SetVolume",
         {Float(0.25f)},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::AudioSourceComponent>(e).volume == 0.25f; }},
        {"SaveData_Set",
         {Text("k"), Text("v")},
         true,
         [](auto& t, Entity e) { return !t.template Of<ECS::SaveDataComponent>(e).customData.empty(); }},
        {"StateMachine_SetState",
         {Text("Run")},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::StateMachineComponent>(e).currentState == "Run"; }},
        {"Tween_Scale",
         {Value(Vector3{2, 2, 2}), Float(1.0f)},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::TweenComponent>(e).tweens[0].isPlaying; }},
        {"Dialogue_Start",
         {},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::DialogueComponent>(e).isRevealing; }},
        {"AI_SetState",
         {Int(2)},
         true,
         [](auto& t, Entity e) {
             // State number 2 selects AI_CHASE.
             return t.template Of<ECS::AIControllerComponent>(e).state == ECS::AIState::AI_CHASE;
         }},
        {"BT_Disable",
         {},
         true,
         [](auto& t, Entity e) { return !t.template Of<ECS::BehaviorTreeComponent>(e).enabled; }},
        {"HUD_SetText",
         {Text("Score")},
         true,
         [](auto& t, Entity e) { return t.template Of<ECS::HUDWidgetComponent>(e).text == "Score"; }},
        {"UI_SetFocus",
         {Int(2)},
         false,
         [](auto& t, Entity e) { return t.template Of<GUI::UICanvasComponent>(e).focusedElementId == 2; }},
        {"UI_SetText",
         {Int(1), Text("Hi")},
         false,
         [](auto& t, Entity e) { return t.template Of<GUI::UICanvasComponent>(e).elements[0].text == "Hi"; }},
        {"PPVolume_SetPriority",
         {Int(-4)},
         false,
         [](auto& t, Entity e) { return t.template Of<ECS::PostProcessVolumeComponent>(e).priority == -4; }},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.typeId);
        for (const Value& named : {Id(0), Int(7)}) { // unlinked, and a linked value of another kind
            self = Populated();                      // fresh entities, so each run starts unchanged
            other = Populated();
            context.self = self;
            std::vector<Value> inputs{named};
            inputs.insert(inputs.end(), c.rest.begin(), c.rest.end());
            Run(c.typeId, inputs);
            // For UI_SetText, as an example, selfDefault is false: neither Id(0) nor Int(7) may
            // lead to self, so its text must not become "Hi".
            EXPECT_EQ(c.changed(*this, self), c.selfDefault);
            EXPECT_FALSE(c.changed(*this, other));
        }
        // The other entity of the last pass is still unchanged, as just checked, so a change seen
        // below comes from this run.
        std::vector<Value> inputs{Id(other)};
        inputs.insert(inputs.end(), c.rest.begin(), c.rest.end());
        Run(c.typeId, inputs);
        EXPECT_TRUE(c.changed(*this, other)) << "a named entity is the target";
        inputs[0] = Id(bare);
        Run(c.typeId, inputs); // no component: nothing, and the flow goes on
        // A context without a world must not stop the flow either. The pointer is put back for the
        // next row.
        context.world = nullptr;
        Run(c.typeId, inputs);
        context.world = &world;
    }
}

// Play and stop write playOnAwake, the request, and leave isPlaying alone. Audio_IsPlaying answers
// from the request too: after Audio_Stop it says false although isPlaying is still true.
TEST_F(ComponentNodeTest, AudioSourceNodesWriteTheRequestNotTheSound)
{
    auto& source = Of<ECS::AudioSourceComponent>(self);
    EXPECT_EQ(EvaluateNode("Audio_IsPlaying", {Id(0)}, context), Value(false));
    Run("Audio_Play", {Id(0)});
    EXPECT_EQ(EvaluateNode("Audio_IsPlaying", {Id(0)}, context), Value(true)) << "true before anything is audible";
    // Set by hand, as no audio system runs in this test to start the sound.
    source.isPlaying = true;
    Run("Audio_Stop", {Id(0)});
    EXPECT_FALSE(source.playOnAwake);
    EXPECT_TRUE(source.isPlaying) << "a started sound plays on";
    EXPECT_EQ(EvaluateNode("Audio_IsPlaying", {Id(0)}, context), Value(false));

    // The request is already off after the stop above, so it would turn on here if Audio_Play
    // ignored the empty path.
    source.clipPath.clear();
    Run("Audio_Play", {Id(0)});
    EXPECT_FALSE(source.playOnAwake) << "nothing to play";

    // Volumes are clamped to 0..1: 1.7 is stored as 1 and -0.2 as 0, and NaN becomes 0. Int 0 is
    // stored as 0, so an Int is read as a number here, while text falls back to 1.
    const std::vector<std::pair<Value, float>> volumes = {
        {Float(1.7f), 1.0f}, {Float(-0.2f), 0.0f}, {Int(0), 0.0f}, {Float(kNaN), 0.0f}, {Text("x"), 1.0f}};
    for (const auto& [input, stored] : volumes) {
        // No row expects 0.5, so a node that wrote nothing would fail each of them.
        source.volume = 0.5f;
        Run("Audio_SetVolume", {Id(0), input});
        EXPECT_EQ(source.volume, stored);
    }
}

// The list keeps its order: {a,1} becomes {a,1},{b,2} when b is new, then {a,3},{b,2} when a is
// replaced where it stands. An empty key is dropped.
TEST_F(ComponentNodeTest, SaveDataPairsAreReplacedInPlaceOrAppendedAndTagsMatchExactly)
{
    auto& data = Of<ECS::SaveDataComponent>(self);
    data.customData = {{"a", "1"}};
    data.tags = {"boss", ""};
    Run("SaveData_Set", {Id(0), Text("b"), Text("2")});
    Run("SaveData_Set", {Id(0), Text("a"), Text("3")});
    Run("SaveData_Set", {Id(0), Text(""), Text("ignored")});
    const std::vector<std::pair<std::string, std::string>> expected = {{"a", "3"}, {"b", "2"}};
    EXPECT_EQ(data.customData, expected);
    // The third input is the answer for an unknown key and for an entity without the component.
    EXPECT_EQ(EvaluateNode("SaveData_Get", {Id(0), Text("b"), Text("d")}, context), Text("2"));
    EXPECT_EQ(EvaluateNode("SaveData_Get", {Id(0), Text("zz"), Text("d")}, context), Text("d"));
    EXPECT_EQ(EvaluateNode("SaveData_Get", {Id(bare), Text("a"), Text("d")}, context), Text("d"));
    EXPECT_EQ(EvaluateNode("SaveData_HasTag", {Id(0), Text("boss")}, context), Value(true));
    // Tags are compared with case.
    EXPECT_EQ(EvaluateNode("SaveData_HasTag", {Id(0), Text("Boss")}, context), Value(false));
    EXPECT_EQ(EvaluateNode("SaveData_HasTag", {Id(0), Text("")}, context), Value(true)) << "an empty entry";
    EXPECT_EQ(EvaluateNode("SaveData_HasTag", {Id(bare), Text("boss")}, context), Value(false));
}

// The first entry is prepared as a finished run that went backwards, so the fields a restart must
// reset hold wrong values beforehand. The start has to come from the transform's position (3, 4,
// 5) and not from the old (9, 9, 9).
TEST_F(ComponentNodeTest, TweenNodesRestartTheFirstEntryFromTheCurrentValueForwards)
{
    auto& transform = Of<ECS::TransformComponent>(self);
    transform.position = {3, 4, 5};
    auto& tweens = Of<ECS::TweenComponent>(self).tweens;
    tweens[0].startValue = {9, 9, 9}; // where an earlier run began
    tweens[0].direction = -1;
    tweens[0].elapsed = 0.7f;
    tweens[0].isFinished = true;
    tweens[0].duration = 2.0f;
    Run("Tween_Position", {Id(0), Value(Vector3{1, 0, 0}), Int(5)});
    EXPECT_EQ(tweens[0].property, ECS::TweenProperty::Position);
    EXPECT_EQ(tweens[0].startValue, (Vector3{3, 4, 5})) << "no jump to a stale start";
    EXPECT_EQ(tweens[0].endValue, (Vector3{1, 0, 0}));
    EXPECT_EQ(tweens[0].duration, 2.0f) << "an Int duration keeps the old one";
    EXPECT_EQ(tweens[0].direction, 1);
    EXPECT_EQ(tweens[0].elapsed, 0.0f);
    EXPECT_TRUE(tweens[0].isPlaying);
    EXPECT_FALSE(tweens[0].isFinished);
    EXPECT_FALSE(tweens[1].isPlaying) << "only the first entry";

    // The end is still (1, 0, 0) from the position run, and text leaves it so; the Float duration
    // is taken all the same.
    Run("Tween_Rotation", {Id(0), Text("not a vector"), Float(0.5f)});
    EXPECT_EQ(tweens[0].property, ECS::TweenProperty::Rotation);
    EXPECT_EQ(tweens[0].endValue, (Vector3{1, 0, 0})) << "a target of another kind keeps the end";
    EXPECT_EQ(tweens[0].duration, 0.5f);

    // Neither text is a number, so the start falls back to 0 and the end to 1. The start comes
    // from the input here, in line with useCurrentAsStart being off afterwards.
    Run("Tween_Float", {Id(0), Text("x"), Text("y"), Float(4.0f)});
    EXPECT_EQ(tweens[0].property, ECS::TweenProperty::Float);
    EXPECT_EQ(tweens[0].startValue, (Vector3{0, 0, 0}));
    EXPECT_EQ(tweens[0].endValue, (Vector3{1, 0, 0})) << "a non-float end tweens towards 1";
    EXPECT_FALSE(tweens[0].useCurrentAsStart);
    // A float tween uses the x part of the vectors and sets y and z to 0.
    Run("Tween_Float", {Id(0), Float(2.0f), Float(6.0f), Float(4.0f)});
    EXPECT_EQ(tweens[0].startValue, (Vector3{2, 0, 0}));
    EXPECT_EQ(tweens[0].endValue, (Vector3{6, 0, 0}));

    // An empty list has no first entry to restart; the node must pass this by and let the flow
    // continue.
    Of<ECS::TweenComponent>(other).tweens.clear();
    Run("Tween_Scale", {Id(other), Value(Vector3{2, 2, 2}), Float(1.0f)}); // no entries: nothing
}

// "Tween_Float" restarts the value and the clock, not the direction: a ping-pong caught on its way back runs
// back from the new end, as the tween system reads its direction.
TEST_F(ComponentNodeTest, TweenFloatKeepsAPingPongsDirection)
{
    for (const int32_t direction : {1, -1}) {
        SCOPED_TRACE(direction);
        auto& tween = Of<ECS::TweenComponent>(self).tweens[0];
        // Both passes use the same entry, so the state left by the first is overwritten before the
        // second. Linear easing makes the expected value easy to work out.
        tween.mode = ECS::TweenMode::PingPong;
        tween.easing = ECS::EasingType::EASE_LINEAR;
        tween.direction = direction;
        tween.elapsed = 0.3f;
        tween.isFinished = true;
        Run("Tween_Float", {Id(0), Float(0.0f), Float(10.0f), Float(1.0f)});
        EXPECT_EQ(tween.direction, direction);
        EXPECT_EQ(tween.elapsed, 0.0f);
        EXPECT_TRUE(tween.isPlaying);
        EXPECT_FALSE(tween.isFinished);
        Gameplay::TweenSystem tweens;
        tweens.Update(world, 0.25f);
        // After 0.25 s of a 1 s run a quarter is done: forwards that is 0 + 0.25 x 10 = 2.5,
        // backwards 10 - 0.25 x 10 = 7.5.
        EXPECT_FLOAT_EQ(tween.currentValue.x, direction > 0 ? 2.5f : 7.5f);
    }
}

// Naming the current state again, or giving an empty name, changes nothing: the clock stays at 3
// and no previous state is recorded. A new name moves Idle to previousState and sets the clock to
// 0.
TEST_F(ComponentNodeTest, StateMachineNodesSwitchByNameAndKeepTheClockForTheSameState)
{
    auto& machine = Of<ECS::StateMachineComponent>(self);
    machine.currentState = "Idle";
    machine.timeInState = 3.0f;
    Run("StateMachine_SetState", {Id(0), Text("Idle")});
    EXPECT_EQ(machine.timeInState, 3.0f);
    EXPECT_EQ(machine.previousState, "");
    Run("StateMachine_SetState", {Id(0), Text("")});
    EXPECT_EQ(machine.currentState, "Idle");
    Run("StateMachine_SetState", {Id(0), Text("Walk")});
    EXPECT_EQ(machine.currentState, "Walk");
    EXPECT_EQ(machine.previousState, "Idle");
    EXPECT_EQ(machine.timeInState, 0.0f);
    EXPECT_EQ(EvaluateNode("StateMachine_GetState", {Id(0)}, context), Text("Walk"));
    // Without the component the answer is empty text.
    EXPECT_EQ(EvaluateNode("StateMachine_GetState", {Id(bare)}, context), Text(""));
}

TEST_F(ComponentNodeTest, DialogueAdvancesOnlyACompleteLineAndEndsPastTheLast)
{
    auto& dialogue = Of<ECS::DialogueComponent>(self);
    EXPECT_EQ(EvaluateNode("Dialogue_IsActive", {Id(0)}, context), Value(true)) << "lines, never started";
    EXPECT_EQ(EvaluateNode("Dialogue_IsActive", {Id(bare)}, context), Value(false));
    // Places the dialogue in the middle of its second line, so that Dialogue_Start has something
    // to rewind.
    dialogue.currentLineIndex = 1;
    dialogue.revealedChars = 3;
    Run("Dialogue_Start", {Id(0)});
    EXPECT_EQ(dialogue.currentLineIndex, 0u);
    EXPECT_EQ(dialogue.revealedChars, 0u);
    EXPECT_TRUE(dialogue.isRevealing);
    EXPECT_FALSE(dialogue.isRevealComplete);
    Run("Dialogue_Advance", {Id(0)});
    EXPECT_EQ(dialogue.currentLineIndex, 0u) << "still being typed out";
    // There are two lines, so the first pass moves to index 1 and the second to index 2, one past
    // the last. That index is what makes Dialogue_IsActive false below.
    for (uint32_t line = 1; line <= 2; ++line) {
        // Marks the line as fully typed out by hand, because no dialogue system runs here and
        // Dialogue_Advance refuses an incomplete line.
        dialogue.isRevealComplete = true;
        dialogue.isRevealing = false;
        dialogue.revealedChars = 4;
        Run("Dialogue_Advance", {Id(0)});
        EXPECT_EQ(dialogue.currentLineIndex, line);
        EXPECT_EQ(dialogue.revealedChars, 0u);
        EXPECT_TRUE(dialogue.isRevealing);
    }
    EXPECT_EQ(EvaluateNode("Dialogue_IsActive", {Id(0)}, context), Value(false));
}

TEST_F(ComponentNodeTest, AIStatesOutsideTheTableAreIdleAndTargetsAreTakenAsGiven)
{
    auto& ai = Of<ECS::AIControllerComponent>(self);
    // Int 5 is in the table and gives AI_DEAD. 7 and -1 lie outside it and a Float is of another
    // kind, so these three give AI_IDLE.
    const std::vector<std::pair<Value, ECS::AIState>> states = {{Int(5), ECS::AIState::AI_DEAD},
                                                                {Int(7), ECS::AIState::AI_IDLE},
                                                                {Int(-1), ECS::AIState::AI_IDLE},
                                                                {Float(3.0f), ECS::AIState::AI_IDLE}};
    for (const auto& [input, state] : states) {
        // No row expects AI_FLEE, so each one shows that the node wrote the state.
        ai.state = ECS::AIState::AI_FLEE;
        Run("AI_SetState", {Id(0), input});
        EXPECT_EQ(ai.state, state);
    }
    // The last row left AI_IDLE, which reads back as 0.
    EXPECT_EQ(EvaluateNode("AI_GetState", {Id(0)}, context), Int(0));
    Run("AI_SetTarget", {Id(0), Id(other)});
    EXPECT_EQ(ai.target, other);
    EXPECT_EQ(EvaluateNode("AI_GetTarget", {Id(0)}, context), Id(other));
    Run("AI_SetTarget", {Id(0), Int(9)});
    EXPECT_EQ(ai.target, 0u) << "a value of another kind clears";
    // Set again, so that the 0 that follows has a target to clear. Here 0 means no target, unlike
    // in the entity input before it, where it means self.
    Run("AI_SetTarget", {Id(0), Id(other)});
    Run("AI_SetTarget", {Id(0), Id(0)});
    EXPECT_EQ(ai.target, 0u) << "0 clears, never the self entity";
    EXPECT_EQ(EvaluateNode("AI_GetTarget", {Id(bare)}, context), Id(0));
    EXPECT_EQ(EvaluateNode("AI_GetState", {Id(bare)}, context), Int(0));
}

TEST_F(ComponentNodeTest, ABehaviourTreeResetClearsItsRunStateButKeepsItsSwitch)
{
    auto& tree = Of<ECS::BehaviorTreeComponent>(self);
    EXPECT_EQ(EvaluateNode("BT_GetEnabled", {Id(0)}, context), Value(true));
    EXPECT_EQ(EvaluateNode("BT_GetEnabled", {Id(bare)}, context), Value(false));
    // These fields get values other than their cleared ones, so one that BT_Reset missed would
    // fail its check below.
    tree.blackboard["hp"] = 3.0f;
    tree.blackboardInitialized = true;
    tree.nodeStatus[4] = 1;
    tree.nodeTimers[4] = 0.5f;
    tree.repeatCounters[4] = 2;
    tree.runningNodeId = 4;
    tree.tickTimer = 0.2f;
    Run("BT_Disable", {Id(0)});
    Run("BT_Enable", {Id(0)});
    EXPECT_EQ(tree.runningNodeId, 4u) << "a switch alone resets nothing";
    // Switched off first: a tree starts enabled, so a reset that turned it back on would otherwise
    // go unseen.
    Run("BT_Disable", {Id(0)});
    Run("BT_Reset", {Id(0)});
    EXPECT_FALSE(tree.enabled);
    EXPECT_TRUE(tree.blackboard.empty());
    EXPECT_FALSE(tree.blackboardInitialized);
    EXPECT_TRUE(tree.nodeStatus.empty());
    EXPECT_TRUE(tree.nodeTimers.empty());
    EXPECT_TRUE(tree.repeatCounters.empty());
    EXPECT_EQ(tree.runningNodeId, 0u);
    EXPECT_EQ(tree.tickTimer, 0.0f);
}

TEST_F(ComponentNodeTest, CanvasElementsChangeByIdAndFocusIsStoredAsGiven)
{
    auto& canvas = Of<GUI::UICanvasComponent>(self);
    // Progress is clamped to 0..1 and NaN becomes 0, as with the audio volume. An Int is not read
    // as a number here, though: Int 1 gives the fallback 0.5, not 1.
    const std::vector<std::pair<Value, float>> progress = {
        {Float(1.7f), 1.0f}, {Float(-0.2f), 0.0f}, {Int(1), 0.5f}, {Float(kNaN), 0.0f}, {Float(0.3f), 0.3f}};
    for (const auto& [input, stored] : progress) {
        // No row expects 0.9, so a node that wrote nothing would fail.
        canvas.elements[1].progressValue = 0.9f;
        Run("UI_SetProgress", {Id(self), Int(2), input});
        EXPECT_EQ(canvas.elements[1].progressValue, stored);
    }
    Run("UI_SetElementVisible", {Id(self), Int(2), Value(false)});
    EXPECT_FALSE(canvas.elements[1].visible);
    Run("UI_SetElementVisible", {Id(self), Int(2), Int(0)});
    EXPECT_TRUE(canvas.elements[1].visible) << "a value of another kind reads as the fallback, true";
    Run("UI_SetText", {Id(self), Int(9), Text("lost")}); // no such element
    Run("UI_SetText", {Id(self), Int(1)});               // a short list changes nothing
    // Neither the unknown id 9 nor the call without a text may have touched element 1.
    EXPECT_EQ(canvas.elements[0].text, "");

    Run("UI_SetFocus", {Id(self), Int(42)});
    EXPECT_EQ(EvaluateNode("UI_GetFocusedElement", {Id(self)}, context), Int(42)) << "not looked up";
    // 0 is stored like any other id and is also the value UI_ClearFocus leaves, so it stands for
    // no focus.
    Run("UI_SetFocus", {Id(self), Int(0)});
    EXPECT_EQ(canvas.focusedElementId, 0);
    Run("UI_SetFocus", {Id(self), Int(2)});
    Run("UI_ClearFocus", {Id(self)});
    EXPECT_EQ(canvas.focusedElementId, 0);
    EXPECT_EQ(EvaluateNode("UI_GetFocusedElement", {Id(bare)}, context), Int(0));
    // An empty input list gets the same answer as an entity without a canvas.
    EXPECT_EQ(EvaluateNode("UI_GetFocusedElement", {}, context), Int(0));
}

TEST_F(ComponentNodeTest, HudWidgetValuesAreStoredUnclampedAndVolumeFieldsAreBounded)
{
    auto& widget = Of<ECS::HUDWidgetComponent>(self);
    // A negative value and a maximum of 0 are kept as given, so code that divides by maxValue has
    // to expect 0.
    Run("HUD_SetValue", {Id(0), Float(-3.0f), Float(0.0f)});
    EXPECT_EQ(widget.currentValue, -3.0f);
    EXPECT_EQ(widget.maxValue, 0.0f);
    // Neither an Int nor text counts as a Float here, so both fields fall back to 1 and the 2 is
    // lost.
    Run("HUD_SetValue", {Id(0), Int(2), Text("x")});
    EXPECT_EQ(widget.currentValue, 1.0f);
    EXPECT_EQ(widget.maxValue, 1.0f);
    Run("HUD_SetVisible", {Id(0), Value(false)});
    EXPECT_FALSE(widget.visible);

    auto& volume = Of<ECS::PostProcessVolumeComponent>(self);
    struct VolumeCase {
        const char* typeId;
        Value input;
        // Tells whether the volume holds what the row expects after the node ran.
        std::function<bool(const ECS::PostProcessVolumeComponent&)> holds;
    };
    // A weight is clamped to 0..1 (1.5 gives 1, -0.5 gives 0), a negative blend radius becomes 0,
    // and NaN gives 0 for both. Text as a radius falls back to 1, and a Float as a priority to 0,
    // not to 2.
    const std::vector<VolumeCase> cases = {
        {"PPVolume_SetWeight", Float(1.5f), [](const auto& v) { return v.weight == 1.0f; }},
        {"PPVolume_SetWeight", Float(-0.5f), [](const auto& v) { return v.weight == 0.0f; }},
        {"PPVolume_SetWeight", Int(1), [](const auto& v) { return v.weight == 1.0f; }},
        {"PPVolume_SetWeight", Float(kNaN), [](const auto& v) { return v.weight == 0.0f; }},
        {"PPVolume_SetBlendRadius", Float(-3.0f), [](const auto& v) { return v.blendRadius == 0.0f; }},
        {"PPVolume_SetBlendRadius", Float(kNaN), [](const auto& v) { return v.blendRadius == 0.0f; }},
        {"PPVolume_SetBlendRadius", Text("x"), [](const auto& v) { return v.blendRadius == 1.0f; }},
        {"PPVolume_SetPriority", Float(2.0f), [](const auto& v) { return v.priority == 0; }},
        {"PPVolume_SetActive", Value(false), [](const auto& v) { return !v.isActive; }},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.typeId);
        // Starts each row from the defaults, so that no row sees what an earlier one wrote. The
        // weight 0.3 and the priority 6 are values no row expects, so a weight or priority node
        // that wrote nothing would fail.
        volume = ECS::PostProcessVolumeComponent{};
        volume.weight = 0.3f;
        volume.priority = 6;
        Run(c.typeId, {Id(self), c.input});
        EXPECT_TRUE(c.holds(volume));
    }
}

} // namespace
