#pragma once

#include <cstdint>
#include <functional>

namespace Orvek::AI {
class Navmesh;
class Pathfinder;
} // namespace Orvek::AI
namespace Orvek::Audio {
class AudioGraphRuntime;
class SimpleAudio;
} // namespace Orvek::Audio
namespace Orvek::ECS {
class World;
struct PostProcessSettings;
} // namespace Orvek::ECS
namespace Orvek::Gameplay {
class RecordRewindSystem;
class TieredSaveSystem;
} // namespace Orvek::Gameplay
namespace Orvek::InputSystem {
class InputActionMap;
class MIDIInput;
} // namespace Orvek::InputSystem
namespace Orvek::Networking {
class NetworkSystem;
class NewgroundsAPI;
} // namespace Orvek::Networking
namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics
namespace Orvek::Plugin {
class PluginSystem;
}
namespace Orvek::Scene {
class SceneManager;
class StreamingManager;
} // namespace Orvek::Scene

namespace Orvek::Scripting {

class CoroutineScheduler;
class ICinematicControl;
class IDestructibleControl;
class IDialogueControl;
class IElementalStore;
class IPoolControl;
class IQuestControl;
class IWeatherControl;
class ScriptAnnouncer;
class ScriptEventBus;
class ScriptRenderSettings;
class ScriptSubtitles;
struct LocalizationFunctions;

/// The fields of the accessibility record that scripts read and change; each points into the record; null
/// while there is no record.
struct AccessibilityFields {
    uint32_t* colorblindMode = nullptr; ///< 0 to 7
    float* colorblindStrength = nullptr;
    float* screenBrightness = nullptr;
    float* screenContrast = nullptr;
    bool* reducedMotion = nullptr;
    bool* disableScreenShake = nullptr;
    bool* disableFlashingLights = nullptr;
    float* fontScale = nullptr;
};

/// What the script API modules may use, handed to the script host as one value. Nothing is owned; a null
/// member makes its module's functions return their defaults.
struct ScriptServices {
    ECS::World* world = nullptr;
    CoroutineScheduler* coroutines = nullptr;
    ScriptEventBus* eventBus = nullptr;

    const AI::Navmesh* navmesh = nullptr;
    AI::Pathfinder* pathfinder = nullptr;
    Audio::SimpleAudio* audio = nullptr;
    Audio::AudioGraphRuntime* audioGraph = nullptr;
    InputSystem::MIDIInput* midi = nullptr;
    InputSystem::InputActionMap* inputActions = nullptr;
    Physics::IPhysicsBackend* physics = nullptr;
    Physics::IPhysicsBackend2D* physics2D = nullptr;
    Scene::SceneManager* scenes = nullptr;
    Scene::StreamingManager* streaming = nullptr;
    Networking::NetworkSystem* network = nullptr;
    Networking::NewgroundsAPI* newgrounds = nullptr;
    Plugin::PluginSystem* plugins = nullptr;

    Gameplay::TieredSaveSystem* saves = nullptr;
    /// The saves the Flash shared-object shim writes through.
    Gameplay::TieredSaveSystem* flashSaves = nullptr;
    Gameplay::RecordRewindSystem* rewind = nullptr;

    IQuestControl* quests = nullptr;
    ICinematicControl* cinematics = nullptr;
    IPoolControl* pools = nullptr;
    IDestructibleControl* destruction = nullptr;
    IDialogueControl* dialogue = nullptr;
    IWeatherControl* weather = nullptr;
    IElementalStore* elemental = nullptr;

    ScriptRenderSettings* render = nullptr;
    /// The block the PostProcess_* functions read and write: the scene's settings, from which the player
    /// rebuilds the block it draws with (so a script value never undoes an accessibility choice).
    ECS::PostProcessSettings* postProcess = nullptr;
    /// Runs after every post-process write and does that rebuild; may be empty.
    std::function<void()> postProcessChanged;
    ScriptSubtitles* subtitles = nullptr;
    ScriptAnnouncer* announcer = nullptr;
    AccessibilityFields accessibility;
    /// Writes the accessibility record to its file.
    std::function<void()> saveAccessibility;
    const LocalizationFunctions* localization = nullptr;
};

/// The services of the host the running script runs on; an empty value when no script runs.
const ScriptServices& ActiveScriptServices();

} // namespace Orvek::Scripting
