#pragma once

#include <cstdint>
#include <string>

#include "ECS/Components/BehaviourComponents.h"

// The vocabulary of behaviour trees: node results, node types and the blackboard's two operations.
namespace Orvek::AI {

/// The result of every node; the byte values are stored in the tree's status record.
enum class BTStatus : uint8_t { Running = 0, Success = 1, Failure = 2 };

/// The status record's value for a node that has not been ticked yet.
inline constexpr uint8_t kNotTicked = 3;

/// A node's type number as stored in its meta; 20 and above behave as Root.
enum class BTNodeType : uint8_t {
    Root = 0,
    Selector,
    Sequence,
    Parallel,
    Inverter,
    Repeater,
    Timeout,
    ForceSuccess,
    ForceFailure,
    MoveToTarget,
    AttackTarget,
    Patrol,
    Wait,
    PlayAnimation,
    SetBlackboard,
    TargetInDetectionRange,
    TargetInRange,
    HasTarget,
    BlackboardCompare,
    IsAlive,
};

/// What a node does with its children.
enum class BTNodeCategory : uint8_t { Root = 0, Composite, Decorator, Action, Condition };

namespace Blackboard {

/// Inserts the key when absent, then assigns the value (its type tag goes with it).
void Set(ECS::Blackboard& blackboard, const std::string& key, ECS::BlackboardValue value);
/// Removes every entry.
void Clear(ECS::Blackboard& blackboard);

} // namespace Blackboard

/// The run-time reset of one tree: blackboard, statuses, timers and counters go; the next tick reloads the
/// blackboard defaults. Authored fields and node meta stay.
void ResetBehaviorTree(ECS::BehaviorTreeComponent& tree);

} // namespace Orvek::AI
