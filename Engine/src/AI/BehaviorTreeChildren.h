#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ECS/Data/NodeGraph.h"

namespace Orvek::ECS {
struct BehaviorTreeComponent;
}

namespace Orvek::AI {

/// Every node's children of one tree's graph, found once: the graph's own look-ups are linear scans, so
/// finding the children of a node with many of them on every tick took time that grew with the square of
/// the graph. Each list is what the linear look-ups give (see BehaviorTreeExecutor::GetSortedChildren).
/// Belongs to the one component whose graph it was built from: Matches fails for a copy or a replaced graph.
class BehaviorTreeChildren {
public:
    explicit BehaviorTreeChildren(const VisualScript::NodeGraph& graph);

    /// False once the graph's lists differ from the ones the index was built from.
    bool Matches(const VisualScript::NodeGraph& graph) const
    {
        return m_NodesData == graph.nodes.data() && m_NodeCount == graph.nodes.size() &&
               m_LinksData == graph.links.data() && m_LinkCount == graph.links.size();
    }

    /// The node's children by editor y ascending; empty for a node that is not in the graph.
    const std::vector<uint32_t>& Of(uint32_t nodeId) const;

private:
    const void* m_NodesData;
    std::size_t m_NodeCount;
    const void* m_LinksData;
    std::size_t m_LinkCount;
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_Children;
};

/// The tree's index, built first when it has none or no longer matches its graph.
const BehaviorTreeChildren& ChildrenIndexOf(ECS::BehaviorTreeComponent& tree);

} // namespace Orvek::AI
