/*
 * Lets scripts build an entity's state machine, with its states, transitions and method names, and
 * then drive it through the current state, triggers and parameters. Everything is kept in the
 * entity's StateMachineComponent, and these functions only read or write that data: they evaluate
 * no transition and call no state method. States are found by name, so a state must be added
 * before transitions or methods can be attached to it. Calls for an absent machine or state do
 * nothing or return an empty or zero value.
 */
#include "Scripting/ScriptBindingsStateMachine.h"

#include <angelscript.h>

#include <cstdint>
#include <string>

#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::StateMachineComponent;
using ECS::StateMachineState;

constexpr const char* kStateMachineRegistrar = "Orvek::Scripting::RegisterStateMachineBindings";

// Null without a World or without the component. The component is not created on demand, so the
// entity must already have one before any of these functions has an effect.
StateMachineComponent* Machine(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<StateMachineComponent>(entity) : nullptr;
}

// Accepts a null machine so that callers can pass the result of Machine straight in. The names are
// compared exactly, one after another. The returned pointer leads into the states vector and may
// dangle once AddState appends another state.
StateMachineState* FindState(StateMachineComponent* machine, const std::string& name)
{
    if (machine == nullptr) {
        return nullptr;
    }
    for (StateMachineState& state : machine->states) {
        if (state.name == name) {
            return &state;
        }
    }
    return nullptr;
}

void AddState(uint64_t entity, const std::string& name)
{
    StateMachineComponent* machine = Machine(entity);
    // A name that is already present is ignored, which keeps names unique and leaves the existing
    // state's transitions and methods untouched.
    if (machine == nullptr || FindState(machine, name) != nullptr) {
        return;
    }
    StateMachineState state;
    state.name = name;
    machine->states.push_back(std::move(state));
    // The size is tested after the push, so 1 means this was the first state. On an empty machine,
    // adding Idle makes it current, and adding Run next leaves Idle in place. A current state that
    // was already set is kept.
    if (machine->states.size() == 1 && machine->currentState.empty()) {
        machine->currentState = name;
    }
}

// The source state must exist, or the call is ignored. The target is stored by name without a
// lookup, so it may be added later. Repeated calls append repeated transitions.
void AddTransition(uint64_t entity, const std::string& from, const std::string& to)
{
    if (StateMachineState* state = FindState(Machine(entity), from)) {
        ECS::StateMachineTransition transition;
        transition.toState = to;
        state->transitions.push_back(std::move(transition));
    }
}

void SetState(uint64_t entity, const std::string& name)
{
    StateMachineComponent* machine = Machine(entity);
    // Setting the state that is already current changes nothing, so its time keeps running. From
    // Idle at 2.5 seconds, setting Run gives previous Idle, current Run and time 0. The new name
    // is not checked against the list of states; scripts can ask HasState first.
    if (machine != nullptr && machine->currentState != name) {
        // Must come before the next assignment, which overwrites the name being saved.
        machine->previousState = machine->currentState;
        machine->currentState = name;
        machine->timeInState = 0.0f;
    }
}

// The field is a template argument, so each use becomes a plain function taking only the entity,
// which is the shape a script binding row needs.
template <std::string StateMachineComponent::*Field>
std::string GetName(uint64_t entity)
{
    const StateMachineComponent* machine = Machine(entity);
    return machine != nullptr ? machine->*Field : std::string();
}

float GetStateTime(uint64_t entity)
{
    const StateMachineComponent* machine = Machine(entity);
    return machine != nullptr ? machine->timeInState : 0.0f;
}

// Adds to the list without looking for an equal name, so sending one trigger twice leaves two
// entries.
void SendTrigger(uint64_t entity, const std::string& name)
{
    if (StateMachineComponent* machine = Machine(entity)) {
        machine->triggers.push_back(name);
    }
}

// Overwrites the value or adds the entry if the name is new. Bool, float and int values sit in
// separate maps, so one name can hold a different value in each, and a getter of another type does
// not see it.
template <typename T, std::map<std::string, T> StateMachineComponent::*Params>
void SetParam(uint64_t entity, const std::string& name, T value)
{
    if (StateMachineComponent* machine = Machine(entity)) {
        (machine->*Params)[name] = value;
    }
}

/// The parameter, or the type's zero; a getter never adds the entry.
template <typename T, std::map<std::string, T> StateMachineComponent::*Params>
T GetParam(uint64_t entity, const std::string& name)
{
    const StateMachineComponent* machine = Machine(entity);
    if (machine == nullptr) {
        return T{};
    }
    const auto found = (machine->*Params).find(name);
    return found != (machine->*Params).end() ? found->second : T{};
}

bool HasState(uint64_t entity, const std::string& name) { return FindState(Machine(entity), name) != nullptr; }

// Stores only the method's name, for the enter, update or exit field that the template argument
// selects. Nothing here checks that a script has such a method.
template <std::string StateMachineState::*Method>
void SetMethod(uint64_t entity, const std::string& state, const std::string& method)
{
    if (StateMachineState* found = FindState(Machine(entity), state)) {
        found->*Method = method;
    }
}

// An empty result can mean no machine, no such state or no method set; HasState tells the second
// case from the third.
template <std::string StateMachineState::*Method>
std::string GetMethod(uint64_t entity, const std::string& state)
{
    const StateMachineState* found = FindState(Machine(entity), state);
    return found != nullptr ? found->*Method : std::string();
}

} // namespace

void RegisterStateMachineBindings(asIScriptEngine* engine)
{
    using C = StateMachineComponent;
    using S = StateMachineState;
    // In registration order.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void SM_AddState(uint64, const string&in)", AddState),
        ORVEK_SCRIPT_ROW("void SM_AddTransition(uint64, const string&in, const string&in)", AddTransition),
        ORVEK_SCRIPT_ROW("void SM_SetState(uint64, const string&in)", SetState),
        ORVEK_SCRIPT_ROW("string SM_GetCurrentState(uint64)", GetName<&C::currentState>),
        ORVEK_SCRIPT_ROW("string SM_GetPreviousState(uint64)", GetName<&C::previousState>),
        ORVEK_SCRIPT_ROW("float SM_GetStateTime(uint64)", GetStateTime),
        ORVEK_SCRIPT_ROW("void SM_SendTrigger(uint64, const string&in)", SendTrigger),
        ORVEK_SCRIPT_ROW("void SM_SetBool(uint64, const string&in, bool)", SetParam<bool, &C::boolParams>),
        ORVEK_SCRIPT_ROW("bool SM_GetBool(uint64, const string&in)", GetParam<bool, &C::boolParams>),
        ORVEK_SCRIPT_ROW("void SM_SetFloat(uint64, const string&in, float)", SetParam<float, &C::floatParams>),
        ORVEK_SCRIPT_ROW("float SM_GetFloat(uint64, const string&in)", GetParam<float, &C::floatParams>),
        ORVEK_SCRIPT_ROW("void SM_SetInt(uint64, const string&in, int)", SetParam<int32_t, &C::intParams>),
        ORVEK_SCRIPT_ROW("int SM_GetInt(uint64, const string&in)", GetParam<int32_t, &C::intParams>),
        ORVEK_SCRIPT_ROW("bool SM_HasState(uint64, const string&in)", HasState),
        ORVEK_SCRIPT_ROW("void SM_SetOnEnter(uint64, const string&in, const string&in)", SetMethod<&S::onEnter>),
        ORVEK_SCRIPT_ROW("void SM_SetOnUpdate(uint64, const string&in, const string&in)", SetMethod<&S::onUpdate>),
        ORVEK_SCRIPT_ROW("void SM_SetOnExit(uint64, const string&in, const string&in)", SetMethod<&S::onExit>),
        ORVEK_SCRIPT_ROW("string SM_GetOnEnter(uint64, const string&in)", GetMethod<&S::onEnter>),
        ORVEK_SCRIPT_ROW("string SM_GetOnUpdate(uint64, const string&in)", GetMethod<&S::onUpdate>),
        ORVEK_SCRIPT_ROW("string SM_GetOnExit(uint64, const string&in)", GetMethod<&S::onExit>),
    };
    // The registrar name goes along with the rows, and the templates in them are already fixed to
    // one field or map each, so a new parameter type needs its own pair of rows.
    RegisterGlobalFunctions(engine, kStateMachineRegistrar, kRows);
}

} // namespace Orvek::Scripting
