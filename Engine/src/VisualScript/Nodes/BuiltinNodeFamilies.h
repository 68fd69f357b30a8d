#pragma once

namespace Orvek::VisualScript {

class NodeRegistry;

// One function per node family, each registering its types with NodeBuilder; RegisterBuiltinNodes calls
// them in catalogue order.

/// Events, flow control, variables and function subgraphs.
void RegisterFlowNodes(NodeRegistry& registry);
/// Arithmetic, rounding, trigonometry and the two random nodes.
void RegisterMathNodes(NodeRegistry& registry);
/// Float comparisons and Bool operators.
void RegisterLogicNodes(NodeRegistry& registry);
/// Building, taking apart and measuring Vector3s.
void RegisterVectorNodes(NodeRegistry& registry);
/// The three print nodes.
void RegisterDebugNodes(NodeRegistry& registry);

} // namespace Orvek::VisualScript
