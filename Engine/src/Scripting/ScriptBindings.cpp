/*
 * Holds the one ordered table of script API modules and registers them by walking it, and gives
 * that same table out for others to read. It also has two helpers for the modules' functions: a
 * check that a path given by a script stays relative and inside its root, and a queue for work
 * that must wait until the scripts' pass is over. An action enters the queue through
 * DeferUntilAfterScripts during the pass and runs in RunDeferredScriptActions after it. The queue
 * is one static list without a lock, so both calls belong on the same thread.
 */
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

// A static inside the function is built on first use, so queuing works however early it happens.
// The caller gets a reference to the one shared list, not a copy.
std::vector<std::function<void()>>& DeferredActions()
{
    static std::vector<std::function<void()>> sActions;
    return sActions;
}

// Counted in bytes of the UTF-8 text, so a path with accented letters reaches the limit with fewer
// characters. The warning in ValidateScriptAssetPath spells the number out and has to change with
// it.
constexpr std::size_t kMaxAssetPathBytes = 1024;

} // namespace

// The fixed order of the script API, each module with the line the reference pages give it; a module takes its
// place here when it is built.
// clang-format off
#define ORVEK_BINDING_MODULE(FUNCTION, PURPOSE) BindingModule{"Orvek::Scripting::" #FUNCTION, PURPOSE, &FUNCTION}
// The order of rows is the order of registration, and AngelScript resolves the types in a
// declaration when the function is registered. A module that defines a type must therefore stand
// before those that name it: RegisterMathTypes comes before RegisterAIBindings, whose
// Navmesh_GetPathWaypoint returns a Vector3. The macro makes the name text and the function
// pointer from the same word, so they cannot drift apart.
constexpr BindingModule kModules[] = {
    ORVEK_BINDING_MODULE(RegisterMathTypes,
                         "Vector2, Vector3, Vector4 and Quaternion, and the math functions (Sin, Floor, Lerp, ...)"),
    ORVEK_BINDING_MODULE(RegisterEntityTypes,
                         "the Entity id, EntityHandle and its transform: finding, moving and destroying entities"),
    ORVEK_BINDING_MODULE(RegisterInputBindings,
                         "the keyboard, the mouse and gamepads, read directly (Input_*)"),
    ORVEK_BINDING_MODULE(RegisterPhysicsBindings,
                         "3D rigid bodies, forces, ray casts, overlap queries and joints (Physics_*)"),
    ORVEK_BINDING_MODULE(RegisterAudioBindings,
                         "playing sounds and music, audio sources and the mixer's channels (Audio_*, AudioSource_*)"),
    ORVEK_BINDING_MODULE(RegisterSceneBindings,
                         "loading scenes and finding, making and destroying entities (Scene_*, Entity_*)"),
    ORVEK_BINDING_MODULE(RegisterTimeBindings,
                         "the frame's time, the time scale and the clock (Time_*)"),
    ORVEK_BINDING_MODULE(RegisterDebugBindings,
                         "writing lines to \"orvek.log\" (Debug_*)"),
    ORVEK_BINDING_MODULE(RegisterComponentBindings,
                         "reading and changing the components of an entity, one family of functions per component"),
    ORVEK_BINDING_MODULE(RegisterCoroutineBindings,
                         "coroutines: StartCoroutine and the yields that suspend one"),
    ORVEK_BINDING_MODULE(RegisterEventBindings,
                         "named game events with data, sent and listened to (Events_*)"),
    ORVEK_BINDING_MODULE(RegisterTweenBindings,
                         "tweens of an entity's position, rotation, scale and colour (Tween_*)"),
    ORVEK_BINDING_MODULE(RegisterStateMachineBindings,
                         "the \"stateMachine\" component: states, transitions and parameters (SM_*)"),
    ORVEK_BINDING_MODULE(RegisterDialogueBindings,
                         "the \"dialogue\" component: starting, advancing and choosing lines (Dialogue_*)"),
    ORVEK_BINDING_MODULE(RegisterRenderBindings,
                         "render settings and post-process volumes (Render_*, PPVolume_*)"),
    ORVEK_BINDING_MODULE(RegisterNoiseBindings,
                         "seeded gradient, simplex, cellular and fractal noise (Noise_*)"),
    ORVEK_BINDING_MODULE(RegisterVisualScriptBindings,
                         "talking to an entity's node graph: events and variables (VisualScript_*)"),
    ORVEK_BINDING_MODULE(RegisterDataAssetBindings,
                         "data assets (\".orvasset\" files) and their typed values (DataAsset_*)"),
    ORVEK_BINDING_MODULE(RegisterSaveBindings,
                         "save slots, automatic saves and meta values (SaveGame_*, AutoSave_*, Meta_*)"),
    ORVEK_BINDING_MODULE(RegisterNewgroundsBindings,
                         "the web portal's medals and scoreboards (NG_*); the player has no portal client"),
    ORVEK_BINDING_MODULE(RegisterWeatherBindings,
                         "the weather, wind and time of day (Weather_*)"),
    ORVEK_BINDING_MODULE(RegisterGameplayBindings,
                         "quests, cinematics, destructibles and object pools"),
    ORVEK_BINDING_MODULE(RegisterUIBindings,
                         "UI canvases and their elements, and localised strings (UI_*, Loc_*)"),
    ORVEK_BINDING_MODULE(RegisterParticleBindings,
                         "particle emitters: starting, stopping, bursts and their look (Particle_*)"),
    ORVEK_BINDING_MODULE(RegisterPrefabBindings,
                         "spawning prefabs (Prefab_*)"),
    ORVEK_BINDING_MODULE(RegisterStreamingBindings,
                         "level streaming: loading and unloading parts of a level (Streaming_*)"),
    ORVEK_BINDING_MODULE(RegisterFlowerBindings,
                         "the flower parts: stems, petals and their scores (Flower_*)"),
    ORVEK_BINDING_MODULE(RegisterPhysics2DBindings,
                         "2D helpers (Physics2D_*): some read the 3D rigid body, not a Box2D body"),
    ORVEK_BINDING_MODULE(RegisterNetworkBindings,
                         "hosting, joining and replicating a multiplayer game (Net_*)"),
    ORVEK_BINDING_MODULE(RegisterSpriteBindings,
                         "2D sprites and their animations (Sprite_*, SpriteAnim_*)"),
    ORVEK_BINDING_MODULE(RegisterAIBindings,
                         "AI controllers, behaviour trees and the navigation mesh (AI_*, BT_*, Navmesh_*)"),
    ORVEK_BINDING_MODULE(RegisterAccessibilityBindings,
                         "accessibility settings, subtitles, the announcer and the colour-vision filter"),
    ORVEK_BINDING_MODULE(RegisterProceduralBindings,
                         "procedural generators: caves, dungeons, terrain and tiles (ProceduralGen_*)"),
    ORVEK_BINDING_MODULE(RegisterPluginBindings,
                         "plug-ins (Plugin_*); the player loads none"),
    ORVEK_BINDING_MODULE(RegisterAudioGraphBindings,
                         "the audio graph (AudioGraph_*); the player attaches none"),
    ORVEK_BINDING_MODULE(RegisterFlashAPIBindings,
                         "the Flash-style API: display objects, timers and its Math_ functions (Flash_*, Math_*)"),
    ORVEK_BINDING_MODULE(RegisterMIDIBindings,
                         "MIDI input devices and their notes (MIDI_*)"),
    ORVEK_BINDING_MODULE(RegisterInputActionBindings,
                         "named input actions bound to keys and buttons (InputAction_*)"),
    ORVEK_BINDING_MODULE(RegisterHUDBindings,
                         "HUD widgets on the screen: text labels, health and resource bars, the crosshair (HUD_*)"),
    ORVEK_BINDING_MODULE(RegisterTextBindings,
                         "the \"text\" component drawn as its entity's mesh texture (Text_*)"),
    ORVEK_BINDING_MODULE(RegisterElementalBindings,
                         "the elemental store, emitters and surfaces (Elemental_*); the player creates no store"),
    ORVEK_BINDING_MODULE(RegisterRewindBindings,
                         "record and rewind of entities and the scene (Rewind_*)"),
    ORVEK_BINDING_MODULE(RegisterAudioReactiveBindings,
                         "beat clocks, side-chains, parameters and morphs that follow the music"),
};
// clang-format on
#undef ORVEK_BINDING_MODULE

// The engine goes to the modules as it came, without a null test here.
void RegisterAllBindings(asIScriptEngine* engine)
{
    for (const BindingModule& module : kModules) {
        // A module returns nothing, so a refusal inside one cannot stop those after it.
        module.registerModule(engine);
    }
    // Written once the loop has ended, whatever the single registrations returned; it is no proof
    // that each function was accepted.
    ORVEK_LOG_INFO(SCRIPT, "AngelScript bindings registered successfully");
}

// The span points at the constant table itself, so it stays valid for the whole run and costs no
// copy.
std::span<const BindingModule> GetBindingModules() { return kModules; }

// Looks at the text alone and never touches the disk, so a true result does not mean that the file
// exists. The path itself is left unchanged; the caller goes on with its own string.
bool ValidateScriptAssetPath(const std::string& path, const char* caller)
{
    // Refused without a warning, unlike the cases below. From here on path[0] is a real character.
    if (path.empty()) {
        return false;
    }
    // The limit itself is allowed: 1024 bytes pass, 1025 do not.
    if (path.size() > kMaxAssetPathBytes) {
        ORVEK_LOG_WARN(SCRIPT, "%s: path too long (%zu chars, max 1024)", caller, path.size());
        return false;
    }
    // Catches drive letters such as "C:/a.png" by the colon in second place, and rooted or network
    // paths by their leading slash or backslash. The size test comes first so that a path of one
    // character is not read past its end. The rule is the same on every platform.
    if ((path.size() > 1 && path[1] == ':') || path[0] == '/' || path[0] == '\\') {
        ORVEK_LOG_WARN(SCRIPT, "%s: absolute path rejected", caller);
        return false;
    }
    std::string generic = path;
    // Where the platform does not treat a backslash as a separator, "..\a.png" would count as a
    // single file name and its step upwards would not be resolved. The change is made on a copy.
    for (char& c : generic) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Normalising cancels the steps that stay inside: "a/../b.png" becomes "b.png" and passes,
    // while "a/../../b.png" becomes "../b.png" and is refused. The search is for the two dots
    // anywhere in the text, so a name such as "a..b.png" is refused as well.
    if (Platform::PathToUtf8(Platform::PathFromUtf8(generic).lexically_normal()).find("..") != std::string::npos) {
        ORVEK_LOG_WARN(SCRIPT, "%s: path traversal rejected", caller);
        return false;
    }
    return true;
}

// The action runs after the calling script function has returned, so it must own what it captures;
// a reference to a local or to a script argument would be dead by then.
void DeferUntilAfterScripts(std::function<void()> action)
{
    // Calling an empty std::function throws, so an empty one is dropped here and the loop that
    // runs the queue needs no test.
    if (action) {
        DeferredActions().push_back(std::move(action));
    }
}

void RunDeferredScriptActions()
{
    // Taken out first: an action may queue more, which wait for the next frame.
    std::vector<std::function<void()>> actions;
    // The swap leaves the shared list empty at once, so each action is run by one pass only.
    // Looping over the shared list instead would break as soon as an action queued another, since
    // push_back may move the elements.
    actions.swap(DeferredActions());
    // First queued, first run: with two loads queued in one frame, both run and the second works
    // on what the first left.
    for (std::function<void()>& action : actions) {
        action();
    }
}

} // namespace Orvek::Scripting
