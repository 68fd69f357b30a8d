// The core script functions that read data: an entity's visual-script variables and events, and data assets.

#include <angelscript.h>

#include <string>

#include "Assets/DataAsset.h"
#include "ECS/Components/BehaviourComponents.h"
#include "ECS/World.h"
#include "Logging/Logger.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using Assets::DataAssetRegistry;

// The one way to the component for the three functions below. No world, an entity that is no
// longer valid and a missing component all give null, which the callers treat as nothing to do,
// without a log line. Validity is tested before the component is asked for.
ECS::VisualScriptComponent* VisualScriptOf(uint64_t entity)
{
    ECS::World* world = ActiveScriptServices().world;
    if (world == nullptr || !world->IsValid(entity)) {
        return nullptr;
    }
    return world->GetComponent<ECS::VisualScriptComponent>(entity);
}

} // namespace

void VisualScript_SendEvent(uint64_t entity, const std::string& name)
{
    const ECS::VisualScriptComponent* script = VisualScriptOf(entity);
    if (script == nullptr) {
        return;
    }
    const auto found = script->customEventNodes.find(name);
    // A name mapped to node 0 is treated like a name that is not in the map: both lead to the
    // warning.
    if (found == script->customEventNodes.end() || found->second == 0) {
        // The cast makes the id match %llu on platforms where uint64_t is a different type, such
        // as unsigned long.
        LogDetail::Report(LogLevel::WARN, LogCategory::SCRIPT, __FILE__, __LINE__,
                          "Orvek::Scripting::VisualScript_SendEvent",
                          "VisualScript_SendEvent: No handler for event '%s' on entity %llu", name.c_str(),
                          static_cast<unsigned long long>(entity));
    }
}

void VisualScript_SetVariable(uint64_t entity, const std::string& name, float value)
{
    ECS::VisualScriptComponent* script = VisualScriptOf(entity);
    if (script == nullptr) {
        return;
    }
    ECS::VisualScriptVariable* variable = script->FindVariable(name);
    // Setting never creates a variable. A misspelled name is reported and leaves the component
    // unchanged.
    if (variable == nullptr) {
        LogDetail::Report(LogLevel::WARN, LogCategory::SCRIPT, __FILE__, __LINE__,
                          "Orvek::Scripting::VisualScript_SetVariable",
                          "VisualScript_SetVariable: Variable '%s' not found on entity %llu", name.c_str(),
                          static_cast<unsigned long long>(entity));
        return;
    }
    // From here on the variable holds a float, whatever it held before.
    variable->value = value;
    // Value and type tag describe the same thing and must change together. An integer variable
    // holding 3 that is set to 2.5 becomes a float variable with 2.5.
    variable->type = static_cast<uint8_t>(VisualScript::PinType::Float);
}

// Each step passes null on to the next, so a missing component, an unknown name and a value of
// another type all end in 0, with no warning.
float VisualScript_GetVariable(uint64_t entity, const std::string& name)
{
    ECS::VisualScriptComponent* script = VisualScriptOf(entity);
    const ECS::VisualScriptVariable* variable = script != nullptr ? script->FindVariable(name) : nullptr;
    // get_if gives null unless the variant holds a float right now, and nothing is converted. An
    // integer variable with 3 therefore reads as 0 until VisualScript_SetVariable has turned it
    // into a float.
    const float* value = variable != nullptr ? std::get_if<float>(&variable->value) : nullptr;
    return value != nullptr ? *value : 0.0f;
}

namespace {

// Answers only whether FindAsset returns an asset. The pointer is not kept, and the getters below
// take the asset by name again, so they do not depend on an earlier call to this one.
bool DataAssetLoad(const std::string& asset) { return DataAssetRegistry::Instance().FindAsset(asset) != nullptr; }
float DataAssetGetFloat(const std::string& asset, const std::string& field)
{
    // Scripts cannot choose the last argument. It is fixed at 0 here, and the getters below fix 0,
    // false, an empty string and a default vector in the same way.
    return DataAssetRegistry::Instance().GetFloat(asset, field, 0.0f);
}
int32_t DataAssetGetInt(const std::string& asset, const std::string& field)
{
    return DataAssetRegistry::Instance().GetInt(asset, field, 0);
}
bool DataAssetGetBool(const std::string& asset, const std::string& field)
{
    return DataAssetRegistry::Instance().GetBool(asset, field, false);
}
std::string DataAssetGetString(const std::string& asset, const std::string& field)
{
    return DataAssetRegistry::Instance().GetString(asset, field, std::string());
}
Math::Vector3 DataAssetGetVector3(const std::string& asset, const std::string& field)
{
    return DataAssetRegistry::Instance().GetVector3(asset, field, Math::Vector3{});
}

} // namespace

void RegisterVisualScriptBindings(asIScriptEngine* engine)
{
    // Variables pass through these rows as float only; there is no row for the other types a
    // variable can hold.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void VisualScript_SendEvent(uint64, const string &in)", VisualScript_SendEvent),
        ORVEK_SCRIPT_ROW("void VisualScript_SetVariable(uint64, const string &in, float)", VisualScript_SetVariable),
        ORVEK_SCRIPT_ROW("float VisualScript_GetVariable(uint64, const string &in)", VisualScript_GetVariable),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterVisualScriptBindings", kRows);
}

void RegisterDataAssetBindings(asIScriptEngine* engine)
{
    // One getter per type, as the declared return type fixes what a script receives. The script
    // int is 32 bits wide, like the int32_t returned here. The table is static, so it is built on
    // the first call only.
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("bool DataAsset_Load(const string &in)", DataAssetLoad),
        ORVEK_SCRIPT_ROW("float DataAsset_GetFloat(const string &in, const string &in)", DataAssetGetFloat),
        ORVEK_SCRIPT_ROW("int DataAsset_GetInt(const string &in, const string &in)", DataAssetGetInt),
        ORVEK_SCRIPT_ROW("bool DataAsset_GetBool(const string &in, const string &in)", DataAssetGetBool),
        ORVEK_SCRIPT_ROW("string DataAsset_GetString(const string &in, const string &in)", DataAssetGetString),
        ORVEK_SCRIPT_ROW("Vector3 DataAsset_GetVector3(const string &in, const string &in)", DataAssetGetVector3),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterDataAssetBindings", kRows);
}

} // namespace Orvek::Scripting
