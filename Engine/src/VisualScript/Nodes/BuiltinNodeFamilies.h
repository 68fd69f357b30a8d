#pragma once

namespace Orvek::VisualScript {

class NodeRegistry;

// One function per node family, each registering its types with NodeBuilder; RegisterBuiltinNodes calls
// them in catalogue order.

/// Events, flow control, variables and function subgraphs.
void RegisterFlowNodes(NodeRegistry& registry);
/// The three print nodes.
void RegisterDebugNodes(NodeRegistry& registry);

} // namespace Orvek::VisualScript
