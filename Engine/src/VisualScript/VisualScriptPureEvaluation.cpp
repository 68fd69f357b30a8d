/*
 * Supplies node inputs on demand. GatherSlotInputs asks ResolveInput for each data pin, which
 * takes an execute node's stored output, a default, or the result of EvaluatePure; that in turn
 * gathers the pure node's own inputs, so the recursion follows the links backwards. Results are
 * kept in the component's value cache, and each nesting level has its own input buffer. An index
 * must stay alive while its lists are walked, so every entry point holds it before a pure body can
 * run.
 */
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "Logging/Logger.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/VisualScriptExecutor.h"
#include "VisualScript/VisualScriptExecutorParts.h"

// The executor's data side: inputs gathered from links and defaults, and pure nodes evaluated once a run.
namespace Orvek::VisualScript {

using ECS::VisualScriptComponent;
using ExecutorParts::MetaOf;
using ExecutorParts::Property;
using ExecutorParts::WarnFailed;

namespace {

// Counts for the thread and not for one executor, so an evaluation started from inside a pure body
// adds to the same nesting.
thread_local uint32_t tPureDepth = 0;

/// Counts one nested pure evaluation for as long as it lives, whatever way it is left.
class PureDepthGuard {
public:
    PureDepthGuard() { ++tPureDepth; }
    ~PureDepthGuard() { --tPureDepth; }
    PureDepthGuard(const PureDepthGuard&) = delete;
    PureDepthGuard& operator=(const PureDepthGuard&) = delete;
    // Level 256 is still allowed and uses the last buffer, at 255. Level 257 has none, so it must
    // be refused before a buffer is chosen.
    bool Exceeded() const { return tPureDepth > VisualScriptExecutor::kMaxPureDepth; }
    /// The nesting level, from 1.
    uint32_t Level() const { return tPureDepth; }
};

} // namespace

std::vector<Value> VisualScriptExecutor::GatherInputs(ExecutionContext& context, VisualScriptComponent& component,
                                                      const GraphNode& node)
{
    std::vector<Value> inputs;
    HeldProgram held(*this);
    GraphIndex& index = IndexOf(component);
    // GatherSlotInputs takes no hold of its own for the index recorded here.
    held.Keep(component);
    // The slot path is taken only when the node is the graph's own element, compared by address. A
    // copy with the same id may have other pins, so it is read pin by pin.
    if (const int32_t slot = index.NodeSlot(node.id);
        slot != GraphIndex::kNone && &component.graph.nodes[slot] == &node) {
        GatherSlotInputs(context, component, index, slot, inputs);
        return inputs;
    }
    inputs.reserve(node.inputs.size());
    // Exec pins take no position: a node with pins Exec, A, B yields A as input 0 and B as input
    // 1.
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
    // The buffer may still hold values from its last use. That is harmless only because
    // ResolveInput assigns its target on every path, which any new branch there has to keep up.
    inputs.resize(pins.size());
    for (std::size_t k = 0; k < pins.size(); ++k) {
        // A pure source of one pin may replace the component's index. The pins after it are then
        // still listed from the held index, but ResolveInput answers them through the metadata.
        ResolveInput(context, component, index, index.Sources(pins[k]), index.Fallback(pins[k]), inputs[k]);
    }
}

void VisualScriptExecutor::ResolveInput(ExecutionContext& context, VisualScriptComponent& component,
                                        const GraphIndex& index, std::span<const GraphIndex::InputSource> sources,
                                        const Value& fallback, Value& into)
{
    // Only a pure source runs anything, and it ends the search: the component keeps its index throughout.
    if (component.graphIndex.get() != &index) [[unlikely]] {
        ResolveInputByMeta(context, component, sources, fallback, into);
        return;
    }
    // The order of sources decides. If the first is an execute node with nothing stored yet and
    // the second has stored 5, the input is 5; the fallback is used only when no source answers.
    for (const GraphIndex::InputSource& source : sources) {
        if (source.pure) {
            // A pure source settles the input even when its evaluation fails, in which case the
            // input is false and not the pin's default.
            EvaluatePure(context, component, source.nodeId, &index, source.slot, into);
            return;
        }
        if (source.cell != GraphIndex::kNone) {
            if (const Value* stored = index.StoredOutput(static_cast<std::size_t>(source.cell))) {
                AssignValue(into, *stored);
                return;
            }
        }
    }
    AssignValue(into, fallback);
}

void VisualScriptExecutor::ResolveInputByMeta(ExecutionContext& context, VisualScriptComponent& component,
                                              std::span<const GraphIndex::InputSource> sources, const Value& fallback,
                                              Value& into)
{
    // An index the component has since replaced answers by node id and pin, from the metadata.
    for (const GraphIndex::InputSource& source : sources) {
        if (source.pure) {
            // The source's slot number belongs to the replaced index, so it is withheld and the
            // node is looked up again by id.
            EvaluatePure(context, component, source.nodeId, nullptr, GraphIndex::kNone, into);
            return;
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
    // Called for its effect: it makes sure that the component has a current index before the next
    // line takes a share of it.
    IndexOf(component);
    const std::shared_ptr<GraphIndex> index = component.graphIndex; // held while pure sources run
    std::vector<GraphIndex::InputSource> sources;
    // The sources and the fallback are local copies, so they outlast any change to the component's
    // graph.
    const Value fallback = index->ResolvePin(component.graph, pinId, sources);
    Value value;
    ResolveInput(context, component, *index, sources, fallback, value);
    return value;
}

// Entry point for a single node: it holds the program for the whole recursion. A node that is
// missing or not pure gives false.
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
    // The cache cannot stop a cycle, because a value is stored only once evaluate has returned.
    // With A reading B and B reading A, the calls nest until level 257 answers false, and then the
    // 256 levels above it finish in turn.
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
        // Not cached and not logged, so each reader of such a node comes through here again.
        AssignValue(into, Value(false));
        return;
    }
    // Variables are read straight from the component, without the definition's evaluate.
    if (index.Role(slot) == NodeRole::VarGet) {
        const std::string* name = Property(component, nodeId, "variableName");
        const ECS::VisualScriptVariable* variable = name != nullptr ? component.FindVariable(*name) : nullptr;
        if (variable == nullptr) {
            AssignValue(into, Value(false));
            return;
        }
        // The first read fixes this node's answer while the cache lasts: if it read 1 and the flow
        // then sets the variable to 2, this node still gives 1, whereas another get node not yet
        // read gives 2.
        component.valueCache.Store(nodeId, variable->value);
        AssignValue(into, variable->value);
        return;
    }
    // Level 1 uses buffer 0, level 2 buffer 1, and so on. Gathering may evaluate further nodes,
    // and with a shared buffer they would overwrite the inputs collected so far.
    std::vector<Value>& inputs = m_PureInputs[depth.Level() - 1];
    GatherSlotInputs(context, component, index, slot, inputs);
    if (!definition->evaluate) {
        AssignValue(into, Value(false));
        return;
    }
    try {
        Value result = definition->evaluate(context, inputs);
        // Stored before the result is moved out on the next line.
        component.valueCache.Store(nodeId, result);
        AssignValue(into, std::move(result));
    } catch (const std::exception& error) {
        WarnFailed(nodeId, definition->typeId, error.what());
        // A failure is not cached, so another reader in the same run evaluates the node again and
        // may log again.
        AssignValue(into, Value(false));
    } catch (...) {
        WarnFailed(nodeId, definition->typeId, "unknown exception");
        AssignValue(into, Value(false));
    }
}

} // namespace Orvek::VisualScript
