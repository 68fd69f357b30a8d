#pragma once

#include "ECS/Components/BehaviourComponents.h"
#include "Scene/JsonValues.h"

// Record of the gameplay state machine, "stateMachine": its states with their transitions and conditions, the
// current state's name and the parameters the conditions test. The time in the state, the previous state and
// the pending triggers are run-time state and are not stored: a loaded machine starts fresh in its state.
namespace Orvek::Scene {

class SceneRecordTable;

ECS::StateMachineComponent DeserializeStateMachineComponent(const Json& record);
Json SerializeStateMachineComponent(const ECS::StateMachineComponent& machine);

ECS::StateMachineState DeserializeSMState(const Json& record);
Json SerializeSMState(const ECS::StateMachineState& state);
ECS::StateMachineTransition DeserializeSMTransition(const Json& record);
Json SerializeSMTransition(const ECS::StateMachineTransition& transition);
ECS::StateMachineCondition DeserializeSMCondition(const Json& record);
Json SerializeSMCondition(const ECS::StateMachineCondition& condition);

void RegisterStateMachineRecords(SceneRecordTable& table);

} // namespace Orvek::Scene
