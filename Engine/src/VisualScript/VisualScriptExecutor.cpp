/*
 * Runs the execution side of a component's node graph. An event id is mapped to a start node, and
 * ExecuteFlow then walks from node to node: it gathers inputs, runs the body, stores the outputs
 * and follows the exit the body chose. Sequences and function calls re-enter that walk, sharing
 * the node budget and the ended flag through m_Run and the nesting count through m_Depth. Wait
 * nodes leave an entry on the component and end their flow. Since a body can replace the graph or
 * move the component, pointers and slots are renewed after each body before they are used again.
 */
#include "VisualScript/VisualScriptExecutor.h"

#include <exception>
#include <memory>
#include <span>
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/VisualScriptExecutorParts.h"
#include "VisualScript/VisualScriptWaits.h"

namespace Orvek::VisualScript {

using ECS::VisualScriptComponent;
using ExecutorParts::MetaOf;
using ExecutorParts::Property;
using ExecutorParts::WarnFailed;

namespace {

/// Keeps the nesting of sequences and calls raised for a scope.
class DepthGuard {
public:
    explicit DepthGuard(uint32_t& depth) : m_Depth(depth) { ++m_Depth; }
    ~DepthGuard() { --m_Depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    uint32_t& m_Depth;
};

/// Tells whether a stretch of code may have changed the World: it did not when nobody took the World's mutex
/// meanwhile. Blind (always "may have") while the calling thread holds the mutex, whose inner levels are not
/// counted, and without a World.
class WorldWatch {
public:
    explicit WorldWatch(const ECS::World* world)
        : m_World(world), m_Watching(world != nullptr && !world->GetMutex().IsHeldByCallingThread()),
          m_Count(m_Watching ? world->GetMutex().AcquisitionCount() : 0)
    {
    }
    bool MayHaveChanged(const ECS::World* now) const
    {
        // The order matters: m_Watching is false for a null World, so m_World is dereferenced only
        // when it exists. A context that now points at another World counts as changed too.
        return !m_Watching || now != m_World || m_World->GetMutex().AcquisitionCount() != m_Count;
    }

private:
    const ECS::World* m_World;
    bool m_Watching;
    uint64_t m_Count;
};

/// The node's slot once a body or nested flow has run: the same slot while the component keeps the index it
/// had (told by serial: the old one may be gone), else looked up in the index it has now.
int32_t SlotAfterChange(VisualScriptComponent& component, GraphIndex*& index, uint64_t& serial, int32_t slot,
                        uint32_t nodeId)
{
    // Index and serial are updated for the caller, so later reads in the same step use the
    // component's present index. A kNone result means that the node is no longer in the graph.
    GraphIndex& now = IndexOf(component);
    index = &now;
    if (now.Serial() == serial) {
        return slot;
    }
    serial = now.Serial();
    return now.NodeSlot(nodeId);
}

} // namespace

// All pure input buffers are made up front, one per allowed level. An outer evaluation keeps a
// reference to its buffer while inner ones run, and growing the vector then would leave that
// reference dangling.
VisualScriptExecutor::VisualScriptExecutor(uint32_t maxIterations)
    : m_MaxIterations(maxIterations), m_PureInputs(kMaxPureDepth)
{
}

ExecutionContext VisualScriptExecutor::MakeContext(ECS::World* world, ECS::Entity entity,
                                                   VisualScriptComponent* component, float deltaTime,
                                                   ECS::Entity other) const
{
    ExecutionContext context;
    context.world = world;
    context.self = entity;
    context.component = component;
    context.deltaTime = deltaTime;
    context.other = other;
    // Only a starting value: ExecuteFlow sets it to -1 before each node body.
    context.nextExecIndex = 0;
    context.services = &m_Services;
    return context;
}

void VisualScriptExecutor::FireEvent(ECS::World* world, ECS::Entity entity, VisualScriptComponent* component,
                                     uint8_t eventId, float deltaTime, ECS::Entity other)
{
    if (component == nullptr || !component->enabled) {
        return;
    }
    const auto found = component->eventNodes.find(eventId);
    // Node id 0 stands for "no node" here as in the flow loop, so an event mapped to 0 is treated
    // like one without a mapping.
    if (found == component->eventNodes.end() || found->second == 0) {
        return;
    }
    RunFromNode(world, entity, component, found->second, deltaTime, other);
}

void VisualScriptExecutor::RunFromNode(ECS::World* world, ECS::Entity entity, VisualScriptComponent* component,
                                       uint32_t nodeId, float deltaTime, ECS::Entity other)
{
    if (world == nullptr || component == nullptr) {
        return;
    }
    // A fresh scope brings a new budget and resets the depth to 0, then puts the outer values
    // back. An event fired from inside a node body therefore does not use up the budget of the run
    // around it.
    RunScope run(*this, true);
    // Pure values are cached by node id alone, so those left by an earlier run would otherwise be
    // served as current.
    component->valueCache.Clear();
    ExecutionContext context = MakeContext(world, entity, component, deltaTime, other);
    ExecuteFlow(context, nodeId);
}

// The entity's validity is asked before its component is looked up. On failure the null component
// stops this flow, while the run's ended flag stops the flows around it once control returns to
// their loops.
bool VisualScriptExecutor::Refetch(ExecutionContext& context)
{
    if (context.world != nullptr && context.world->IsValid(context.self)) {
        context.component = context.world->GetComponent<VisualScriptComponent>(context.self);
    } else {
        context.component = nullptr;
    }
    if (context.component == nullptr && m_Run != nullptr) {
        m_Run->ended = true;
    }
    return context.component != nullptr;
}

void VisualScriptExecutor::ExecuteFlow(ExecutionContext& context, uint32_t nodeId)
{
    // Joins the run in progress, or opens one when there is none, so m_Run is never null below.
    RunScope joined(*this, false);
    RunState& run = *m_Run;
    HeldProgram held(*this);
    uint32_t current = nodeId;
    // The slot the last step found for the current node, valid while the index is the one with that serial.
    int32_t knownSlot = GraphIndex::kNone;
    uint64_t knownSerial = 0;
    // Kept across steps so that a step does not allocate.
    std::vector<Value> inputs;
    std::vector<Value> outputs;
    // This flow entered the run's last node: the limit's warning is its own, not that of the flows around it or
    // of the branches still pending.
    bool spentTheBudget = false;
    while (current != 0 && !run.ended && context.component != nullptr) {
        // Tested before the counter is raised, so a flow that starts after the budget is gone
        // leaves at once and without a warning. It also keeps spentTheBudget as the last step set
        // it: with a limit of 3, the third node sets the flag and a fourth pass breaks here before
        // it could be overwritten.
        if (run.nodesEntered >= m_MaxIterations) {
            break;
        }
        spentTheBudget = ++run.nodesEntered == m_MaxIterations;

        VisualScriptComponent* component = context.component;
        GraphIndex* index = &IndexOf(*component);
        // Must follow IndexOf, which makes graphIndex the program about to be walked. The inputs
        // gathered below rely on this hold.
        held.Keep(*component);
        uint64_t serial = index->Serial();
        // The previous step's exit already named this node's slot. It is trusted only under the
        // same serial, because a rebuilt index may number its slots differently.
        int32_t slot = serial == knownSerial && knownSlot != GraphIndex::kNone ? knownSlot : index->NodeSlot(current);
        if (slot == GraphIndex::kNone) {
            ORVEK_LOG_WARN(SCRIPT, "VisualScript: Node %u not found", current);
            break;
        }
        if (!index->HasMeta(slot)) {
            ORVEK_LOG_WARN(SCRIPT, "VisualScript: No metadata for node %u", current);
            break;
        }
        const NodeDefinition* definition = index->Definition(slot);
        if (definition == nullptr) {
            ORVEK_LOG_WARN(SCRIPT, "VisualScript: Unknown node type '%s'",
                           MetaOf(*component, current)->nodeType.c_str());
            break;
        }
        // Pure nodes are evaluated on demand by whoever reads them and have no place in a flow, so
        // reaching one ends it quietly.
        if (definition->IsPure()) {
            break;
        }

        GatherSlotInputs(context, *component, *index, slot, inputs);
        // The buffer is reused, so without this a node that writes no outputs would store those of
        // the node before it.
        outputs.clear();
        // A body picks its exit by setting this index. If it stays at -1 the flow ends after the
        // node, except for function calls, which are given exit 0 below.
        context.nextExecIndex = -1;
        // Copied before the body runs, since the index it comes from may be replaced by then.
        const NodeRole role = index->Role(slot);

        if (role == NodeRole::Delay || role == NodeRole::AudioWait || role == NodeRole::AnimatorWait) {
            // Waits are keyed by node id, so arriving here again while one is pending overwrites
            // it instead of adding a second. The exits are handed over now because the flow ends
            // here.
            component->latentWaits[current] = StartWait(role, inputs, context.self, index->ExecOutputs(slot));
            break;
        }

        const WorldWatch watch(context.world);
        if (definition->execute) {
            try {
                definition->execute(context, inputs, outputs);
            } catch (const std::exception& error) {
                // A failing body ends only its own flow. In a sequence, the next branch still runs
                // once the component has been fetched again.
                WarnFailed(current, definition->typeId, error.what());
                break;
            } catch (...) {
                WarnFailed(current, definition->typeId, "unknown exception");
                break;
            }
        }
        // The body may have added or removed components or emptied the World: find ours again, unless it
        // left the World alone.
        if (watch.MayHaveChanged(context.world) && !Refetch(context)) {
            break;
        }
        component = context.component;
        // Needed even when the World was left alone: a body can reach the component through the
        // context and change its graph without taking the mutex.
        slot = SlotAfterChange(*component, index, serial, slot, current);
        if (slot == GraphIndex::kNone) {
            break;
        }
        if (!outputs.empty()) {
            if (ECS::VisualScriptNodeMeta* meta = index->FindMeta(component->nodeMeta, slot, current)) {
                const std::span<const uint32_t> pins = index->DataOutputs(slot);
                const std::span<const uint32_t> cells = index->OutputCells(slot);
                // Outputs are matched to data pins by position and the surplus is dropped: three
                // outputs on a node with two data pins store the first two.
                for (std::size_t k = 0; k < outputs.size() && k < pins.size(); ++k) {
                    // Stored twice: the metadata copy answers by pin id after the index has been
                    // replaced, the cell is the quick path while it has not. The copy has to come
                    // first, as the next line moves the value away.
                    AssignValue(meta->outputValues[pins[k]], outputs[k]);
                    index->StoreOutput(cells[k], std::move(outputs[k]));
                }
            }
        }

        if (role == NodeRole::Sequence) {
            // The limit is shared with function calls: 20 nested calls leave room for 12 nested
            // sequences.
            if (m_Depth >= kMaxDepth) {
                ORVEK_LOG_WARN(SCRIPT, "VisualScript: Sequence recursion depth limit reached (%u)", kMaxDepth);
                break;
            }
            RunSequence(context, index->ExecOutputs(slot));
            break;
        }
        if (role == NodeRole::FunctionCall) {
            CallFunction(context, current);
            if (!Refetch(context)) {
                break;
            }
            // A call leaves by its first exit whatever its body chose, and also when CallFunction
            // returned early for an unknown function or the depth limit.
            context.nextExecIndex = 0;
        } else if (role == NodeRole::VarSet) {
            const std::string* name = Property(*context.component, current, "variableName");
            if (name != nullptr && !inputs.empty()) {
                if (ECS::VisualScriptVariable* variable = context.component->FindVariable(*name)) {
                    // The input can be moved from because the next step assigns every element of
                    // the buffer afresh. An unknown variable is skipped and the flow goes on.
                    variable->value = std::move(inputs[0]);
                }
            }
        }

        if (context.nextExecIndex < 0) {
            break;
        }
        if (role == NodeRole::FunctionCall) { // the call swapped graphs and may have changed ours
            component = context.component;
            slot = SlotAfterChange(*component, index, serial, slot, current);
            if (slot == GraphIndex::kNone) {
                break;
            }
        }
        const std::span<const GraphIndex::ExecTarget> exits = index->ExecTargets(slot);
        const auto chosen = static_cast<std::size_t>(context.nextExecIndex);
        if (chosen >= exits.size() || exits[chosen].pinId == 0) {
            break;
        }
        const GraphIndex::ExecTarget& next = exits[chosen];
        // An id of 0 ends the loop at its next test.
        current = next.nodeId;
        knownSlot = next.slot;
        // Ties the slot to the index it was read from. If the graph is replaced before the next
        // step, the serials differ and the node is looked up by id.
        knownSerial = serial;
    }
    if (spentTheBudget) {
        ORVEK_LOG_WARN(SCRIPT, "VisualScript: Execution exceeded max iterations (%u), possible infinite loop",
                       m_MaxIterations);
    }
}

// Branches run one after another, and each ends on its own terms: a wait or a failure in the first
// does not hold back the second.
void VisualScriptExecutor::RunSequence(ExecutionContext& context, std::vector<uint32_t> branches)
{
    DepthGuard depth(m_Depth);
    for (const uint32_t pin : branches) {
        // Resolved by pin id against the present graph, as the branch before may have replaced it.
        const uint32_t next = GetNextNode(*context.component, pin);
        if (next != 0) {
            ExecuteFlow(context, next);
        }
        if (!Refetch(context)) {
            return;
        }
    }
}

// Runs a function by putting its graph in the component's place and walking it with ExecuteFlow,
// then putting the caller's back. With duplicate names the first function in the list wins.
void VisualScriptExecutor::CallFunction(ExecutionContext& context, uint32_t nodeId)
{
    VisualScriptComponent* component = context.component;
    const std::string* name = Property(*component, nodeId, "functionName");
    if (name == nullptr) {
        return;
    }
    const ECS::VisualScriptFunction* function = nullptr;
    for (const ECS::VisualScriptFunction& candidate : component->functions) {
        if (candidate.name == *name) {
            function = &candidate;
            break;
        }
    }
    if (function == nullptr) {
        return;
    }
    if (m_Depth >= kMaxDepth) {
        ORVEK_LOG_WARN(SCRIPT, "VisualScript: Function call depth limit reached (%u)", kMaxDepth);
        return;
    }
    DepthGuard depth(m_Depth);
    uint32_t entryId = 0;
    for (const auto& [id, meta] : function->nodeMeta) {
        if (meta.nodeType == "Function_Entry") {
            entryId = id;
            break;
        }
    }
    if (entryId == 0) {
        return;
    }
    // The caller's graph steps aside while the subgraph runs in its place; moved, not copied, so its index
    // stays valid for when it comes back.
    NodeGraph keptGraph = std::move(component->graph);
    ECS::VisualScriptNodeMetaMap keptMeta = std::move(component->nodeMeta);
    std::shared_ptr<GraphIndex> keptIndex = std::move(component->graphIndex);
    component->graph = function->graph;
    // Graph and metadata are copies, so the function's own stay as they were for later or
    // recursive calls. Outputs stored during the call go with the copy when the caller's metadata
    // returns.
    component->nodeMeta = function->nodeMeta;
    component->graphIndex.reset();

    const GraphIndex& index = IndexOf(*component);
    const int32_t entrySlot = index.NodeSlot(entryId);
    // A missing entry node must not return early: the caller's graph has already been moved out
    // and still has to be restored below.
    if (entrySlot != GraphIndex::kNone) {
        const GraphNode& entry = component->graph.nodes[entrySlot];
        for (const NodePin& pin : entry.outputs) {
            if (pin.type == static_cast<uint8_t>(PinType::Exec)) {
                const uint32_t next = GetNextNode(*component, pin.id);
                if (next != 0) {
                    ExecuteFlow(context, next);
                }
                // Only the first exec output is followed. Leaving here also keeps the loop from
                // reading the entry's pins after a nested flow that may have replaced the graph or
                // moved the component.
                break;
            }
        }
    }
    if (!Refetch(context)) {
        return;
    }
    // Restored into the component where it lives now, not through the pointer taken at the start.
    // The three belong together, since the index describes exactly this graph, and they overwrite
    // whatever graph the call left.
    context.component->graph = std::move(keptGraph);
    context.component->nodeMeta = std::move(keptMeta);
    context.component->graphIndex = std::move(keptIndex);
}

uint32_t VisualScriptExecutor::GetNextNode(VisualScriptComponent& component, uint32_t outputPinId)
{
    return IndexOf(component).NextNode(component.graph, outputPinId);
}

} // namespace Orvek::VisualScript
