#include "VisualScript/VisualScriptExecutor.h"

#include <exception>
#include <memory>
#include <string>

#include "ECS/Components/AnimationComponents.h"
#include "ECS/Components/AudioComponents.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/NodeRegistry.h"

namespace Orvek::VisualScript {

using ECS::VisualScriptComponent;
using ECS::VisualScriptLatentWait;

struct VisualScriptExecutor::RunState {
    uint32_t nodesEntered = 0;
    bool ended = false; ///< the component or its entity went away: every flow of the run stops
};

// The scope hands the executor the address of its own state and takes it back in its destructor; the
// optimiser's dangling-pointer check sees only the first half.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
/// Gives a run its state, or joins the run in progress; restores the outer run's on leaving.
class VisualScriptExecutor::RunScope {
public:
    RunScope(VisualScriptExecutor& executor, bool fresh) : m_Executor(executor), m_Outer(executor.m_Run)
    {
        m_OuterDepth = executor.m_Depth;
        if (fresh || executor.m_Run == nullptr) {
            executor.m_Run = &m_State;
            if (fresh) {
                executor.m_Depth = 0;
            }
        }
    }
    ~RunScope()
    {
        if (m_Executor.m_Run == &m_State) {
            m_Executor.m_Run = m_Outer;
            m_Executor.m_Depth = m_OuterDepth;
        }
    }
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    VisualScriptExecutor& m_Executor;
    RunState* m_Outer;
    uint32_t m_OuterDepth = 0;
    RunState m_State;
};
#pragma GCC diagnostic pop

/// Keeps the program a flow walks alive while its bodies run, whatever they do to the component's graph;
/// the inputs gathered from that program take no hold of their own.
class VisualScriptExecutor::HeldProgram {
public:
    explicit HeldProgram(VisualScriptExecutor& executor) : m_Executor(executor), m_Outer(executor.m_Held) {}
    ~HeldProgram() { m_Executor.m_Held = m_Outer; }
    HeldProgram(const HeldProgram&) = delete;
    HeldProgram& operator=(const HeldProgram&) = delete;

    /// Holds the component's current program (one count for as long as the flow keeps to it).
    void Keep(const VisualScriptComponent& component)
    {
        if (m_Program != component.graphIndex) {
            m_Program = component.graphIndex;
        }
        m_Executor.m_Held = m_Program.get();
    }

private:
    VisualScriptExecutor& m_Executor;
    const GraphIndex* m_Outer;
    std::shared_ptr<GraphIndex> m_Program;
};

namespace {

thread_local uint32_t tPureDepth = 0;

/// Counts one nested pure evaluation for as long as it lives, whatever way it is left.
class PureDepthGuard {
public:
    PureDepthGuard() { ++tPureDepth; }
    ~PureDepthGuard() { --tPureDepth; }
    PureDepthGuard(const PureDepthGuard&) = delete;
    PureDepthGuard& operator=(const PureDepthGuard&) = delete;
    bool Exceeded() const { return tPureDepth > VisualScriptExecutor::kMaxPureDepth; }
    /// The nesting level, from 1.
    uint32_t Level() const { return tPureDepth; }
};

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

void WarnFailed(uint32_t nodeId, const std::string& typeId, const char* reason)
{
    ORVEK_LOG_WARN(SCRIPT, "VisualScript: Node %u (%s) failed: %s", nodeId, typeId.c_str(), reason);
}

ECS::VisualScriptNodeMeta* MetaOf(VisualScriptComponent& component, uint32_t nodeId)
{
    const auto found = component.nodeMeta.find(nodeId);
    return found == component.nodeMeta.end() ? nullptr : &found->second;
}

/// A property of the node's metadata, or null.
const std::string* Property(VisualScriptComponent& component, uint32_t nodeId, const char* name)
{
    const ECS::VisualScriptNodeMeta* meta = MetaOf(component, nodeId);
    if (meta == nullptr) {
        return nullptr;
    }
    const auto found = meta->properties.find(name);
    return found == meta->properties.end() ? nullptr : &found->second;
}

float DelaySeconds(const std::vector<Value>& inputs)
{
    if (inputs.empty()) {
        return 1.0f;
    }
    if (const float* seconds = std::get_if<float>(&inputs[0])) {
        return *seconds;
    }
    if (const int32_t* seconds = std::get_if<int32_t>(&inputs[0])) {
        return static_cast<float>(*seconds);
    }
    return 1.0f;
}

/// True when the wait's condition holds this frame.
bool WaitFinished(ECS::World& world, ECS::Entity self, NodeRole role, VisualScriptLatentWait& wait, float dt)
{
    const ECS::Entity polled = wait.entity != ECS::kNullEntity ? wait.entity : self;
    switch (role) {
    case NodeRole::Delay: wait.remaining -= dt; return wait.remaining <= 0.0f;
    case NodeRole::AudioWait: {
        const auto* source = world.GetComponent<ECS::AudioSourceComponent>(polled);
        return source == nullptr || !source->isPlaying;
    }
    case NodeRole::AnimatorWait: {
        const auto* animator = world.GetComponent<ECS::AnimatorComponent>(polled);
        return animator == nullptr || !animator->player.isPlaying;
    }
    default: return false;
    }
}

NodeRole WaitRole(const std::string& typeId)
{
    if (typeId == "Flow_Delay") {
        return NodeRole::Delay;
    }
    if (typeId == "Audio_WaitComplete") {
        return NodeRole::AudioWait;
    }
    if (typeId == "Animator_WaitComplete") {
        return NodeRole::AnimatorWait;
    }
    return NodeRole::Body;
}

/// The node's slot once a body or nested flow has run: the same slot while the component keeps the index it
/// had (told by serial: the old one may be gone), else looked up in the index it has now.
int32_t SlotAfterChange(VisualScriptComponent& component, GraphIndex*& index, uint64_t& serial, int32_t slot,
                        uint32_t nodeId)
{
    GraphIndex& now = IndexOf(component);
    index = &now;
    if (now.Serial() == serial) {
        return slot;
    }
    serial = now.Serial();
    return now.NodeSlot(nodeId);
}

} // namespace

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
    RunScope run(*this, true);
    component->valueCache.Clear();
    ExecutionContext context = MakeContext(world, entity, component, deltaTime, other);
    ExecuteFlow(context, nodeId);
}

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
    while (current != 0 && !run.ended && context.component != nullptr) {
        if (run.nodesEntered >= m_MaxIterations) {
            break;
        }
        ++run.nodesEntered;

        VisualScriptComponent* component = context.component;
        GraphIndex* index = &IndexOf(*component);
        held.Keep(*component);
        uint64_t serial = index->Serial();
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
        if (definition->IsPure()) {
            break;
        }

        GatherSlotInputs(context, *component, *index, slot, inputs);
        outputs.clear();
        context.nextExecIndex = -1;
        const NodeRole role = index->Role(slot);

        if (role == NodeRole::Delay || role == NodeRole::AudioWait || role == NodeRole::AnimatorWait) {
            VisualScriptLatentWait wait;
            if (role == NodeRole::Delay) {
                wait.remaining = DelaySeconds(inputs);
            } else {
                const uint64_t* target = inputs.empty() ? nullptr : std::get_if<uint64_t>(&inputs[0]);
                wait.entity = target != nullptr && *target != 0 ? *target : context.self;
            }
            const std::vector<uint32_t>& exits = index->ExecOutputs(slot);
            wait.resumePin = exits.empty() ? 0 : exits.front();
            component->latentWaits[current] = wait;
            break;
        }

        if (definition->execute) {
            try {
                definition->execute(context, inputs, outputs);
            } catch (const std::exception& error) {
                WarnFailed(current, definition->typeId, error.what());
                break;
            } catch (...) {
                WarnFailed(current, definition->typeId, "unknown exception");
                break;
            }
        }
        // The body may have added or removed components or emptied the World: find ours again.
        if (!Refetch(context)) {
            break;
        }
        component = context.component;
        slot = SlotAfterChange(*component, index, serial, slot, current);
        if (slot == GraphIndex::kNone) {
            break;
        }
        if (!outputs.empty()) {
            if (ECS::VisualScriptNodeMeta* meta = MetaOf(*component, current)) {
                const std::vector<uint32_t>& pins = index->DataOutputs(slot);
                const std::span<const uint32_t> cells = index->OutputCells(slot);
                for (std::size_t k = 0; k < outputs.size() && k < pins.size(); ++k) {
                    AssignValue(meta->outputValues[pins[k]], outputs[k]);
                    index->StoreOutput(cells[k], std::move(outputs[k]));
                }
            }
        }

        if (role == NodeRole::Sequence) {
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
            context.nextExecIndex = 0;
        } else if (role == NodeRole::VarSet) {
            const std::string* name = Property(*context.component, current, "variableName");
            if (name != nullptr && !inputs.empty()) {
                if (ECS::VisualScriptVariable* variable = context.component->FindVariable(*name)) {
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
        const std::vector<uint32_t>& exits = index->ExecOutputs(slot);
        const auto chosen = static_cast<std::size_t>(context.nextExecIndex);
        if (chosen >= exits.size() || exits[chosen] == 0) {
            break;
        }
        const GraphIndex::ExecTarget& next = index->ExecTargets(slot)[chosen];
        current = next.nodeId;
        knownSlot = next.slot;
        knownSerial = serial;
    }
    // Every flow that ends at the limit says so; the log holds back a place that repeats itself within a second.
    if (run.nodesEntered >= m_MaxIterations) {
        ORVEK_LOG_WARN(SCRIPT, "VisualScript: Execution exceeded max iterations (%u), possible infinite loop",
                       m_MaxIterations);
    }
}

void VisualScriptExecutor::RunSequence(ExecutionContext& context, std::vector<uint32_t> branches)
{
    DepthGuard depth(m_Depth);
    for (const uint32_t pin : branches) {
        const uint32_t next = GetNextNode(*context.component, pin);
        if (next != 0) {
            ExecuteFlow(context, next);
        }
        if (!Refetch(context)) {
            return;
        }
    }
}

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
    component->nodeMeta = function->nodeMeta;
    component->graphIndex.reset();

    const GraphIndex& index = IndexOf(*component);
    const int32_t entrySlot = index.NodeSlot(entryId);
    if (entrySlot != GraphIndex::kNone) {
        const GraphNode& entry = component->graph.nodes[entrySlot];
        for (const NodePin& pin : entry.outputs) {
            if (pin.type == static_cast<uint8_t>(PinType::Exec)) {
                const uint32_t next = GetNextNode(*component, pin.id);
                if (next != 0) {
                    ExecuteFlow(context, next);
                }
                break;
            }
        }
    }
    if (!Refetch(context)) {
        return;
    }
    context.component->graph = std::move(keptGraph);
    context.component->nodeMeta = std::move(keptMeta);
    context.component->graphIndex = std::move(keptIndex);
}

std::vector<Value> VisualScriptExecutor::GatherInputs(ExecutionContext& context, VisualScriptComponent& component,
                                                      const GraphNode& node)
{
    std::vector<Value> inputs;
    HeldProgram held(*this);
    GraphIndex& index = IndexOf(component);
    held.Keep(component);
    if (const int32_t slot = index.NodeSlot(node.id);
        slot != GraphIndex::kNone && &component.graph.nodes[slot] == &node) {
        GatherSlotInputs(context, component, index, slot, inputs);
        return inputs;
    }
    inputs.reserve(node.inputs.size());
    for (const NodePin& pin : node.inputs) {
        if (pin.type != static_cast<uint8_t>(PinType::Exec)) {
            inputs.push_back(GetInputValue(context, component, pin.id));
        }
    }
    return inputs;
}

void VisualScriptExecutor::GatherSlotInputs(ExecutionContext& context, VisualScriptComponent& component,
                                            const GraphIndex& index, int32_t slot, std::vector<Value>& inputs)
{
    // A pure body that replaced the graph would free the list being walked: held unless the flow holds it.
    const std::shared_ptr<GraphIndex> held =
        index.HasPureSource(slot) && &index != m_Held ? component.graphIndex : nullptr;
    const std::span<const GraphIndex::DataInput> pins = index.DataInputs(slot);
    inputs.resize(pins.size());
    for (std::size_t k = 0; k < pins.size(); ++k) {
        ResolveInput(context, component, index, index.Sources(pins[k]), pins[k].fallback, inputs[k]);
    }
}

void VisualScriptExecutor::ResolveInput(ExecutionContext& context, VisualScriptComponent& component,
                                        const GraphIndex& index, std::span<const GraphIndex::InputSource> sources,
                                        const Value& fallback, Value& into)
{
    for (const GraphIndex::InputSource& source : sources) {
        // An index the component has since replaced answers by node id and pin, from the metadata.
        const bool current = component.graphIndex.get() == &index;
        if (source.pure) {
            if (current) {
                EvaluatePure(context, component, source.nodeId, &index, source.slot, into);
            } else {
                EvaluatePure(context, component, source.nodeId, nullptr, GraphIndex::kNone, into);
            }
            return;
        }
        if (current) {
            if (source.cell != GraphIndex::kNone) {
                if (const Value* stored = index.StoredOutput(static_cast<std::size_t>(source.cell))) {
                    AssignValue(into, *stored);
                    return;
                }
            }
            continue;
        }
        if (const ECS::VisualScriptNodeMeta* meta = MetaOf(component, source.nodeId)) {
            if (const auto stored = meta->outputValues.find(source.startPinId); stored != meta->outputValues.end()) {
                AssignValue(into, stored->second);
                return;
            }
        }
    }
    AssignValue(into, fallback);
}

Value VisualScriptExecutor::GetInputValue(ExecutionContext& context, VisualScriptComponent& component, uint32_t pinId)
{
    IndexOf(component);
    const std::shared_ptr<GraphIndex> index = component.graphIndex; // held while pure sources run
    std::vector<GraphIndex::InputSource> sources;
    const Value fallback = index->ResolvePin(component.graph, pinId, sources);
    Value value;
    ResolveInput(context, component, *index, sources, fallback, value);
    return value;
}

Value VisualScriptExecutor::EvaluatePureNode(ExecutionContext& context, VisualScriptComponent& component,
                                             uint32_t nodeId)
{
    HeldProgram held(*this);
    IndexOf(component);
    held.Keep(component);
    Value value;
    EvaluatePure(context, component, nodeId, nullptr, GraphIndex::kNone, value);
    return value;
}

void VisualScriptExecutor::EvaluatePure(ExecutionContext& context, VisualScriptComponent& component, uint32_t nodeId,
                                        const GraphIndex* current, int32_t slot, Value& into)
{
    PureDepthGuard depth;
    if (depth.Exceeded()) {
        ORVEK_LOG_WARN(SCRIPT, "VisualScript: Pure node evaluation depth exceeded (cyclic graph?)");
        AssignValue(into, Value(false));
        return;
    }
    if (const Value* cached = component.valueCache.Find(nodeId)) {
        AssignValue(into, *cached);
        return;
    }
    if (current == nullptr || slot == GraphIndex::kNone) {
        current = &IndexOf(component);
        slot = current->NodeSlot(nodeId);
    }
    const GraphIndex& index = *current;
    const NodeDefinition* definition = slot == GraphIndex::kNone ? nullptr : index.Definition(slot);
    if (definition == nullptr || !definition->IsPure()) {
        AssignValue(into, Value(false));
        return;
    }
    if (index.Role(slot) == NodeRole::VarGet) {
        const std::string* name = Property(component, nodeId, "variableName");
        const ECS::VisualScriptVariable* variable = name != nullptr ? component.FindVariable(*name) : nullptr;
        if (variable == nullptr) {
            AssignValue(into, Value(false));
            return;
        }
        component.valueCache.Store(nodeId, variable->value);
        AssignValue(into, variable->value);
        return;
    }
    std::vector<Value>& inputs = m_PureInputs[depth.Level() - 1];
    GatherSlotInputs(context, component, index, slot, inputs);
    if (!definition->evaluate) {
        AssignValue(into, Value(false));
        return;
    }
    try {
        Value result = definition->evaluate(context, inputs);
        component.valueCache.Store(nodeId, result);
        AssignValue(into, std::move(result));
    } catch (const std::exception& error) {
        WarnFailed(nodeId, definition->typeId, error.what());
        AssignValue(into, Value(false));
    } catch (...) {
        WarnFailed(nodeId, definition->typeId, "unknown exception");
        AssignValue(into, Value(false));
    }
}

uint32_t VisualScriptExecutor::GetNextNode(VisualScriptComponent& component, uint32_t outputPinId)
{
    return IndexOf(component).NextNode(component.graph, outputPinId);
}

void VisualScriptExecutor::UpdateLatentWaits(ECS::World* world, ECS::Entity entity, VisualScriptComponent* component,
                                             float deltaTime)
{
    if (world == nullptr || component == nullptr) {
        return;
    }
    std::vector<uint32_t> finished;
    for (auto& [nodeId, wait] : component->latentWaits) {
        if (!wait.waiting) {
            continue;
        }
        const auto meta = component->nodeMeta.find(nodeId);
        if (meta == component->nodeMeta.end()) {
            continue;
        }
        if (WaitFinished(*world, entity, WaitRole(meta->second.nodeType), wait, deltaTime)) {
            wait.waiting = false;
            finished.push_back(nodeId);
        }
    }
    for (const uint32_t nodeId : finished) {
        // A flow resumed before this one may have replaced or removed the component.
        component = world->IsValid(entity) ? world->GetComponent<VisualScriptComponent>(entity) : nullptr;
        if (component == nullptr) {
            return;
        }
        const auto wait = component->latentWaits.find(nodeId);
        if (wait == component->latentWaits.end() || wait->second.waiting) {
            continue;
        }
        const uint32_t next = GetNextNode(*component, wait->second.resumePin);
        if (next != 0) {
            RunScope run(*this, true);
            ExecutionContext context = MakeContext(world, entity, component, deltaTime, ECS::kNullEntity);
            ExecuteFlow(context, next);
            component = world->IsValid(entity) ? world->GetComponent<VisualScriptComponent>(entity) : nullptr;
            if (component == nullptr) {
                return;
            }
        }
        // A wait the resumed flow stored again for the same node stays.
        if (const auto after = component->latentWaits.find(nodeId);
            after != component->latentWaits.end() && !after->second.waiting) {
            component->latentWaits.erase(after);
        }
    }
}

} // namespace Orvek::VisualScript
