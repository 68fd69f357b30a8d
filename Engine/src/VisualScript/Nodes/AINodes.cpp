/*
 * Registers the graph nodes for dialogue, AI controllers, behaviour trees and the navigation mesh.
 * Apart from the mesh query, the bodies find a component through their first data input and then
 * read or write its fields directly; a missing component means no change, or a fallback answer.
 * They start no work themselves: they leave state behind for the systems that process these
 * components. The dialogue nodes depend on one another through the line index and the reveal
 * flags.
 */
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/DialogueComponents.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::AIControllerComponent;
using ECS::BehaviorTreeComponent;
using ECS::DialogueComponent;

constexpr NodeLook kDialogue{NodeCategory::Gameplay, {0.3f, 0.6f, 0.9f}};
constexpr NodeLook kAI{NodeCategory::Gameplay, {0.6f, 0.3f, 0.5f}};
constexpr NodeLook kTree{NodeCategory::Gameplay, {0.5f, 0.3f, 0.6f}};
constexpr NodeLook kNavmesh{NodeCategory::Gameplay, {0.3f, 0.6f, 0.5f}};
// Upper bound for the number AI_SetState accepts. AI_DEAD has to stay the last enumerator, or
// states placed after it would be turned into idle.
constexpr int32_t kLastAIState = static_cast<int32_t>(ECS::AIState::AI_DEAD);

template <typename T>
T* Target(const ExecutionContext& context, const Inputs& in)
{
    // Index 0 is the "Entity" pin even on nodes that list an execution pin first, because the
    // input values cover data pins only. The result can be null, so callers test it before use.
    return ComponentOf<T>(context, SelfOr(context, in, 0));
}

/// Reveals the current line from its first character; the dialogue system types it out.
void RevealFromStart(DialogueComponent& dialogue)
{
    dialogue.revealedChars = 0;
    dialogue.isRevealing = true;
    // Dialogue_Advance tests this flag, so clearing it blocks the next advance until the line has
    // been revealed.
    dialogue.isRevealComplete = false;
}

/// The behaviour-tree switches: one field, nothing else reset, so a tree enabled again resumes where it was.
ExecuteFunction SetTreeEnabled(bool enabled)
{
    // The flag is captured by value, because the returned function is stored in the definition and
    // runs long after this call has returned.
    return ThenContinue([enabled](ExecutionContext& context, const Inputs& in, Outputs&) {
        if (auto* tree = Target<BehaviorTreeComponent>(context, in)) {
            tree->enabled = enabled;
        }
    });
}

} // namespace

// Each chain has to end in Execute or Evaluate: that call alone receives the registry, so a chain
// without it would register nothing.
void RegisterAINodes(NodeRegistry& registry)
{
    NodeBuilder("Dialogue_Start", "Start Dialogue", "Begin dialogue playback on an entity with DialogueComponent")
        .Look(kDialogue)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"dialogue", "talk", "conversation", "start", "npc"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (auto* dialogue = Target<DialogueComponent>(context, in)) {
                         // Starting does not look at the current progress, so running the node in
                         // the middle of a dialogue takes it back to the first line.
                         dialogue->currentLineIndex = 0;
                         RevealFromStart(*dialogue);
                     }
                 }));
    // While a line is still being typed out nothing changes; past the last line the linear dialogue is over.
    NodeBuilder("Dialogue_Advance", "Advance Dialogue", "Advance to next line or finish typing in active dialogue")
        .Look(kDialogue)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"dialogue", "advance", "next", "continue"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     auto* dialogue = Target<DialogueComponent>(context, in);
                     // Dialogue_Start leaves isRevealComplete false, so an advance run straight
                     // after it does nothing.
                     if (dialogue != nullptr && dialogue->isRevealComplete) {
                         // The index may move one past the last line, and that is how a dialogue
                         // ends: with three lines it goes 0, 1, 2, 3, and at 3 Dialogue_IsActive
                         // answers false.
                         ++dialogue->currentLineIndex;
                         RevealFromStart(*dialogue);
                     }
                 }));
    NodeBuilder("Dialogue_IsActive", "Is Dialogue Active", "Check if an entity has active dialogue in progress")
        .Look(kDialogue)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeBoolPin("Active", Out, false)})
        .Keywords({"dialogue", "active", "talking", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const auto* dialogue = Target<DialogueComponent>(context, in);
            // A component without lines is inactive even at index 0, since 0 < 0 is false. The
            // null test must come first because the right side dereferences the pointer.
            return Value(dialogue != nullptr && dialogue->currentLineIndex < dialogue->dialogueLines.size());
        });

    // The target is taken as given: 0 clears it, and it never means the graph's own entity.
    NodeBuilder("AI_SetTarget", "AI Set Target", "Set the target entity for an AI controller")
        .Look(kAI)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeEntityPin("Target", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ai", "target", "enemy", "chase", "controller"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (auto* ai = Target<AIControllerComponent>(context, in)) {
                         // Only the target changes. The controller's state stays as it was, so a
                         // graph that wants another behaviour also has to run AI_SetState.
                         ai->target = EntityInput(in, 1);
                     }
                 }));
    NodeBuilder("AI_GetTarget", "AI Get Target", "Get the current target entity of an AI controller")
        .Look(kAI)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeEntityPin("Target", Out)})
        .Keywords({"ai", "target", "enemy", "get", "controller"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const auto* ai = Target<AIControllerComponent>(context, in);
            // The answer alone does not tell a missing controller from one whose target is the
            // null entity.
            return EntityResult(ai != nullptr ? ai->target : ECS::kNullEntity);
        });
    NodeBuilder("AI_SetState", "AI Set State",
                "Set the AI controller state (Idle=0, Patrol=1, Chase=2, Attack=3, Flee=4, Dead=5)")
        .Look(kAI)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeIntPin("State", In, 0)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"ai", "state", "idle", "patrol", "chase", "attack", "flee"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     if (auto* ai = Target<AIControllerComponent>(context, in)) {
                         // Index 1 is the "State" pin, after "Entity" at 0. A value that is not an
                         // Int becomes 0.
                         const int32_t state = InputOr<int32_t>(in, 1, 0);
                         // The range is tested before the cast so that no number outside the enum
                         // is stored. With the numbering in the node's description, 5 gives
                         // AI_DEAD, while 6 and -1 both give AI_IDLE.
                         ai->state = state >= 0 && state <= kLastAIState ? static_cast<ECS::AIState>(state)
                                                                         : ECS::AIState::AI_IDLE;
                     }
                 }));
    NodeBuilder("AI_GetState", "AI Get State", "Get the current AI controller state as integer")
        .Look(kAI)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeIntPin("State", Out, 0)})
        .Keywords({"ai", "state", "get", "controller"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const auto* ai = Target<AIControllerComponent>(context, in);
            // Without a controller the answer is 0, the number the AI_SetState description gives
            // for idle.
            return Value(ai != nullptr ? static_cast<int32_t>(ai->state) : int32_t{0});
        });

    NodeBuilder("BT_Enable", "BT Enable", "Enable a behavior tree component on an entity")
        .Look(kTree)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"behavior", "tree", "enable", "activate", "bt"})
        .Execute(registry, SetTreeEnabled(true));
    NodeBuilder("BT_Disable", "BT Disable", "Disable a behavior tree component on an entity")
        .Look(kTree)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"behavior", "tree", "disable", "deactivate", "bt"})
        .Execute(registry, SetTreeEnabled(false));
    // The next tick refills the blackboard from the tree's defaults, so the tree starts over as declared.
    NodeBuilder("BT_Reset", "BT Reset", "Reset a behavior tree to its initial state")
        .Look(kTree)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"behavior", "tree", "reset", "restart", "bt"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // The enabled flag is left out of the reset, so a disabled tree stays
                     // disabled and needs BT_Enable before it runs again.
                     if (auto* tree = Target<BehaviorTreeComponent>(context, in)) {
                         tree->blackboard.clear();
                         tree->nodeStatus.clear();
                         tree->runningNodeId = 0;
                         tree->tickTimer = 0.0f;
                         // Has to be cleared together with the blackboard: the flag left true
                         // would claim that the emptied blackboard already holds its defaults.
                         tree->blackboardInitialized = false;
                         // Timers and repeat counters are progress kept outside nodeStatus. Left
                         // in place, they would carry over into the restarted tree.
                         tree->nodeTimers.clear();
                         tree->repeatCounters.clear();
                     }
                 }));
    NodeBuilder("BT_GetEnabled", "BT Is Enabled", "Check if a behavior tree is currently enabled")
        .Look(kTree)
        .Flags(kPure)
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeBoolPin("Enabled", Out, false)})
        .Keywords({"behavior", "tree", "enabled", "active", "bt", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            const auto* tree = Target<BehaviorTreeComponent>(context, in);
            // False stands for a disabled tree and for an entity without a tree alike.
            return Value(tree != nullptr && tree->enabled);
        });

    // No navigation mesh is handed to graphs; the node answers false for every point.
    NodeBuilder("Navmesh_IsPointOnNavmesh", "Is Point On Navmesh",
                "Check if a world position is on the navigation mesh")
        .Look(kNavmesh)
        .Flags(kPure)
        .Inputs({MakeVector3Pin("Position", In, Math::Vector3{})})
        .Outputs({MakeBoolPin("On Navmesh", Out, false)})
        .Keywords({"navmesh", "navigation", "point", "walkable", "pathfinding"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs&) { return Value(false); });
}

} // namespace Orvek::VisualScript
