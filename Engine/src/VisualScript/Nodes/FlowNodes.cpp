/*
 * Registers the nodes that start, steer and end a run of a visual script graph: events, branches,
 * loops, variable access and function calls. A body directs the run through nextExecIndex, where 0
 * or 1 names the exec output to follow and -1 ends the flow at the node. Bodies hold no state
 * between calls and work from the context and their inputs alone. For Sequence, Delay, the
 * variable nodes and Function_Call the executor does the real work, so a change to one of these
 * bodies has little or no effect without a matching change there.
 */
#include "VisualScript/NodeBuilder.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::VisualScript {

namespace {

constexpr NodeLook kEvent{NodeCategory::Event, {0.2f, 0.6f, 0.3f}};
constexpr NodeLook kFlow{NodeCategory::Flow, {0.6f, 0.4f, 0.2f}};
constexpr NodeLook kVariable{NodeCategory::Variable, {0.4f, 0.5f, 0.4f}};
constexpr NodeLook kFunctionEntry{NodeCategory::Flow, {0.2f, 0.7f, 0.4f}};
constexpr NodeLook kFunctionReturn{NodeCategory::Flow, {0.7f, 0.3f, 0.3f}};
constexpr NodeLook kFunctionCall{NodeCategory::Flow, {0.4f, 0.5f, 0.7f}};

// Shared by the nodes at which a run begins. None of those registered here declares an exec input,
// so no link can lead the flow into one.
const int kEventFlags = FlagBits(NodeFlag::Event);

// Follows the first exec output and leaves the value outputs untouched. It serves nodes that have
// nothing to compute, and nodes whose work the executor does around the call.
void Continue(ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) { context.nextExecIndex = 0; }

// Ends the flow at this node: -1 names no exec output. Function_Return uses it because it has no
// output to follow, Flow_Delay because the flow must not run on before the wait is over.
void Stop(ExecutionContext& context, const std::vector<Value>&, std::vector<Value>&) { context.nextExecIndex = -1; }

/// The collision and trigger events: the other party on "Other Entity".
void ContactEvent(ExecutionContext& context, const std::vector<Value>&, std::vector<Value>& outputs)
{
    // The id is stored by alternative number, the same one that EntityValue uses, so TargetEntity
    // finds a uint64 when this pin is linked to an "Entity" input. The exec pin takes no slot:
    // "Other Entity" is the second pin but value 0.
    outputs = {Value(std::in_place_index<7>, context.other)};
    context.nextExecIndex = 0;
}

// Five events share this declaration and the ContactEvent body, and differ only in type id and
// texts. The body cannot tell an enter from an exit; whoever runs the node must pick the right
// type id and set context.other beforehand.
void RegisterContactEvent(NodeRegistry& registry, const char* typeId, const char* title, const char* description,
                          std::vector<std::string> keywords)
{
    NodeBuilder(typeId, title, description)
        .Look(kEvent)
        .Flags(kEventFlags)
        .Outputs({MakeExecOutputPin(""), MakeEntityPin("Other Entity", Out)})
        .Keywords(std::move(keywords))
        .Execute(registry, ContactEvent);
}

} // namespace

void RegisterFlowNodes(NodeRegistry& registry)
{
    // Has no value outputs, so the body only passes the flow on; running it once per play session
    // is up to the caller, as nothing here remembers an earlier call.
    NodeBuilder("Event_OnStart", "On Start", "Called once when play mode begins")
        .Look(kEvent)
        .Flags(kEventFlags)
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"start", "begin", "init", "awake"})
        .Execute(registry, Continue);

    NodeBuilder("Event_OnUpdate", "On Update", "Called every frame. Outputs Delta Time.")
        .Look(kEvent)
        .Flags(kEventFlags)
        .Outputs({MakeExecOutputPin(""), MakeFloatPin("Delta Time", Out, 0.0f)})
        .Keywords({"update", "tick", "frame", "loop"})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>& outputs) {
            // The time is copied out of the context when the event runs, so nodes further along
            // the flow read the step of this frame. It is value 0, because the exec pin before it
            // is not counted.
            outputs = {Value(std::in_place_index<2>, context.deltaTime)};
            context.nextExecIndex = 0;
        });

    NodeBuilder("Flow_Branch", "Branch", "If/Else flow control. Executes True or False path based on Condition.")
        .Look(kFlow)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Condition", In, false)})
        .Outputs({MakeExecOutputPin("True"), MakeExecOutputPin("False")})
        .Keywords({"if", "else", "condition", "branch"})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
            // Index 0 is "True" and 1 is "False", in the order in which the outputs are declared
            // above; swapping the pins without swapping the numbers would invert the branch.
            // Without a usable bool the fallback is false, so the flow takes "False".
            context.nextExecIndex = InputOr(inputs, 0, false) ? 0 : 1;
        });

    // The executor runs every branch itself; the index is ignored.
    NodeBuilder("Flow_Sequence", "Sequence", "Executes multiple paths in order (Then 0, Then 1, etc.)")
        .Look(kFlow)
        .Inputs({MakeExecInputPin("")})
        .Outputs({MakeExecOutputPin("Then 0"), MakeExecOutputPin("Then 1"), MakeExecOutputPin("Then 2")})
        .Keywords({"sequence", "order", "series", "chain"})
        .Execute(registry, Continue);

    // The executor stores a wait in place of calling the body.
    NodeBuilder("Flow_Delay", "Delay",
                "Wait for a specified duration before continuing. Execution pauses at this node.")
        .Look(kFlow)
        .Flags(FlagBits(NodeFlag::Latent))
        .Inputs({MakeExecInputPin(""), MakeFloatPin("Duration", In, 1.0f)})
        .Outputs({MakeExecOutputPin("Completed")})
        .Keywords({"delay", "wait", "pause", "sleep", "time", "timer"})
        .Execute(registry, Stop);

    // The executor reads the variable itself; the body is never called.
    NodeBuilder("Var_Get", "Get Variable", "Read a variable's value. Variable name is set in node properties.")
        .Look(kVariable)
        .Flags(FlagBits(NodeFlag::Pure))
        .Outputs({MakeAnyPin("Value", Out)})
        .Keywords({"variable", "get", "read", "load"})
        .Evaluate(registry, [](const ExecutionContext&, const std::vector<Value>&) { return Value(false); });

    // The executor assigns the value after the body.
    NodeBuilder("Var_Set", "Set Variable", "Write a value to a variable. Variable name is set in node properties.")
        .Look(kVariable)
        .Inputs({MakeExecInputPin(""), MakeAnyPin("Value", In)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"variable", "set", "write", "store", "assign"})
        .Execute(registry, Continue);

    // Gives the id that TargetEntity falls back to, so linking this node to an "Entity" input has
    // the same effect there as leaving the pin empty. It matters for Entity_IsValid, which has no
    // such fallback.
    NodeBuilder("Var_GetSelf", "Get Self", "Returns the entity this script is attached to")
        .Look(kVariable)
        .Flags(NodeFlag::Pure | NodeFlag::Operator)
        .Outputs({MakeEntityPin("Self", Out)})
        .Keywords({"self", "this", "entity", "owner"})
        .Evaluate(registry, [](const ExecutionContext& context, const std::vector<Value>&) {
            // Naming the alternative fixes the kind of the value; a plain Value(context.self)
            // would leave the choice to the variant's converting constructor.
            return Value(std::in_place_index<7>, context.self);
        });

    // Keeps no state: every pass leaves once through the body; "Index" and "Completed" are never used.
    NodeBuilder("Flow_ForLoop", "For Loop", "Execute body from First to Last index. Note: uses runtime state.")
        .Look(kFlow)
        .Inputs({MakeExecInputPin(""), MakeIntPin("First", In, 0), MakeIntPin("Last", In, 5)})
        .Outputs({MakeExecOutputPin("Loop Body"), MakeIntPin("Index", Out, 0), MakeExecOutputPin("Completed")})
        .Keywords({"for", "loop", "iterate", "repeat", "count"})
        .Execute(registry, Continue);

    // Loops only through a link back to its input, each pass counted against the run's node budget.
    NodeBuilder("Flow_WhileLoop", "While Loop", "Execute body while condition is true (max 1000 iterations)")
        .Look(kFlow)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Condition", In, false)})
        .Outputs({MakeExecOutputPin("Loop Body"), MakeExecOutputPin("Completed")})
        .Keywords({"while", "loop", "repeat", "condition"})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
            // One test for each arrival at the node: true leaves through "Loop Body", false
            // through "Completed". With a link back from the end of the body, a condition that is
            // true twice and then false gives two passes through the body and then one exit
            // through "Completed".
            context.nextExecIndex = InputOr(inputs, 0, false) ? 0 : 1;
        });

    // Keeps no state: every pass goes through; "Reset" is never used.
    NodeBuilder("Flow_DoOnce", "Do Once", "Executes once until Reset is triggered")
        .Look(kFlow)
        .Inputs({MakeExecInputPin(""), MakeExecInputPin("Reset")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"once", "single", "first", "reset"})
        .Execute(registry, Continue);

    NodeBuilder("Flow_Gate", "Gate", "Only passes flow when Open is true")
        .Look(kFlow)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Open", In, true)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"gate", "open", "close", "filter"})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>&) {
            // A closed gate returns -1 and the flow ends here, with no second exit for that case.
            // The fallback is true, like the pin's default, so a gate without a usable bool lets
            // the flow through; Branch and While Loop fall back to false.
            context.nextExecIndex = InputOr(inputs, 0, true) ? 0 : -1;
        });

    // Keeps no state: every pass leaves through "A".
    NodeBuilder("Flow_FlipFlop", "Flip Flop", "Alternates between A and B outputs")
        .Look(kFlow)
        .Inputs({MakeExecInputPin("")})
        .Outputs({MakeExecOutputPin("A"), MakeExecOutputPin("B"), MakeBoolPin("Is A", Out, false)})
        .Keywords({"flip", "flop", "toggle", "alternate"})
        .Execute(registry, [](ExecutionContext& context, const std::vector<Value>&, std::vector<Value>& outputs) {
            // "Is A" is the third pin but the only value output, so it is value 0. It is fixed at
            // true to agree with the exit chosen on the next line; the two have to change
            // together.
            outputs = {Value(true)};
            context.nextExecIndex = 0;
        });

    // The four one-shot contact events, for entering and leaving a collision or a trigger volume.
    RegisterContactEvent(registry, "Event_OnCollisionEnter", "On Collision Enter",
                         "Called when entity starts colliding with another", {"collision", "enter", "hit", "contact"});
    RegisterContactEvent(registry, "Event_OnCollisionExit", "On Collision Exit",
                         "Called when entity stops colliding with another", {"collision", "exit", "leave", "separate"});
    RegisterContactEvent(registry, "Event_OnTriggerEnter", "On Trigger Enter",
                         "Called when entity enters a trigger volume", {"trigger", "enter", "volume", "zone"});
    RegisterContactEvent(registry, "Event_OnTriggerExit", "On Trigger Exit",
                         "Called when entity exits a trigger volume", {"trigger", "exit", "leave", "volume"});

    // Listed under Flow but flagged as an event, since it also has no exec input and a run of the
    // subgraph has to begin at it.
    NodeBuilder("Function_Entry", "Function Entry", "Entry point for a function subgraph. Outputs flow and parameters.")
        .Look(kFunctionEntry)
        .Flags(kEventFlags)
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"function", "entry", "subgraph", "start"})
        .Execute(registry, Continue);

    // Declares no outputs at all, neither flow nor values, so the subgraph hands nothing back
    // through this node.
    NodeBuilder("Function_Return", "Function Return", "Returns from a function subgraph")
        .Look(kFunctionReturn)
        .Inputs({MakeExecInputPin("")})
        .Keywords({"function", "return", "end"})
        .Execute(registry, Stop);

    // The executor calls the subgraph named by the "functionName" property, not by the input.
    NodeBuilder("Function_Call", "Call Function", "Call a user-defined function by name")
        .Look(kFunctionCall)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Function", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"function", "call", "invoke", "subgraph"})
        .Execute(registry, Continue);

    // Uses the same body as the Enter and Exit events, so "Other Entity" is filled in the same
    // way; firing in each frame of the contact is a matter for the caller.
    RegisterContactEvent(registry, "Event_OnCollision", "On Collision",
                         "Fires each frame while entity is colliding with another (use Enter/Exit for one-shot)",
                         {"collision", "overlap", "touching", "contact"});

    NodeBuilder("Event_Custom", "Custom Event",
                "Fires when a named custom event is dispatched via script or visual script")
        .Look(kEvent)
        .Flags(kEventFlags)
        .Inputs({MakeStringPin("Event Name", In, "")})
        .Outputs({MakeExecOutputPin(""), MakeStringPin("Event Name", Out, "")})
        .Keywords({"custom", "event", "dispatch", "signal", "trigger"})
        .Execute(registry,
                 [](ExecutionContext& context, const std::vector<Value>& inputs, std::vector<Value>& outputs) {
                     // The name on the input is copied to the output, so an event set to
                     // "DoorOpened" also hands "DoorOpened" to the nodes after it. No comparison
                     // with the dispatched name happens here: it has to be made before this body
                     // runs. Without a usable string the output is empty.
                     outputs = {Value(std::in_place_index<3>, InputOr<std::string>(inputs, 0, ""))};
                     context.nextExecIndex = 0;
                 });
}

} // namespace Orvek::VisualScript
