/*
 * Turns a compact list of nodes into the JSON record of a behavior tree, and can pass that record
 * through the scene deserializer to get a component.
 */
#include "TreeGraphs.h"

#include "Scene/SceneRecordsAI.h"

namespace Orvek::Testing {

using Scene::Json;

Json TreeRecord(const std::vector<TreeNode>& nodes, uint32_t rootId, const Json& extra)
{
    Json graphNodes = Json::array();
    Json links = Json::array();
    Json meta = Json::array();
    uint32_t linkId = 1;
    for (const TreeNode& node : nodes) {
        // Pin ids derive from the node id: node 2 has input 20 and output 21, so its link to child
        // 3 runs from 21 to 30. Node ids must be unique, or pins collide.
        graphNodes.push_back({{"id", node.id},
                              {"position", {0.0, node.y}},
                              {"inputs", {{{"id", node.id * 10}, {"nodeId", node.id}}}},
                              {"outputs", {{{"id", node.id * 10 + 1}, {"nodeId", node.id}}}}});
        for (const uint32_t child : node.children) {
            links.push_back({{"id", linkId++}, {"startPinId", node.id * 10 + 1}, {"endPinId", child * 10}});
        }
        Json entry = {{"nodeId", node.id}, {"nodeType", node.type}};
        if (!node.properties.empty()) {
            entry["properties"] = node.properties;
        }
        meta.push_back(std::move(entry));
    }
    Json record = {{"graph", {{"nodes", graphNodes}, {"links", links}}}, {"rootNodeId", rootId}, {"nodeMeta", meta}};
    if (extra.is_object()) {
        // Top-level keys in extra replace those built above, so a "graph" key swaps the whole
        // graph; a value that is not an object is ignored.
        record.update(extra);
    }
    return record;
}

ECS::BehaviorTreeComponent MakeTree(const std::vector<TreeNode>& nodes, uint32_t rootId, const Json& extra)
{
    return Scene::DeserializeBehaviorTreeComponent(TreeRecord(nodes, rootId, extra));
}

} // namespace Orvek::Testing
