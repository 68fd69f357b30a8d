#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Scripting/ScriptServices.h"
#include "VisualScript/GraphIndex.h"
#include "VisualScript/NodeDefinition.h"

namespace Orvek::VisualScript {

struct GraphNode;

/// Runs the node graph of one visual-script component at a time, on the main thread.
///
/// A run (one RunFromNode, or one resumed wait) has one budget of max-iterations nodes, shared by the flows
/// that sequences and function calls nest in it; only the flow that enters the last node warns, the flows
/// around it and the branches still pending end without a word. Node bodies may add or remove visual-script
/// components or empty the World: after every nested flow, and every body that took the World's mutex, the
/// component is fetched again by entity, and the flow ends when the entity or its component is gone.
class VisualScriptExecutor {
public:
    static constexpr uint32_t kMaxDepth = 32;      ///< nested sequences and function calls
    static constexpr uint32_t kMaxPureDepth = 256; ///< nested pure evaluations, per thread

    explicit VisualScriptExecutor(uint32_t maxIterations = 10000);

    /// The value every execution context points at; bound again whenever a service is replaced.
    void BindServices(Scripting::ScriptServices services) { m_Services = std::move(services); }
    const Scripting::ScriptServices& Services() const { return m_Services; }
    uint32_t MaxIterations() const { return m_MaxIterations; }

    /// Runs the flow the component maps to the event id; nothing for a null or disabled component.
    void FireEvent(ECS::World* world, ECS::Entity entity, ECS::VisualScriptComponent* component, uint8_t eventId,
                   float deltaTime, ECS::Entity other);
    /// One run from a node: the value cache emptied, a fresh context and budget.
    void RunFromNode(ECS::World* world, ECS::Entity entity, ECS::VisualScriptComponent* component, uint32_t nodeId,
                     float deltaTime, ECS::Entity other);
    /// Counts the component's waits down and resumes the finished ones; once per frame per component.
    void UpdateLatentWaits(ECS::World* world, ECS::Entity entity, ECS::VisualScriptComponent* component,
                           float deltaTime);

    /// Walks a flow from a node; sequences and function calls call it again for their branches.
    void ExecuteFlow(ExecutionContext& context, uint32_t nodeId);
    /// The values of the node's data inputs, in pin order.
    std::vector<Value> GatherInputs(ExecutionContext& context, ECS::VisualScriptComponent& component,
                                    const GraphNode& node);
    /// A linked pure node's value, a linked execute node's last output, or the pin's default.
    Value GetInputValue(ExecutionContext& context, ECS::VisualScriptComponent& component, uint32_t pinId);
    /// The pure node's value for this run (cached by node id).
    Value EvaluatePureNode(ExecutionContext& context, ECS::VisualScriptComponent& component, uint32_t nodeId);
    /// The node an output pin leads to, 0 when none.
    static uint32_t GetNextNode(ECS::VisualScriptComponent& component, uint32_t outputPinId);

private:
    struct RunState;
    class RunScope;
    class HeldProgram;

    ExecutionContext MakeContext(ECS::World* world, ECS::Entity entity, ECS::VisualScriptComponent* component,
                                 float deltaTime, ECS::Entity other) const;
    /// Points the context at the entity's component again; false (and the run ends) when it is gone.
    bool Refetch(ExecutionContext& context);
    /// Each branch's flow to its end, in pin order; the branches are copied as the index may be rebuilt.
    void RunSequence(ExecutionContext& context, std::vector<uint32_t> branches);
    void CallFunction(ExecutionContext& context, uint32_t nodeId);
    /// GatherInputs for the node in that slot of the index, into a buffer it resizes.
    void GatherSlotInputs(ExecutionContext& context, ECS::VisualScriptComponent& component, const GraphIndex& index,
                          int32_t slot, std::vector<Value>& inputs);
    /// The first source that answers, evaluating a pure one; the fallback when none does. The sources' slots
    /// and cells are used while the component still has the index they came from.
    void ResolveInput(ExecutionContext& context, ECS::VisualScriptComponent& component, const GraphIndex& index,
                      std::span<const GraphIndex::InputSource> sources, const Value& fallback, Value& into);
    /// ResolveInput for an index the component has since replaced: stored outputs come from the metadata.
    [[gnu::noinline]] void ResolveInputByMeta(ExecutionContext& context, ECS::VisualScriptComponent& component,
                                              std::span<const GraphIndex::InputSource> sources, const Value& fallback,
                                              Value& into);
    /// EvaluatePureNode into a value; current and slot, when given, are the component's index and the node's
    /// slot in it (else looked up).
    void EvaluatePure(ExecutionContext& context, ECS::VisualScriptComponent& component, uint32_t nodeId,
                      const GraphIndex* current, int32_t slot, Value& into);

    uint32_t m_MaxIterations;
    Scripting::ScriptServices m_Services;
    uint32_t m_Depth = 0;
    RunState* m_Run = nullptr;
    const GraphIndex* m_Held = nullptr; ///< the program the innermost flow holds
    /// One input buffer per pure nesting level, kept between runs so that evaluations do not allocate.
    std::vector<std::vector<Value>> m_PureInputs;
};

} // namespace Orvek::VisualScript
