/*
 * Registers nodes for quests, cinematics, destructibles, tweens and state machines. The tween and
 * state machine nodes animate nothing themselves: they edit fields of a component on the target
 * entity and leave it to other code to advance it over time. They add no components either, so an
 * entity without the matching one is left unchanged. All tween nodes write to the first entry of
 * the entity's TweenComponent, so starting one takes over the entry from whichever tween node used
 * it before.
 */
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/Components/TweenComponents.h"
#include "Gameplay/TweenSystem.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;
using ECS::TweenEntry;
using ECS::TweenProperty;
using Math::Vector3;

constexpr NodeLook kQuest{NodeCategory::Gameplay, {0.7f, 0.5f, 0.2f}};
constexpr NodeLook kCinematic{NodeCategory::Gameplay, {0.6f, 0.3f, 0.6f}};
constexpr NodeLook kDestructible{NodeCategory::Gameplay, {0.8f, 0.2f, 0.2f}};
constexpr NodeLook kTween{NodeCategory::Gameplay, {0.6f, 0.3f, 0.8f}};
constexpr NodeLook kStateMachine{NodeCategory::Gameplay, {0.4f, 0.6f, 0.3f}};

/// Quest, cinematic and destructible nodes are placeholders: they read nothing and reach no service, and the
/// flow ends at them.
void Placeholder(ExecutionContext& context, const Inputs&, Outputs&) { context.nextExecIndex = -1; }

/// The first tween of the entity the "Entity" input names, or null.
TweenEntry* FirstTween(const ExecutionContext& context, const Inputs& in)
{
    // Both a missing component and an empty list give null, so callers need a single test. The
    // pointer leads into the component's own list and is good only until that list changes; use it
    // within the call and do not store it.
    auto* tweens = ComponentOf<ECS::TweenComponent>(context, SelfOr(context, in, 0));
    return tweens != nullptr && !tweens->tweens.empty() ? &tweens->tweens.front() : nullptr;
}

/// Starts the entry again from the beginning, forwards. A restart keeps the entry's stored start otherwise,
/// which is wherever the previous run began; the entity would jump there first.
void Restart(const ExecutionContext& context, const Inputs& in, TweenEntry& tween)
{
    // The capture comes first and gets the entry as the caller has prepared it, so property and
    // useCurrentAsStart must be set before Restart is called.
    if (tween.useCurrentAsStart && context.world != nullptr) {
        Gameplay::CaptureTweenStart(*context.world, SelfOr(context, in, 0), tween);
    }
    // All the run state is reset together. Clearing only isPlaying's counterpart would not do: an
    // entry that had finished keeps its old elapsed time, and one that was on its way back keeps
    // its reversed direction.
    tween.elapsed = 0.0f;
    tween.isPlaying = true;
    tween.isFinished = false;
    tween.direction = 1;
}

/// Position, rotation (Euler radians) and scale: a new end and, when given as a Float, a new duration.
ExecuteFunction TransformTween(TweenProperty property)
{
    // The property is captured by copy, since the node runs long after the registering call has
    // returned. The body sets no nextExecIndex; that is left to the ThenContinue wrapper, which is
    // why a plain return is enough below.
    return ThenContinue([property](ExecutionContext& context, const Inputs& in, Outputs&) {
        TweenEntry* tween = FirstTween(context, in);
        if (tween == nullptr) {
            return;
        }
        // Set before the restart so that the entry passed to the capture already names the new
        // property; otherwise a tween switched from position to scale would be captured as a
        // position.
        tween->property = property;
        // Without a Vector3 on the pin the entry keeps its stored end, and the tween still starts
        // again towards it.
        if (const Vector3* target = InputAs<Vector3>(in, 1)) {
            tween->endValue = *target;
        }
        // An entry stored with a duration of 2 goes to 0.5 when the pin carries the Float 0.5, and
        // stays at 2 when it carries a value of another kind.
        if (const float* duration = InputAs<float>(in, 2)) {
            tween->duration = *duration;
        }
        // Forced on because Tween_Float may have used this entry and turned it off; the old start
        // would then be kept as the beginning of this tween.
        tween->useCurrentAsStart = true;
        Restart(context, in, *tween);
    });
}

// The pin order is tied to the indexes in TransformTween: leaving out the exec pin, the entity is
// input 0, the target 1 and the duration 2. Only the label of the target pin and the property
// differ between the three nodes.
void RegisterTransformTween(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                            const char* targetPin, std::vector<std::string> keywords, TweenProperty property)
{
    NodeBuilder(typeId, title, description)
        .Look(kTween)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeVector3Pin(targetPin, In, Vector3{}),
                 MakeFloatPin("Duration", In, 0.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords(std::move(keywords))
        .Execute(registry, TransformTween(property));
}

} // namespace

void RegisterGameplaySystemNodes(NodeRegistry& registry)
{
    NodeBuilder("Quest_Start", "Start Quest", "Start a quest by ID")
        .Look(kQuest)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Quest ID", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"quest", "start", "objective", "mission"})
        .Execute(registry, Placeholder);
    NodeBuilder("Quest_CompleteObjective", "Complete Objective",
                "Complete a quest objective by quest ID and objective index")
        .Look(kQuest)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Quest ID", In, ""), MakeIntPin("Objective", In, 0)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"quest", "complete", "objective"})
        .Execute(registry, Placeholder);
    // A pure node has no flow to end, so it answers with a constant instead: a Branch linked to it
    // takes its "False" path.
    NodeBuilder("Quest_IsActive", "Is Quest Active", "Check if a quest is currently active")
        .Look(kQuest)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeStringPin("Quest ID", In, "")})
        .Outputs({MakeBoolPin("Active", Out, false)})
        .Keywords({"quest", "active", "check"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs&) { return Value(false); });
    NodeBuilder("Cinematic_Play", "Play Cinematic", "Start playing a cinematic camera on the given entity")
        .Look(kCinematic)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"cinematic", "cutscene", "camera", "play"})
        .Execute(registry, Placeholder);
    NodeBuilder("Cinematic_Stop", "Stop Cinematic", "Stop a playing cinematic camera")
        .Look(kCinematic)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"cinematic", "cutscene", "stop"})
        .Execute(registry, Placeholder);
    NodeBuilder("Destructible_Damage", "Apply Damage",
                "Apply damage to a destructible entity (triggers destruction if health depleted)")
        .Look(kDestructible)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Damage", In, 10.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"destructible", "damage", "destroy", "break"})
        .Execute(registry, Placeholder);

    RegisterTransformTween(registry, "Tween_Position", "Tween Position",
                           "Start a position tween on an entity's TweenComponent", "Target",
                           {"tween", "position", "move", "animate", "lerp"}, TweenProperty::Position);
    // The target goes into the entry without conversion, so a quarter turn is entered as about
    // 1.5708 and not as 90.
    RegisterTransformTween(registry, "Tween_Rotation", "Tween Rotation",
                           "Start a rotation tween on an entity's TweenComponent", "Target Rotation",
                           {"tween", "rotation", "rotate", "animate", "spin"}, TweenProperty::Rotation);
    RegisterTransformTween(registry, "Tween_Scale", "Tween Scale", "Start a scale tween on an entity's TweenComponent",
                           "Target Scale", {"tween", "scale", "resize", "animate"}, TweenProperty::Scale);
    NodeBuilder("Tween_Float", "Tween Float",
                "Start a generic float tween on an entity's TweenComponent (value in currentValue.x)")
        .Look(kTween)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeFloatPin("Start", In, 0.0f),
                 MakeFloatPin("End", In, 0.0f), MakeFloatPin("Duration", In, 0.0f)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"tween", "float", "interpolate", "lerp", "animate"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Takes the same entry as the transform tweens, so running this node during a
                     // position tween on the same entity ends that movement where it stands.
                     TweenEntry* tween = FirstTween(context, in);
                     if (tween == nullptr) {
                         return;
                     }
                     tween->property = TweenProperty::Float;
                     // The number travels in x with y and z at zero, so a tween from 2 to 5 is
                     // stored as (2, 0, 0) to (5, 0, 0).
                     tween->startValue = Vector3{InputOr(in, 1, 0.0f), 0.0f, 0.0f};
                     // A linked value of another kind ends at 1, not at the pin's 0.
                     tween->endValue = Vector3{InputOr(in, 2, 1.0f), 0.0f, 0.0f};
                     // Turned off so that the start written above remains the beginning of the run
                     // and is not replaced by a value taken from the entity.
                     tween->useCurrentAsStart = false;
                     if (const float* duration = InputAs<float>(in, 3)) {
                         tween->duration = *duration;
                     }
                     // The start is the node's own, so nothing is captured; a ping-pong keeps its direction.
                     tween->elapsed = 0.0f;
                     tween->isPlaying = true;
                     tween->isFinished = false;
                 }));

    NodeBuilder("StateMachine_SetState", "Set State Machine State", "Transition a state machine to a new state by name")
        .Look(kStateMachine)
        .Inputs({MakeExecInputPin(""), MakeEntityPin("Entity", In), MakeStringPin("State", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"state", "machine", "set", "transition", "fsm"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 1, "");
                     auto* machine = ComponentOf<ECS::StateMachineComponent>(context, SelfOr(context, in, 0));
                     // Setting the state the machine is already in changes nothing: timeInState
                     // runs on and previousState survives, so a graph may call this node each
                     // frame. An empty name is ignored too, so this node cannot clear the state.
                     if (machine == nullptr || name.empty() || name == machine->currentState) {
                         return;
                     }
                     // The old name has to be saved before it is overwritten. From "Idle" to
                     // "Run", previousState becomes "Idle" and currentState "Run"; in the reverse
                     // order both would read "Run". The name is taken as given, without a check
                     // here that such a state is defined.
                     machine->previousState = machine->currentState;
                     machine->currentState = name;
                     machine->timeInState = 0.0f;
                 }));
    NodeBuilder("StateMachine_GetState", "Get State Machine State", "Get the current state name of a state machine")
        .Look(kStateMachine)
        .Flags(FlagBits(NodeFlag::Pure))
        .Inputs({MakeEntityPin("Entity", In)})
        .Outputs({MakeStringPin("State", Out, "")})
        .Keywords({"state", "machine", "get", "current", "fsm"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // An empty string stands for an entity without a StateMachineComponent, and also for a
            // machine whose current state has not been set yet.
            const auto* machine = ComponentOf<ECS::StateMachineComponent>(context, SelfOr(context, in, 0));
            return Value(machine != nullptr ? machine->currentState : std::string());
        });
}

} // namespace Orvek::VisualScript
