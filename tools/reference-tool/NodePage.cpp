#include <string>
#include <vector>

#include "MarkdownTable.h"
#include "ReferencePages.h"
#include "VisualScript/NodeDefinition.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"

namespace Orvek::Reference {

namespace {

using VisualScript::NodeDefinition;
using VisualScript::PinDefinition;
using VisualScript::PinType;

std::string PinTypeName(PinType type)
{
    switch (type) {
    case PinType::Exec: return "exec";
    case PinType::Bool: return "bool";
    case PinType::Float: return "float";
    case PinType::Int: return "int";
    case PinType::String: return "string";
    case PinType::Vector2: return "Vector2";
    case PinType::Vector3: return "Vector3";
    case PinType::Vector4: return "Vector4";
    case PinType::Entity: return "entity";
    case PinType::Any: return "any";
    }
    return "pin type " + std::to_string(static_cast<int>(type));
}

std::string Pins(const std::vector<PinDefinition>& pins)
{
    std::string text;
    for (const PinDefinition& pin : pins) {
        const std::string name = pin.name.empty() ? std::string("(exec)") : pin.name;
        text += (text.empty() ? "" : ", ") + (pin.type == PinType::Exec ? name : name + ": " + PinTypeName(pin.type));
    }
    return text;
}

std::string Kind(const NodeDefinition& node)
{
    using VisualScript::FlagBits;
    using VisualScript::NodeFlag;
    if (node.flags & FlagBits(NodeFlag::Event)) {
        return "event";
    }
    if (node.flags & FlagBits(NodeFlag::Latent)) {
        return "latent";
    }
    return node.IsPure() ? "pure" : "flow";
}

} // namespace

std::string NodesPage(Faults& faults)
{
    std::string contents;
    std::string families;
    std::size_t total = 0;
    for (const VisualScript::NodeFamily& family : VisualScript::BuiltinNodeFamilies()) {
        VisualScript::NodeRegistry registry;
        family.registerFamily(registry);
        if (registry.Count() == 0) {
            faults.push_back(std::string("node family ") + family.name + " registers no node");
        }
        total += registry.Count();
        contents += (contents.empty() ? "" : ", ") + std::string("[") + family.name + "](#" + Anchor(family.name) + ")";
        MarkdownTable table({"type id", "kind", "inputs", "outputs", "what it does"});
        for (const NodeDefinition* node : registry.All()) {
            table.Row({Code(node->typeId), Kind(*node), Pins(node->inputs), Pins(node->outputs), node->description});
        }
        families += "## " + std::string(family.name) + "\n\n" + family.purpose + "\n\n" + table.Text();
    }
    if (total != VisualScript::NodeRegistry::Instance().Count()) {
        faults.push_back("the families register " + std::to_string(total) + " node types, the registry holds " +
                         std::to_string(VisualScript::NodeRegistry::Instance().Count()));
    }
    return "# Node types\n\n"
           "<!-- Written by orvek-reference from the engine's tables: do not edit. -->\n\n"
           "Every built-in node type of a \"visualScript\" graph, by family in catalogue order, with its pins "
           "(name: type; exec pins carry the flow). An event node starts a flow, a flow node runs when the flow "
           "reaches it, a pure node is worked out when an input needs it, and a latent node holds its flow (a "
           "delay). An input left unlinked takes its default.\n\n" +
           contents + ".\n\n" + families;
}

} // namespace Orvek::Reference
