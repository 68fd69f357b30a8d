#pragma once

#include <cstdint>
#include <vector>

#include "AI/BehaviorTree.h"

namespace Orvek::ECS {
class World;
struct AIControllerComponent;
struct TransformComponent;
} // namespace Orvek::ECS

namespace Orvek::AI {

/// Node visits allowed in one tick. A graph may list a child twice or link back to an ancestor, so a small
/// tree can fan out to 2^64 visits before the depth limit; past the budget nodes fail.
inline constexpr uint32_t kTickVisitBudget = 10000;

/// What one tick of one tree works on; the component pointers are fetched once per tick.
struct BehaviorTreeContext {
    ECS::World* world = nullptr;
    ECS::Entity entity = ECS::kNullEntity;
    ECS::BehaviorTreeComponent* tree = nullptr;
    ECS::AIControllerComponent* ai = nullptr;     ///< the entity's, or null
    ECS::TransformComponent* transform = nullptr; ///< the entity's, or null
    float dt = 0.0f;
    uint32_t visitsLeft = kTickVisitBudget;
    bool budgetExhausted = false; ///< a node was refused because the budget ran out
};

/// Walks a tree from its root once per tick. Holds no state: every tick starts again at the root, and only
/// the tree's timers and repeat counters carry over.
class BehaviorTreeExecutor {
public:
    /// One tick; Failure without ticking anything when the tree is disabled or has no root. Warns once per
    /// tree (until its next reset) when the tick ran out of visits.
    BTStatus TickTree(ECS::World& world, ECS::Entity entity, ECS::BehaviorTreeComponent& tree, float dt) const;

    /// Ticks one node at a depth (the root is 0); records its result in the tree.
    BTStatus TickNode(BehaviorTreeContext& context, uint32_t nodeId, int depth) const;
    BTStatus TickComposite(BehaviorTreeContext& context, uint32_t nodeId, const ECS::BehaviorTreeNodeMeta& meta,
                           int depth) const;
    BTStatus TickDecorator(BehaviorTreeContext& context, uint32_t nodeId, const ECS::BehaviorTreeNodeMeta& meta,
                           int depth) const;
    BTStatus TickAction(BehaviorTreeContext& context, uint32_t nodeId, const ECS::BehaviorTreeNodeMeta& meta) const;
    BTStatus TickCondition(BehaviorTreeContext& context, uint32_t nodeId, const ECS::BehaviorTreeNodeMeta& meta) const;

    /// The node's children through its output pins, by editor y ascending (a stable order: equal y keep
    /// their link order, links to missing nodes come last). A node linked twice is listed twice. Found once
    /// per graph; the list lives as long as the tree's graph is not replaced.
    const std::vector<uint32_t>& GetSortedChildren(const BehaviorTreeContext& context, uint32_t nodeId) const;

    static BTNodeCategory GetNodeCategory(uint8_t nodeType);
};

} // namespace Orvek::AI
