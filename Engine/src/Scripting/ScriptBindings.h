#pragma once

#include <functional>
#include <span>
#include <string>

class asIScriptEngine;

namespace Orvek::ECS {
class World;
}

// The script API's registration. Each module registers once, in the fixed order of RegisterAllBindings; its
// functions read the services of the host the running script runs on and return defaults while one is null.
namespace Orvek::Scripting {

class CoroutineScheduler;
class ScriptEventBus;
class ScriptEngine;

/// One script API module: the qualified name its refusals are logged under, and its registration function.
struct BindingModule {
    const char* qualifiedName;
    const char* purpose; ///< what a game does with it, in one line of the game maker's reference
    void (*registerModule)(asIScriptEngine* engine);
};

/// Registers every script API module in its fixed order; failures are logged and registration goes on.
void RegisterAllBindings(asIScriptEngine* engine);
/// The modules RegisterAllBindings registers, in their order; a module not built yet has no row.
std::span<const BindingModule> GetBindingModules();

/// Value types Vector2, Vector3, Vector4, Quaternion and the global math functions.
void RegisterMathTypes(asIScriptEngine* engine);
/// Typedef Entity, reference type EntityHandle and value type TransformProxy.
void RegisterEntityTypes(asIScriptEngine* engine);
/// Time_* functions.
void RegisterTimeBindings(asIScriptEngine* engine);
/// Debug_Log, Debug_LogWarning, Debug_LogError.
void RegisterDebugBindings(asIScriptEngine* engine);
/// StartCoroutine and the three yields.
void RegisterCoroutineBindings(asIScriptEngine* engine);
/// EventData, EventCallback and the Events_* functions.
void RegisterEventBindings(asIScriptEngine* engine);
/// VisualScript_SendEvent, VisualScript_SetVariable, VisualScript_GetVariable.
void RegisterVisualScriptBindings(asIScriptEngine* engine);
/// DataAsset_Load and the five typed getters over the process-wide data-asset registry.
void RegisterDataAssetBindings(asIScriptEngine* engine);

/// True when a script-supplied asset path may be used: relative, at most 1024 bytes, no "..". caller names
/// the script function in the warning.
bool ValidateScriptAssetPath(const std::string& path, const char* caller);

/// The frame-time values read by the Time_* functions; the player advances them once per simulated frame.
void AdvanceScriptTime(float dt);
/// The time scale scripts set with Time_SetTimeScale.
float GetScriptTimeScale();

/// Queues work that would replace script components (a scene or save load) until the scripts' pass is over.
void DeferUntilAfterScripts(std::function<void()> action);
/// Runs the queued work in order; the player calls it right after the scripts and coroutines of a frame.
void RunDeferredScriptActions();

} // namespace Orvek::Scripting
