/*
 * Works out each node's children once per graph so that ticking a tree need not search its links.
 * The constructor indexes nodes, pins and links by id, follows every output pin's links to the
 * node at the other end and stores the child ids sorted by editor height. ChildrenIndexOf keeps
 * the result on the component and builds a new one when Matches fails, which also ends the life of
 * lists handed out before unless something else still holds the old index.
 */
#include "AI/BehaviorTreeChildren.h"

#include <algorithm>
#include <memory>

#include "ECS/Components/BehaviourComponents.h"

namespace Orvek::AI {

using VisualScript::GraphLink;
using VisualScript::GraphNode;
using VisualScript::NodePin;

BehaviorTreeChildren::BehaviorTreeChildren(const VisualScript::NodeGraph& graph)
    : m_NodesData(graph.nodes.data()), m_NodeCount(graph.nodes.size()), m_LinksData(graph.links.data()),
      m_LinkCount(graph.links.size())
{
    // Each map keeps the first match in list order, as the linear look-ups find it.
    std::unordered_map<uint32_t, const GraphNode*> nodeById;
    std::unordered_map<uint32_t, uint32_t> pinOwner; // pin id to the node id its pin stores
    for (const GraphNode& node : graph.nodes) {
        nodeById.emplace(node.id, &node);
        for (const NodePin& pin : node.inputs) {
            pinOwner.emplace(pin.id, pin.nodeId);
        }
        for (const NodePin& pin : node.outputs) {
            pinOwner.emplace(pin.id, pin.nodeId);
        }
    }
    std::unordered_map<uint32_t, const GraphLink*> linkById;
    std::unordered_map<uint32_t, std::vector<uint32_t>> linksOfPin; // link ids in link order
    for (const GraphLink& link : graph.links) {
        linkById.emplace(link.id, &link);
        linksOfPin[link.startPinId].push_back(link.id);
        // A link with the same pin at both ends is listed once for that pin.
        if (link.endPinId != link.startPinId) {
            linksOfPin[link.endPinId].push_back(link.id);
        }
    }
    struct Child {
        uint32_t id;
        bool found;
        float y;
    };
    std::vector<Child> children;
    for (const auto& [nodeId, node] : nodeById) {
        children.clear();
        for (const NodePin& pin : node->outputs) {
            const auto links = linksOfPin.find(pin.id);
            if (links == linksOfPin.end()) {
                continue;
            }
            for (const uint32_t linkId : links->second) {
                // Cannot throw: the pass that filled linksOfPin entered every one of these link
                // ids in linkById.
                const GraphLink* link = linkById.at(linkId);
                // The direction a link was drawn in does not matter: for output pin 7, both 7 to
                // 12 and 12 to 7 give pin 12.
                const uint32_t otherPin = link->startPinId == pin.id ? link->endPinId : link->startPinId;
                const auto owner = pinOwner.find(otherPin);
                const uint32_t childId = owner != pinOwner.end() ? owner->second : 0;
                // Id 0 stands for a pin without an owner, and a node is never its own child.
                if (childId == 0 || childId == nodeId) {
                    continue;
                }
                const auto child = nodeById.find(childId);
                const bool found = child != nodeById.end();
                children.push_back({childId, found, found ? child->second->positionY : 0.0f});
            }
        }
        if (children.empty()) {
            continue;
        }
        // Stable, and a strict weak order even when a link names no node: those go last.
        std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
            // Children at y 30, missing, 10 come out as 10, 30, missing.
            if (a.found != b.found) {
                return a.found;
            }
            return a.found && a.y < b.y;
        });
        std::vector<uint32_t>& ids = m_Children[nodeId];
        ids.reserve(children.size());
        for (const Child& child : children) {
            ids.push_back(child.id);
        }
    }
}

const std::vector<uint32_t>& BehaviorTreeChildren::Of(uint32_t nodeId) const
{
    // Static, so the reference returned for a childless or unknown node outlives the call.
    static const std::vector<uint32_t> sNone;
    const auto found = m_Children.find(nodeId);
    return found != m_Children.end() ? found->second : sNone;
}

const BehaviorTreeChildren& ChildrenIndexOf(ECS::BehaviorTreeComponent& tree)
{
    if (tree.childrenIndex == nullptr || !tree.childrenIndex->Matches(tree.graph)) {
        tree.childrenIndex = std::make_shared<BehaviorTreeChildren>(tree.graph);
    }
    return *tree.childrenIndex;
}

} // namespace Orvek::AI
