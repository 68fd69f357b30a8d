/*
 * Passes script requests about scene chunks on to the streaming service, looked up afresh on each
 * call. Without that service, commands do nothing and queries return zero or false. Chunk states
 * reach scripts as plain integers, with a matching set of named values registered beside the
 * functions.
 */
#include "Scripting/ScriptBindingsStreaming.h"

#include <string>

#include "Scene/StreamingControl.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

// Refusals (an unknown id, a chunk in the wrong state) are the manager's own log lines.
void StreamingForceLoad(const std::string& id)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.streaming != nullptr) {
        services.streaming->ForceLoadChunk(id);
    }
}

void StreamingForceUnload(const std::string& id)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.streaming != nullptr) {
        services.streaming->ForceUnloadChunk(id);
    }
}

// The 0 returned without a service equals CHUNK_UNLOADED, so scripts see such a chunk as not
// loaded.
int StreamingGetState(const std::string& id)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.streaming != nullptr ? static_cast<int>(services.streaming->GetChunkState(id)) : 0;
}

// True for the Loaded state alone: a chunk that is still loading or already unloading gives false.
bool StreamingIsLoaded(const std::string& id)
{
    const ScriptServices& services = ActiveScriptServices();
    return services.streaming != nullptr && services.streaming->GetChunkState(id) == Scene::ChunkState::Loaded;
}

int StreamingGetLoadedCount()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.streaming != nullptr ? static_cast<int>(services.streaming->GetLoadedChunkCount()) : 0;
}

void StreamingSetEnabled(bool enabled)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.streaming != nullptr) {
        services.streaming->SetEnabled(enabled);
    }
}

// The numbers must stay equal to those of Scene::ChunkState, because StreamingGetState casts that
// enum to int and scripts compare the result with these names.
constexpr EnumValueRow kChunkStates[] = {
    {"CHUNK_UNLOADED", 0},
    {"CHUNK_LOADING", 1},
    {"CHUNK_LOADED", 2},
    {"CHUNK_UNLOADING", 3},
};

} // namespace

void RegisterStreamingBindings(asIScriptEngine* engine)
{
    // One name serves both registration calls, for the enum and for the functions.
    constexpr const char* kName = "Orvek::Scripting::RegisterStreamingBindings";
    static const EnumRow kEnums[] = {ORVEK_SCRIPT_ENUM("ChunkState", kChunkStates)};
    RegisterEnums(engine, kName, kEnums);
    static const BindingRow kRows[] = {
        ORVEK_SCRIPT_ROW("void Streaming_ForceLoad(const string &in)", StreamingForceLoad),
        ORVEK_SCRIPT_ROW("void Streaming_ForceUnload(const string &in)", StreamingForceUnload),
        ORVEK_SCRIPT_ROW("int Streaming_GetState(const string &in)", StreamingGetState),
        ORVEK_SCRIPT_ROW("bool Streaming_IsLoaded(const string &in)", StreamingIsLoaded),
        ORVEK_SCRIPT_ROW("int Streaming_GetLoadedCount()", StreamingGetLoadedCount),
        ORVEK_SCRIPT_ROW("void Streaming_SetEnabled(bool)", StreamingSetEnabled),
    };
    RegisterGlobalFunctions(engine, kName, kRows);
}

} // namespace Orvek::Scripting
