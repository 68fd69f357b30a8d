/*
 * Reads and writes the gameplay state machine's record. Conditions, transitions and states are
 * described by constexpr field lists that nest into one another, and the same list drives both
 * directions, so a key is named once. The current state's name and the three parameter maps are
 * handled by hand, because their keys are parameter names and not fixed fields. Parameters may
 * arrive as an object or as an array of pairs, but are saved as an object.
 */
#include "Scene/SceneRecordsStateMachine.h"

#include <map>
#include <string>
#include <utility>

#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using ECS::StateMachineComponent;
using ECS::StateMachineCondition;
using ECS::StateMachineConditionType;
using ECS::StateMachineState;
using ECS::StateMachineTransition;

namespace {

/// Script method names are cut to this many bytes when read.
constexpr std::size_t kMaxMethodNameBytes = 65536;

// Gate for "threshold", as ComparesInt is for "intValue". A FloatGreater condition writes the
// threshold alone, an IntEquals condition the integer alone, and types outside both groups write
// neither.
bool ComparesFloat(const StateMachineCondition& c)
{
    return c.type == StateMachineConditionType::FloatGreater || c.type == StateMachineConditionType::FloatLess;
}
bool ComparesInt(const StateMachineCondition& c)
{
    return c.type == StateMachineConditionType::IntEquals || c.type == StateMachineConditionType::IntNotEquals;
}

// A type outside the known codes reads as a trigger, the default.
constexpr auto kMachineConditionFields = Fields(
    Field("param", &StateMachineCondition::param),
    RangedField("type", &StateMachineCondition::type, 0, static_cast<int64_t>(StateMachineConditionType::Trigger)),
    Field("threshold", &StateMachineCondition::threshold).WrittenWhen(&ComparesFloat),
    Field("intValue", &StateMachineCondition::intValue).WrittenWhen(&ComparesInt));

// The lists are declared from the innermost outwards, since each constexpr list needs the one it
// nests to exist already.
constexpr auto kMachineTransitionFields =
    Fields(Field("toState", &StateMachineTransition::toState),
           ListField("conditions", &StateMachineTransition::conditions, kMachineConditionFields));

constexpr auto kMachineStateFields =
    Fields(Field("name", &StateMachineState::name),
           ListField("transitions", &StateMachineState::transitions, kMachineTransitionFields),
           Field("editorPosition", &StateMachineState::editorPosition),
           BoundedField("onEnter", &StateMachineState::onEnter, kMaxMethodNameBytes, kFieldOmitEmpty),
           BoundedField("onUpdate", &StateMachineState::onUpdate, kMaxMethodNameBytes, kFieldOmitEmpty),
           BoundedField("onExit", &StateMachineState::onExit, kMaxMethodNameBytes, kFieldOmitEmpty));

// Covers "states" alone; the remaining keys of the record belong to the two component functions
// further down.
constexpr auto kStatesFields = Fields(ListField("states", &StateMachineComponent::states, kMachineStateFields));

/// Entries of an object of name to value, in key order.
template <typename T>
void ReadParamObject(const Json& record, const char* key, std::map<std::string, T>& params)
{
    const Json* found = FindField(record, key);
    // A missing key or another form leaves the map as it was, which lets the pair reader try the
    // same key.
    if (found == nullptr || !found->is_object()) {
        return;
    }
    for (const auto& [name, value] : found->items()) {
        // Indexing creates the entry, starting at zero or false, before the conversion fills it in
        // place, so the name is present whatever the value turns out to be.
        ConvertField(value, params[name]);
    }
}

/// Pairs [name, value] of an array; elements that are no pair are skipped. The value is converted before the
/// name is checked, so a pair wrong in both fails on its value.
template <typename T>
void ReadParamPairs(const Json& record, const char* key, std::map<std::string, T>& params)
{
    const Json* found = FindField(record, key);
    if (found == nullptr || !found->is_array()) {
        return;
    }
    for (const Json& pair : *found) {
        // Elements past the second are ignored: ["speed", 2.5, 7] reads as speed = 2.5.
        if (!pair.is_array() || pair.size() < 2) {
            continue;
        }
        // A fresh zero or false for each pair, so nothing carries over from the one before.
        T value{};
        ConvertField(pair[1], value);
        // A name that occurs twice keeps its later value.
        params[JsonToString(pair[0])] = value;
    }
}

} // namespace

// This and the functions below use the very lists that nest inside the machine, so a part
// converted alone has the same form as within its component.
StateMachineCondition DeserializeSMCondition(const Json& record)
{
    return ReadRecordFields<StateMachineCondition>(record, kMachineConditionFields);
}
Json SerializeSMCondition(const StateMachineCondition& condition)
{
    return WriteRecordFields(condition, kMachineConditionFields);
}
StateMachineTransition DeserializeSMTransition(const Json& record)
{
    return ReadRecordFields<StateMachineTransition>(record, kMachineTransitionFields);
}
Json SerializeSMTransition(const StateMachineTransition& transition)
{
    return WriteRecordFields(transition, kMachineTransitionFields);
}
StateMachineState DeserializeSMState(const Json& record)
{
    return ReadRecordFields<StateMachineState>(record, kMachineStateFields);
}
Json SerializeSMState(const StateMachineState& state) { return WriteRecordFields(state, kMachineStateFields); }

StateMachineComponent DeserializeStateMachineComponent(const Json& record)
{
    StateMachineComponent machine;
    ReadField(record, "currentState", machine.currentState);
    // Each key is tried in both forms, and since a value cannot be object and array at once, at
    // most one attempt per key adds entries. The order of the calls decides which bad value is met
    // first when a conversion fails.
    ReadParamObject(record, "boolParams", machine.boolParams);
    ReadParamObject(record, "floatParams", machine.floatParams);
    ReadParamObject(record, "intParams", machine.intParams);
    ReadParamPairs(record, "floatParams", machine.floatParams);
    ReadParamPairs(record, "intParams", machine.intParams);
    ReadParamPairs(record, "boolParams", machine.boolParams);
    ReadFields(record, machine, kStatesFields);
    return machine;
}

Json SerializeStateMachineComponent(const StateMachineComponent& machine)
{
    Json out = Json::object();
    out["currentState"] = machine.currentState;
    // All three parameter objects are written even when empty, in the form ReadParamObject takes
    // back.
    Json bools = Json::object();
    for (const auto& [name, value] : machine.boolParams) {
        bools[name] = value;
    }
    // Unrounded: a parameter a hair above its threshold must stay above it after a save.
    Json floats = Json::object();
    for (const auto& [name, value] : machine.floatParams) {
        floats[name] = WriteRawFloat(value);
    }
    Json ints = Json::object();
    for (const auto& [name, value] : machine.intParams) {
        ints[name] = value;
    }
    out["boolParams"] = std::move(bools);
    out["floatParams"] = std::move(floats);
    out["intParams"] = std::move(ints);
    WriteFields(out, machine, kStatesFields);
    return out;
}

void RegisterStateMachineRecords(SceneRecordTable& table)
{
    // The attached description knows "states" alone; the parameters and the current state pass
    // through the two functions given here.
    table.Add(DescribedBy<StateMachineComponent, kStatesFields>(
        MakeSceneRecord<StateMachineComponent, &DeserializeStateMachineComponent, &SerializeStateMachineComponent>()));
}

} // namespace Orvek::Scene
