/*
 * Gathers the definition of a node type through chained setters and hands it to the registry once
 * its body is given. Each setter returns the same builder, while Execute and Evaluate return
 * nothing and so end the chain.
 */
#include "VisualScript/NodeBuilder.h"

#include "VisualScript/NodeRegistry.h"

namespace Orvek::VisualScript {

NodeBuilder::NodeBuilder(std::string typeId, std::string title, std::string description)
{
    m_Definition.typeId = std::move(typeId);
    m_Definition.title = std::move(title);
    m_Definition.description = std::move(description);
}

NodeBuilder& NodeBuilder::Look(const NodeLook& look)
{
    m_Definition.category = look.category;
    m_Definition.headerColor = look.headerColor;
    return *this;
}

NodeBuilder& NodeBuilder::Flags(int flags)
{
    m_Definition.flags = flags;
    return *this;
}

// Replaces the whole list, so a second call drops the pins of the first.
NodeBuilder& NodeBuilder::Inputs(std::vector<PinDefinition> pins)
{
    m_Definition.inputs = std::move(pins);
    return *this;
}

NodeBuilder& NodeBuilder::Outputs(std::vector<PinDefinition> pins)
{
    m_Definition.outputs = std::move(pins);
    return *this;
}

NodeBuilder& NodeBuilder::Keywords(std::vector<std::string> words)
{
    m_Definition.keywords = std::move(words);
    return *this;
}

void NodeBuilder::Execute(NodeRegistry& registry, ExecuteFunction body)
{
    m_Definition.execute = std::move(body);
    // Registration comes last because the definition is passed on as it stands; setters not called
    // leave their defaults.
    registry.RegisterNode(m_Definition);
}

void NodeBuilder::Evaluate(NodeRegistry& registry, EvaluateFunction body)
{
    m_Definition.evaluate = std::move(body);
    registry.RegisterNode(m_Definition);
}

} // namespace Orvek::VisualScript
