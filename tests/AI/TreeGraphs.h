#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/JsonValues.h"

// Behaviour trees for tests, written as the "behaviorTree" record a scene holds and read back through it.
namespace Orvek::Testing {

/// One node: its id, type number, editor y, properties and children (linked from its one output pin).
struct TreeNode {
    uint32_t id;
    uint8_t type;
    float y = 0.0f;
    std::map<std::string, std::string> properties = {};
    std::vector<uint32_t> children = {};
};

/// The record of a tree: node n has input pin 10n and output pin 10n + 1; a child that is not among the nodes
/// is linked to a pin that no node has.
Scene::Json TreeRecord(const std::vector<TreeNode>& nodes, uint32_t rootId, const Scene::Json& extra = {});

/// The component the record reads as.
ECS::BehaviorTreeComponent MakeTree(const std::vector<TreeNode>& nodes, uint32_t rootId, const Scene::Json& extra = {});

} // namespace Orvek::Testing
