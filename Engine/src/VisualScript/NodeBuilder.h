#pragma once

#include <string>
#include <utility>
#include <vector>

#include "VisualScript/NodeDefinition.h"

namespace Orvek::VisualScript {

class NodeRegistry;

/// A family's shared look: every node of a family shows one category and, mostly, one header colour.
struct NodeLook {
    NodeCategory category = NodeCategory::Script;
    Math::Vector3 headerColor{0.3f, 0.3f, 0.6f};
};

/// A node type in a few lines: id, title and description, then look, flags, pins and keywords, and last the one
/// body, which registers it:
///
///     NodeBuilder("Flow_Gate", "Gate", "Only passes flow when Open is true")
///         .Look(kFlow)
///         .Inputs({MakeExecInputPin(""), MakeBoolPin("Open", In, true)})
///         .Outputs({MakeExecOutputPin("")})
///         .Keywords({"gate", "open"})
///         .Execute(registry, body);
class NodeBuilder {
public:
    NodeBuilder(std::string typeId, std::string title, std::string description);

    NodeBuilder& Look(const NodeLook& look);
    NodeBuilder& Flags(int flags);
    NodeBuilder& Inputs(std::vector<PinDefinition> pins);
    NodeBuilder& Outputs(std::vector<PinDefinition> pins);
    NodeBuilder& Keywords(std::vector<std::string> words);

    /// Sets the body of a node on the execution path and registers the type.
    void Execute(NodeRegistry& registry, ExecuteFunction body);
    /// Sets the body of a pure node and registers the type.
    void Evaluate(NodeRegistry& registry, EvaluateFunction body);

private:
    NodeDefinition m_Definition;
};

/// Short pin directions for the family tables.
inline constexpr PinDirection In = PinDirection::Input;
inline constexpr PinDirection Out = PinDirection::Output;

/// Input k when it holds alternative T, else null; bodies fall back to their own value then.
template <typename T>
const T* InputAs(const std::vector<Value>& inputs, std::size_t k)
{
    return k < inputs.size() ? std::get_if<T>(&inputs[k]) : nullptr;
}

/// Input k when it holds alternative T, else fallback.
template <typename T>
T InputOr(const std::vector<Value>& inputs, std::size_t k, T fallback)
{
    const T* value = InputAs<T>(inputs, k);
    return value != nullptr ? *value : fallback;
}

} // namespace Orvek::VisualScript
