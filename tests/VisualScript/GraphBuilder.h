#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "VisualScript/NodeDefinition.h"

namespace Orvek::Testing {

/// Builds a visual script node by node: each node gets the pins its registered definition lists, links go
/// between pins named as the definition names them (execution pins are mostly unnamed: ""), and the
/// metadata names the type. The component it fills is an ordinary one, so tests may still edit the graph
/// by hand to show a fault.
class GraphBuilder {
public:
    /// Adds a node of the registered type; returns its id (from 1).
    uint32_t Add(const std::string& typeId, std::map<std::string, std::string> properties = {});
    /// Links the from-node's output pin of that name to the to-node's input pin of that name.
    GraphBuilder& Link(uint32_t from, const std::string& output, uint32_t to, const std::string& input);
    /// The execution flow from's first unnamed execution output to to's unnamed execution input.
    GraphBuilder& Then(uint32_t from, uint32_t to) { return Link(from, "", to, ""); }
    /// Maps an event id to its start node.
    GraphBuilder& On(uint8_t eventId, uint32_t node);
    GraphBuilder& Variable(const std::string& name, VisualScript::PinType type, VisualScript::Value value);

    /// Id of the node's pin with that name and direction; throws when there is none.
    uint32_t OutputPin(uint32_t node, const std::string& name) const;
    uint32_t InputPin(uint32_t node, const std::string& name) const;

    ECS::VisualScriptComponent& Component() { return m_Component; }
    ECS::VisualScriptComponent Build() const { return m_Component; }

private:
    ECS::VisualScriptComponent m_Component;
    uint32_t m_NextPin = 1;
    uint32_t m_NextLink = 1;
};

/// What one node function did on a context built for it.
struct NodeRun {
    std::vector<VisualScript::Value> outputs;
    int32_t next = -1;
};

/// Calls the registered type's execute function with the inputs on the context (next index reset to -1).
NodeRun RunNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                VisualScript::ExecutionContext context = {});
/// Calls the registered type's evaluate function.
VisualScript::Value EvaluateNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                                 const VisualScript::ExecutionContext& context = {});
/// The registered type ids that start with prefix (a family's "Noise_"), in registration order.
std::vector<std::string> RegisteredTypeIds(const std::string& prefix);

} // namespace Orvek::Testing
