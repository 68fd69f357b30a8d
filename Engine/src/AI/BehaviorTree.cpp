/*
 * Writes and empties blackboards, and returns a tree's run-time fields to their starting state.
 */
#include "AI/BehaviorTree.h"

namespace Orvek::AI {

void Blackboard::Set(ECS::Blackboard& blackboard, const std::string& key, ECS::BlackboardValue value)
{
    // The value parameter is already this function's own copy, so moving it saves copying again.
    blackboard[key] = std::move(value);
}

void Blackboard::Clear(ECS::Blackboard& blackboard) { blackboard.clear(); }

void ResetBehaviorTree(ECS::BehaviorTreeComponent& tree)
{
    tree.blackboard.clear();
    tree.nodeStatus.clear();
    tree.runningNodeId = 0;
    tree.tickTimer = 0.0f;
    tree.blackboardInitialized = false;
    tree.nodeTimers.clear();
    tree.repeatCounters.clear();
    tree.visitBudgetWarned = false;
}

} // namespace Orvek::AI
