/*
 * Builds script components for tests from the registered node definitions and calls single node
 * functions without a graph. Add copies a definition's pins into the graph and numbers them, and
 * Link turns pin names into those numbers, so both nodes must be added before they are linked. An
 * unknown type or pin name throws, which makes a misspelt test fail where the mistake is.
 */
#include "GraphBuilder.h"

#include <stdexcept>

#include "VisualScript/NodeRegistry.h"

namespace Orvek::Testing {

using VisualScript::NodeDefinition;
using VisualScript::NodeRegistry;
using VisualScript::PinDefinition;

namespace {

const NodeDefinition& DefinitionOf(const std::string& typeId)
{
    const NodeDefinition* definition = NodeRegistry::Instance().FindNode(typeId);
    if (definition == nullptr) {
        throw std::invalid_argument("no node type " + typeId);
    }
    return *definition;
}

// The first match wins, so of several unnamed execution pins Then gets the one listed first.
uint32_t FindPin(const std::vector<VisualScript::NodePin>& pins, const std::string& name, uint32_t node)
{
    for (const VisualScript::NodePin& pin : pins) {
        if (pin.name == name) {
            return pin.id;
        }
    }
    throw std::invalid_argument("node " + std::to_string(node) + " has no pin '" + name + "'");
}

} // namespace

uint32_t GraphBuilder::Add(const std::string& typeId, std::map<std::string, std::string> properties)
{
    const NodeDefinition& definition = DefinitionOf(typeId);
    VisualScript::GraphNode node;
    // The id is the position plus one: the third node has id 3 and sits at index 2. The pin
    // lookups count on this, so removing or reordering nodes by hand breaks them.
    node.id = static_cast<uint32_t>(m_Component.graph.nodes.size() + 1);
    node.title = definition.title;
    for (const PinDefinition& pin : definition.inputs) {
        // One counter serves inputs and outputs of all nodes. A first node with two inputs and one
        // output takes 1 to 3, the next node starts at 4.
        node.inputs.push_back({m_NextPin++, pin.name, static_cast<uint8_t>(pin.type), 0, node.id});
    }
    for (const PinDefinition& pin : definition.outputs) {
        node.outputs.push_back({m_NextPin++, pin.name, static_cast<uint8_t>(pin.type), 0, node.id});
    }
    m_Component.graph.nodes.push_back(node);
    // The type is kept here alone; the graph node carries just the title.
    ECS::VisualScriptNodeMeta& meta = m_Component.nodeMeta[node.id];
    meta.nodeType = typeId;
    meta.properties = std::move(properties);
    m_Component.graph.nextNodeId = node.id + 1;
    m_Component.graph.nextPinId = m_NextPin;
    return node.id;
}

GraphBuilder& GraphBuilder::Link(uint32_t from, const std::string& output, uint32_t to, const std::string& input)
{
    // When a name is not found, the exception comes before the link is stored, though its number
    // is already used up.
    m_Component.graph.links.push_back({m_NextLink++, OutputPin(from, output), InputPin(to, input), 0});
    m_Component.graph.nextLinkId = m_NextLink;
    return *this;
}

GraphBuilder& GraphBuilder::On(uint8_t eventId, uint32_t node)
{
    m_Component.eventNodes[eventId] = node;
    return *this;
}

GraphBuilder& GraphBuilder::Variable(const std::string& name, VisualScript::PinType type, VisualScript::Value value)
{
    m_Component.variables.push_back({name, static_cast<uint8_t>(type), std::move(value), false});
    return *this;
}

uint32_t GraphBuilder::OutputPin(uint32_t node, const std::string& name) const
{
    // An id that was never given out makes at() throw std::out_of_range; id 0 wraps to a huge
    // index and ends the same way.
    return FindPin(m_Component.graph.nodes.at(node - 1).outputs, name, node);
}

uint32_t GraphBuilder::InputPin(uint32_t node, const std::string& name) const
{
    return FindPin(m_Component.graph.nodes.at(node - 1).inputs, name, node);
}

NodeRun RunNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                VisualScript::ExecutionContext context)
{
    const NodeDefinition& definition = DefinitionOf(typeId);
    NodeRun run;
    // The context is a copy, so neither this reset nor the node's changes reach the caller's
    // context.
    context.nextExecIndex = -1;
    definition.execute(context, inputs, run.outputs);
    run.next = context.nextExecIndex;
    return run;
}

VisualScript::Value EvaluateNode(const std::string& typeId, const std::vector<VisualScript::Value>& inputs,
                                 const VisualScript::ExecutionContext& context)
{
    return DefinitionOf(typeId).evaluate(context, inputs);
}

std::vector<std::string> RegisteredTypeIds(const std::string& prefix)
{
    std::vector<std::string> typeIds;
    for (const VisualScript::NodeDefinition* node : VisualScript::NodeRegistry::Instance().All()) {
        // With start position 0, rfind tests the beginning of the id and nothing further in.
        if (node->typeId.rfind(prefix, 0) == 0) {
            typeIds.push_back(node->typeId);
        }
    }
    return typeIds;
}

} // namespace Orvek::Testing
