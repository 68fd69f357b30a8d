/*
 * Drives named states whose transitions depend on parameters and triggers stored in the component.
 * For each entity, Update enters the first state if none is current, then looks for a transition
 * out of the current state. It either takes that transition, calling the exit and enter methods,
 * or adds time and calls the update method. Those methods run script code that can move or remove
 * the component, so pointers into it are dropped at every call and names are carried across as
 * copies.
 */
#include "Gameplay/StateMachineSystem.h"

#include <algorithm>
#include <vector>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Gameplay/ScriptMethodCall.h"

namespace Orvek::Gameplay {

namespace {

using ECS::StateMachineComponent;
using ECS::StateMachineConditionType;

/// Index of the first state of that name, or -1.
int FindState(const StateMachineComponent& machine, const std::string& name)
{
    // States are identified by name, so with duplicate names the first one hides the others.
    for (size_t i = 0; i < machine.states.size(); ++i) {
        if (machine.states[i].name == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <typename T>
const T* Find(const std::map<std::string, T>& params, const std::string& name)
{
    // Null tells a missing parameter apart from one that is stored as false or 0.
    const auto it = params.find(name);
    return it != params.end() ? &it->second : nullptr;
}

} // namespace

bool StateMachineConditionHolds(const StateMachineComponent& machine, const ECS::StateMachineCondition& condition)
{
    // A parameter that was never set fails its condition whichever way it is phrased: BoolFalse
    // and IntNotEquals do not hold for a missing name. Both float comparisons are strict, so a
    // value equal to the threshold satisfies neither.
    switch (condition.type) {
    case StateMachineConditionType::BoolTrue:
    case StateMachineConditionType::BoolFalse: {
        const bool* value = Find(machine.boolParams, condition.param);
        return value != nullptr && *value == (condition.type == StateMachineConditionType::BoolTrue);
    }
    case StateMachineConditionType::FloatGreater: {
        const float* value = Find(machine.floatParams, condition.param);
        return value != nullptr && *value > condition.threshold;
    }
    case StateMachineConditionType::FloatLess: {
        const float* value = Find(machine.floatParams, condition.param);
        return value != nullptr && *value < condition.threshold;
    }
    case StateMachineConditionType::IntEquals: {
        const int32_t* value = Find(machine.intParams, condition.param);
        return value != nullptr && *value == condition.intValue;
    }
    case StateMachineConditionType::IntNotEquals: {
        const int32_t* value = Find(machine.intParams, condition.param);
        return value != nullptr && *value != condition.intValue;
    }
    case StateMachineConditionType::Trigger:
        // Testing a trigger leaves it set; Update removes it only when a transition that uses it
        // is taken.
        return std::find(machine.triggers.begin(), machine.triggers.end(), condition.param) != machine.triggers.end();
    }
    return false;
}

void StateMachineSystem::Update(ECS::World& world, float dt)
{
    if (!m_Enabled) {
        return;
    }
    // State methods run in the middle of the walk and may add states or state machines, which moves the
    // states and the components: names are copied before each call and the component is fetched again after.
    auto call = [&](ECS::Entity entity, const std::string& method) {
        CallScriptMethod(m_ScriptEngine, world, entity, method, m_Declaration);
        // Returns the component as it is after the call, or null if the method removed it or its
        // entity. An empty method name calls nothing and just fetches it.
        return world.GetComponent<StateMachineComponent>(entity);
    };
    const std::vector<ECS::Entity> entities = world.GetEntitiesWith<StateMachineComponent>();
    for (const ECS::Entity entity : entities) {
        StateMachineComponent* machine = world.GetComponent<StateMachineComponent>(entity);
        if (machine == nullptr) {
            continue;
        }
        // Runs only while no state is current. The entity carries on below, so it can leave its
        // first state in the same frame it entered it.
        if (machine->currentState.empty() && !machine->states.empty()) {
            machine->currentState = machine->states.front().name;
            machine->timeInState = 0.0f;
            const std::string onEnter = machine->states.front().onEnter;
            if ((machine = call(entity, onEnter)) == nullptr) {
                continue;
            }
        }
        // Looked up by name after the enter method, which may have changed the current state or
        // the list.
        const int stateIndex = FindState(*machine, machine->currentState);
        // A current state that matches no entry has no methods or transitions, so only its time
        // runs on.
        if (stateIndex < 0) {
            machine->timeInState += dt;
            continue;
        }
        const ECS::StateMachineState& state = machine->states[static_cast<size_t>(stateIndex)];
        const ECS::StateMachineTransition* taken = nullptr;
        for (const ECS::StateMachineTransition& transition : state.transitions) {
            // Transitions are tried in list order and the first whose conditions all hold wins.
            // One without conditions is never taken; all_of alone would accept it at once.
            if (!transition.conditions.empty() &&
                std::all_of(
                    transition.conditions.begin(), transition.conditions.end(),
                    [&](const ECS::StateMachineCondition& c) { return StateMachineConditionHolds(*machine, c); })) {
                taken = &transition;
                break;
            }
        }
        if (taken == nullptr) {
            // Time is added before the update method runs, so the script sees a total that
            // includes this frame.
            machine->timeInState += dt;
            const std::string onUpdate = state.onUpdate;
            call(entity, onUpdate);
            continue;
        }
        // Copied now because taken points into the state list, which the exit method may move.
        const std::string toState = taken->toState;
        // Triggers are used up before the exit method runs, so one set by that method survives for
        // a later transition. Each trigger condition removes one entry: a trigger set twice is
        // still set once afterwards.
        for (const ECS::StateMachineCondition& condition : taken->conditions) {
            if (condition.type == StateMachineConditionType::Trigger) {
                const auto found = std::find(machine->triggers.begin(), machine->triggers.end(), condition.param);
                if (found != machine->triggers.end()) {
                    machine->triggers.erase(found);
                }
            }
        }
        const std::string onExit = state.onExit;
        if ((machine = call(entity, onExit)) == nullptr) {
            continue;
        }
        // The exit method has run with the old state still current; the switch comes after it and
        // before the enter method, which sees the new state with its time at 0.
        machine->previousState = machine->currentState;
        machine->currentState = toState;
        machine->timeInState = 0.0f;
        // An unknown target name still becomes the current state, only without an enter method.
        // The new state's update method and transitions wait for the next frame.
        if (const int next = FindState(*machine, toState); next >= 0) {
            const std::string onEnter = machine->states[static_cast<size_t>(next)].onEnter;
            call(entity, onEnter);
        }
    }
}

} // namespace Orvek::Gameplay
