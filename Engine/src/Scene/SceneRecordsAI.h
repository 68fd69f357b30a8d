#pragma once

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/JsonValues.h"

// Records of the AI components: "aiController" (the controller's tuning) and "behaviorTree" (the tree's graph,
// node parameters, blackboard defaults and tick settings).
namespace Orvek::Scene {

ECS::AIControllerComponent DeserializeAIControllerComponent(const Json& record);
Json SerializeAIControllerComponent(const ECS::AIControllerComponent& ai);

ECS::BehaviorTreeComponent DeserializeBehaviorTreeComponent(const Json& record);
Json SerializeBehaviorTreeComponent(const ECS::BehaviorTreeComponent& tree);

/// One typed value {"type", "value"}: a missing type reads as a string, a missing value as the type's zero.
ECS::BlackboardValue DeserializeBlackboardValue(const Json& value);
Json SerializeBlackboardValue(const ECS::BlackboardValue& value);

} // namespace Orvek::Scene
