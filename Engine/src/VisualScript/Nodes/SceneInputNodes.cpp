/*
 * Adds the visual script nodes that read keyboard, mouse and gamepad, load scenes and control
 * level streaming. The input nodes are pure and ask the static Input functions directly, while
 * scene loading and streaming go through services in the execution context that may be absent. Key
 * codes are checked against the key table and chunk IDs for emptiness in small shared helpers
 * before anything is passed on. Streaming calls are made while the node runs, but a scene load is
 * deferred until the scripts have finished, since it replaces the World under them.
 */
#include <string>

#include "Logging/Logger.h"
#include "Platform/Input.h"
#include "Scene/SceneControl.h"
#include "Scene/StreamingControl.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptServices.h"
#include "VisualScript/NodeRegistry.h"
#include "VisualScript/Nodes/BuiltinNodeFamilies.h"
#include "VisualScript/Nodes/NodeFamilyBasics.h"
#include "VisualScript/Nodes/NodeTargets.h"

namespace Orvek::VisualScript {

namespace {

using Inputs = std::vector<Value>;
using Outputs = std::vector<Value>;

constexpr NodeLook kInput{NodeCategory::Input, {0.9f, 0.7f, 0.2f}};
constexpr NodeLook kScene{NodeCategory::Scene, {0.4f, 0.6f, 0.9f}};
constexpr NodeLook kStreaming{NodeCategory::Streaming, {0.3f, 0.7f, 0.6f}};

/// The key code input when it is an Int inside the key table.
bool KeyInput(const Inputs& in, int32_t& key)
{
    // An input that is not an Int becomes key 0, which then goes through the same range check as a
    // given key.
    key = InputOr<int32_t>(in, 0, 0);
    // The upper bound is exclusive: kKeyCount itself is refused, as is -1. The key is written even
    // when the answer is false, so callers must test the result before using it.
    return key >= 0 && key < Input::kKeyCount;
}

/// A chunk's state, or Unloaded without streaming or for an empty id.
Scene::ChunkState ChunkStateOf(const ExecutionContext& context, const Inputs& in)
{
    const std::string id = InputOr<std::string>(in, 0, "");
    // An empty ID gets the same answer as missing streaming, so the manager is not asked about a
    // chunk without a name.
    if (context.Services().streaming == nullptr || id.empty()) {
        return Scene::ChunkState::Unloaded;
    }
    return context.Services().streaming->GetChunkState(id);
}

/// The force-load and force-unload nodes: the manager's own warnings name a chunk that cannot change.
template <void (Scene::IStreamingControl::*Force)(const std::string&)>
void ForceChunk(ExecutionContext& context, const Inputs& in, Outputs&)
{
    // The manager's method is a template argument, not a captured value, so each instantiation is
    // a plain function with the handler's signature and can be passed to ThenContinue as it
    // stands.
    const std::string id = InputOr<std::string>(in, 0, "");
    // A missing service or an empty ID is skipped without a message; the flow gets no sign that
    // nothing was requested.
    if (context.Services().streaming != nullptr && !id.empty()) {
        (context.Services().streaming->*Force)(id);
    }
}

} // namespace

void RegisterSceneInputNodes(NodeRegistry& registry)
{
    NodeBuilder("Input_IsKeyPressed", "Is Key Pressed", "Check if a key was pressed this frame (single frame)")
        .Look(kInput)
        .Flags(kPure)
        .Inputs({MakeIntPin("Key Code", In, 0)})
        .Outputs({MakeBoolPin("Pressed", Out, false)})
        .Keywords({"input", "key", "pressed", "keyboard", "down"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            int32_t key = 0;
            // The order of the two operands matters: KeyInput fills in key, and a false answer
            // keeps IsKeyPressed from being called with a code outside the table.
            return Value(KeyInput(in, key) && Input::IsKeyPressed(key));
        });
    NodeBuilder("Input_IsKeyDown", "Is Key Down", "Check if a key is currently held down")
        .Look(kInput)
        .Flags(kPure)
        .Inputs({MakeIntPin("Key Code", In, 0)})
        .Outputs({MakeBoolPin("Down", Out, false)})
        .Keywords({"input", "key", "held", "keyboard", "down"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            int32_t key = 0;
            // Same guard as for Is Key Pressed: a code outside the table reads as not held, and
            // Input is not asked.
            return Value(KeyInput(in, key) && Input::IsKeyDown(key));
        });
    // One value for both outputs, as for every pure node: "Y" carries the x position too.
    NodeBuilder("Input_GetMousePosition", "Get Mouse Position", "Get the current mouse cursor position")
        .Look(kInput)
        .Flags(kPure)
        .Outputs({MakeFloatPin("X", Out, 0.0f), MakeFloatPin("Y", Out, 0.0f)})
        .Keywords({"input", "mouse", "position", "cursor", "x", "y"})
        .Evaluate(registry,
                  [](const ExecutionContext&, const Inputs&) { return FloatResult(Input::GetMousePosition().x); });
    // Neither index is checked in this node, in contrast to the key nodes. Both fall back to 0, so
    // an unset "Gamepad Index" reads the first gamepad.
    NodeBuilder("Input_GetAxis", "Get Gamepad Axis", "Get the value of a gamepad axis (-1 to 1)")
        .Look(kInput)
        .Flags(kPure)
        .Inputs({MakeIntPin("Axis", In, 0), MakeIntPin("Gamepad Index", In, 0)})
        .Outputs({MakeFloatPin("Value", Out, 0.0f)})
        .Keywords({"input", "gamepad", "axis", "stick", "joystick", "controller"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs& in) {
            // Input answers 0 for an axis or gamepad out of range and removes the dead zone itself.
            return FloatResult(Input::GetGamepadAxis(InputOr<int32_t>(in, 0, 0), InputOr<int32_t>(in, 1, 0)));
        });

    NodeBuilder("Scene_LoadScene", "Load Scene", "Load a scene by name")
        .Look(kScene)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Scene Name", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"scene", "load", "level", "change", "switch"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     const std::string name = InputOr<std::string>(in, 0, "");
                     // An empty name is treated as nothing to do and returns before the service is
                     // looked at, so it logs nothing.
                     if (name.empty()) {
                         return;
                     }
                     Scene::ISceneControl* scenes = context.Services().scenes;
                     // A missing service is logged here, as the scene change would otherwise fail
                     // to happen with no hint why.
                     if (scenes == nullptr) {
                         ORVEK_LOG_WARN(SCRIPT, "Scene_LoadScene: no SceneManager bound, cannot load '%s'",
                                        name.c_str());
                         return;
                     }
                     // Logged when the load is requested, so the line appears before the scene
                     // manager starts its work. The name is then captured by copy, because the
                     // local string is gone by the time the deferred call runs.
                     ORVEK_LOG_INFO(SCRIPT, "Scene_LoadScene: loading '%s'", name.c_str());
                     // A load replaces the World under the running flow; it waits for the next safe point.
                     Scripting::DeferUntilAfterScripts([scenes, name] { scenes->LoadScene(name); });
                 }));
    NodeBuilder("Scene_GetCurrentScene", "Get Current Scene", "Get the name of the currently loaded scene")
        .Look(kScene)
        .Flags(kPure)
        .Outputs({MakeStringPin("Scene Name", Out, "")})
        .Keywords({"scene", "current", "name", "active", "loaded"})
        .Evaluate(registry, [](const ExecutionContext&, const Inputs&) { return Value(std::string()); });

    // Force Load and Force Unload share ForceChunk and differ only in the manager method named as
    // its template argument. Neither waits for the chunk; a graph that needs the result can poll
    // Get Chunk State or Is Chunk Loaded.
    NodeBuilder("Streaming_ForceLoad", "Force Load Chunk", "Force-load a streaming chunk by ID")
        .Look(kStreaming)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Chunk ID", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"streaming", "load", "chunk", "level"})
        .Execute(registry, ThenContinue(ForceChunk<&Scene::IStreamingControl::ForceLoadChunk>));
    NodeBuilder("Streaming_ForceUnload", "Force Unload Chunk", "Force-unload a streaming chunk by ID")
        .Look(kStreaming)
        .Inputs({MakeExecInputPin(""), MakeStringPin("Chunk ID", In, "")})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"streaming", "unload", "chunk", "level"})
        .Execute(registry, ThenContinue(ForceChunk<&Scene::IStreamingControl::ForceUnloadChunk>));
    NodeBuilder("Streaming_GetState", "Get Chunk State",
                "Get the loading state of a streaming chunk (0=Unloaded, 1=Loading, 2=Loaded, 3=Unloading)")
        .Look(kStreaming)
        .Flags(kPure)
        .Inputs({MakeStringPin("Chunk ID", In, "")})
        .Outputs({MakeIntPin("State", Out, 0)})
        .Keywords({"streaming", "state", "chunk", "status"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // The number is the enum's own value, so the order of ChunkState must agree with the
            // list in the node's description. Reordering the enum would change what existing
            // graphs compare against.
            return Value(static_cast<int32_t>(ChunkStateOf(context, in)));
        });
    NodeBuilder("Streaming_IsLoaded", "Is Chunk Loaded", "Check if a streaming chunk is fully loaded")
        .Look(kStreaming)
        .Flags(kPure)
        .Inputs({MakeStringPin("Chunk ID", In, "")})
        .Outputs({MakeBoolPin("Loaded", Out, false)})
        .Keywords({"streaming", "loaded", "chunk", "check"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs& in) {
            // True for Loaded alone; a chunk that is still loading or already unloading counts as
            // not loaded. An unset ID gives false, since ChunkStateOf answers Unloaded.
            return Value(ChunkStateOf(context, in) == Scene::ChunkState::Loaded);
        });
    NodeBuilder("Streaming_GetLoadedCount", "Get Loaded Chunk Count",
                "Get the number of currently loaded streaming chunks")
        .Look(kStreaming)
        .Flags(kPure)
        .Outputs({MakeIntPin("Count", Out, 0)})
        .Keywords({"streaming", "count", "loaded", "chunks"})
        .Evaluate(registry, [](const ExecutionContext& context, const Inputs&) {
            // Both branches are int32_t so that the result is an Int value, matching the "Count"
            // pin. Without streaming the count is 0, the same as when no chunk is loaded.
            return Value(context.Services().streaming != nullptr
                             ? static_cast<int32_t>(context.Services().streaming->GetLoadedChunkCount())
                             : int32_t{0});
        });
    // Any value that is not a Bool switches streaming on; the unlinked pin's default, false, switches it off.
    NodeBuilder("Streaming_SetEnabled", "Set Streaming Enabled", "Enable or disable the level streaming system")
        .Look(kStreaming)
        .Inputs({MakeExecInputPin(""), MakeBoolPin("Enabled", In, false)})
        .Outputs({MakeExecOutputPin("")})
        .Keywords({"streaming", "enable", "disable", "toggle"})
        .Execute(registry, ThenContinue([](ExecutionContext& context, const Inputs& in, Outputs&) {
                     // Without a streaming service the request is dropped, not remembered, so a
                     // manager bound later does not receive it.
                     if (context.Services().streaming != nullptr) {
                         context.Services().streaming->SetEnabled(InputOr(in, 0, true));
                     }
                 }));
}

} // namespace Orvek::VisualScript
