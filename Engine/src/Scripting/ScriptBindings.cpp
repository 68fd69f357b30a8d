#include "Scripting/ScriptBindings.h"

#include <angelscript.h>

#include <filesystem>
#include <vector>

#include "Logging/Logger.h"
#include "Platform/Utf8Path.h"
#include "Scripting/FlashAPIShim.h"
#include "Scripting/NewgroundsBindings.h"
#include "Scripting/ScriptBindingsAI.h"
#include "Scripting/ScriptBindingsAccessibility.h"
#include "Scripting/ScriptBindingsAudio.h"
#include "Scripting/ScriptBindingsAudioReactive.h"
#include "Scripting/ScriptBindingsComponents.h"
#include "Scripting/ScriptBindingsDialogue.h"
#include "Scripting/ScriptBindingsElemental.h"
#include "Scripting/ScriptBindingsFlower.h"
#include "Scripting/ScriptBindingsGameplay.h"
#include "Scripting/ScriptBindingsHUD.h"
#include "Scripting/ScriptBindingsInput.h"
#include "Scripting/ScriptBindingsNetworking.h"
#include "Scripting/ScriptBindingsNoise.h"
#include "Scripting/ScriptBindingsParticles.h"
#include "Scripting/ScriptBindingsPhysics.h"
#include "Scripting/ScriptBindingsPlugin.h"
#include "Scripting/ScriptBindingsPrefab.h"
#include "Scripting/ScriptBindingsProcedural.h"
#include "Scripting/ScriptBindingsRender.h"
#include "Scripting/ScriptBindingsSave.h"
#include "Scripting/ScriptBindingsScene.h"
#include "Scripting/ScriptBindingsSprite.h"
#include "Scripting/ScriptBindingsStateMachine.h"
#include "Scripting/ScriptBindingsStreaming.h"
#include "Scripting/ScriptBindingsTween.h"
#include "Scripting/ScriptBindingsUI.h"
#include "Scripting/ScriptBindingsWeather.h"

namespace Orvek::Scripting {

namespace {

std::vector<std::function<void()>>& DeferredActions()
{
    static std::vector<std::function<void()>> sActions;
    return sActions;
}

constexpr std::size_t kMaxAssetPathBytes = 1024;

} // namespace

// The fixed order of the script API; a module takes its place here when it is built.
// clang-format off
#define ORVEK_BINDING_MODULE(FUNCTION) BindingModule{"Orvek::Scripting::" #FUNCTION, &FUNCTION}
constexpr BindingModule kModules[] = {
    ORVEK_BINDING_MODULE(RegisterMathTypes),
    ORVEK_BINDING_MODULE(RegisterEntityTypes),
    ORVEK_BINDING_MODULE(RegisterInputBindings),
    ORVEK_BINDING_MODULE(RegisterPhysicsBindings),
    ORVEK_BINDING_MODULE(RegisterAudioBindings),
    ORVEK_BINDING_MODULE(RegisterSceneBindings),
    ORVEK_BINDING_MODULE(RegisterTimeBindings),
    ORVEK_BINDING_MODULE(RegisterDebugBindings),
    ORVEK_BINDING_MODULE(RegisterComponentBindings),
    ORVEK_BINDING_MODULE(RegisterCoroutineBindings),
    ORVEK_BINDING_MODULE(RegisterEventBindings),
    ORVEK_BINDING_MODULE(RegisterTweenBindings),
    ORVEK_BINDING_MODULE(RegisterStateMachineBindings),
    ORVEK_BINDING_MODULE(RegisterDialogueBindings),
    ORVEK_BINDING_MODULE(RegisterRenderBindings),
    ORVEK_BINDING_MODULE(RegisterNoiseBindings),
    ORVEK_BINDING_MODULE(RegisterVisualScriptBindings),
    ORVEK_BINDING_MODULE(RegisterDataAssetBindings),
    ORVEK_BINDING_MODULE(RegisterSaveBindings),
    ORVEK_BINDING_MODULE(RegisterNewgroundsBindings),
    ORVEK_BINDING_MODULE(RegisterWeatherBindings),
    ORVEK_BINDING_MODULE(RegisterGameplayBindings),
    ORVEK_BINDING_MODULE(RegisterUIBindings),
    ORVEK_BINDING_MODULE(RegisterParticleBindings),
    ORVEK_BINDING_MODULE(RegisterPrefabBindings),
    ORVEK_BINDING_MODULE(RegisterStreamingBindings),
    ORVEK_BINDING_MODULE(RegisterFlowerBindings),
    ORVEK_BINDING_MODULE(RegisterPhysics2DBindings),
    ORVEK_BINDING_MODULE(RegisterNetworkBindings),
    ORVEK_BINDING_MODULE(RegisterSpriteBindings),
    ORVEK_BINDING_MODULE(RegisterAIBindings),
    ORVEK_BINDING_MODULE(RegisterAccessibilityBindings),
    ORVEK_BINDING_MODULE(RegisterProceduralBindings),
    ORVEK_BINDING_MODULE(RegisterPluginBindings),
    ORVEK_BINDING_MODULE(RegisterAudioGraphBindings),
    ORVEK_BINDING_MODULE(RegisterFlashAPIBindings),
    ORVEK_BINDING_MODULE(RegisterMIDIBindings),
    ORVEK_BINDING_MODULE(RegisterInputActionBindings),
    ORVEK_BINDING_MODULE(RegisterHUDBindings),
    ORVEK_BINDING_MODULE(RegisterTextBindings),
    ORVEK_BINDING_MODULE(RegisterElementalBindings),
    ORVEK_BINDING_MODULE(RegisterRewindBindings),
    ORVEK_BINDING_MODULE(RegisterAudioReactiveBindings),
};
// clang-format on
#undef ORVEK_BINDING_MODULE

void RegisterAllBindings(asIScriptEngine* engine)
{
    for (const BindingModule& module : kModules) {
        module.registerModule(engine);
    }
    ORVEK_LOG_INFO(SCRIPT, "AngelScript bindings registered successfully");
}

std::span<const BindingModule> GetBindingModules() { return kModules; }

bool ValidateScriptAssetPath(const std::string& path, const char* caller)
{
    if (path.empty()) {
        return false;
    }
    if (path.size() > kMaxAssetPathBytes) {
        ORVEK_LOG_WARN(SCRIPT, "%s: path too long (%zu chars, max 1024)", caller, path.size());
        return false;
    }
    if ((path.size() > 1 && path[1] == ':') || path[0] == '/' || path[0] == '\\') {
        ORVEK_LOG_WARN(SCRIPT, "%s: absolute path rejected", caller);
        return false;
    }
    std::string generic = path;
    for (char& c : generic) {
        if (c == '\\') {
            c = '/';
        }
    }
    if (Platform::PathToUtf8(Platform::PathFromUtf8(generic).lexically_normal()).find("..") != std::string::npos) {
        ORVEK_LOG_WARN(SCRIPT, "%s: path traversal rejected", caller);
        return false;
    }
    return true;
}

void DeferUntilAfterScripts(std::function<void()> action)
{
    if (action) {
        DeferredActions().push_back(std::move(action));
    }
}

void RunDeferredScriptActions()
{
    // Taken out first: an action may queue more, which wait for the next frame.
    std::vector<std::function<void()>> actions;
    actions.swap(DeferredActions());
    for (std::function<void()>& action : actions) {
        action();
    }
}

} // namespace Orvek::Scripting
