#pragma once

#include <cstdint>
#include <functional>

namespace Orvek::AI {
class IPathSearch;
class Navmesh;
} // namespace Orvek::AI
namespace Orvek::Audio {
class IAudioControl;
class IAudioGraphControl;
} // namespace Orvek::Audio
namespace Orvek::ECS {
class World;
}
namespace Orvek::Gameplay {
class IRewindControl;
class ISaveControl;
} // namespace Orvek::Gameplay
namespace Orvek::InputSystem {
class IInputActionControl;
class IMIDIControl;
} // namespace Orvek::InputSystem
namespace Orvek::Networking {
class INetworkControl;
class INetworkEntityControl;
class IPortalControl;
class IRPCControl;
} // namespace Orvek::Networking
namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics
namespace Orvek::Plugin {
class IPluginControl;
}
namespace Orvek::Scene {
class ISceneControl;
class IStreamingControl;
} // namespace Orvek::Scene

namespace Orvek::Scripting {

class CoroutineScheduler;
class ICinematicControl;
class IDestructibleControl;
class IDialogueControl;
class IElementalStore;
class IHudControl;
class IPoolControl;
class IPostProcessControl;
class IQuestControl;
class IScriptCalls;
class IWaterControl;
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

/// What the script API modules and the graphs' node families may use, one value: the player builds it from its
/// services and hands it to the script host and to the graph executor. A member is the narrow face of a service
/// (what game code may do with it, not its owner's controls), but for two: the World, which scripts and graphs
/// read and change as it stands, and the physics back-ends, handed whole with the Step only their owner calls.
/// Nothing is owned; a null member makes the functions and nodes that need it take their null path (do nothing,
/// return their defaults).
struct ScriptServices {
    ECS::World* world = nullptr;
    CoroutineScheduler* coroutines = nullptr;
    ScriptEventBus* eventBus = nullptr;
    /// Calls into the scripts from outside them (the graphs' script node).
    IScriptCalls* scriptCalls = nullptr;

    const AI::Navmesh* navmesh = nullptr;
    AI::IPathSearch* pathfinder = nullptr;
    Audio::IAudioControl* audio = nullptr;
    Audio::IAudioGraphControl* audioGraph = nullptr;
    InputSystem::IMIDIControl* midi = nullptr;
    InputSystem::IInputActionControl* inputActions = nullptr;
    Physics::IPhysicsBackend* physics = nullptr;
    Physics::IPhysicsBackend2D* physics2D = nullptr;
    Scene::ISceneControl* scenes = nullptr;
    Scene::IStreamingControl* streaming = nullptr;
    Networking::INetworkControl* network = nullptr;
    /// The replicated entities of network's session.
    Networking::INetworkEntityControl* networkEntities = nullptr;
    /// The remote procedures of network's session.
    Networking::IRPCControl* rpcs = nullptr;
    Networking::IPortalControl* newgrounds = nullptr;
    Plugin::IPluginControl* plugins = nullptr;

    Gameplay::ISaveControl* saves = nullptr;
    /// The saves the Flash shared-object shim writes through.
    Gameplay::ISaveControl* flashSaves = nullptr;
    Gameplay::IRewindControl* rewind = nullptr;

    IQuestControl* quests = nullptr;
    ICinematicControl* cinematics = nullptr;
    IPoolControl* pools = nullptr;
    IDestructibleControl* destruction = nullptr;
    IDialogueControl* dialogue = nullptr;
    IWeatherControl* weather = nullptr;
    IWaterControl* water = nullptr;
    IElementalStore* elemental = nullptr;

    ScriptRenderSettings* render = nullptr;
    /// The block the PostProcess_* functions and the effect nodes read and write.
    IPostProcessControl* postProcess = nullptr;
    IHudControl* hud = nullptr;
    ScriptSubtitles* subtitles = nullptr;
    ScriptAnnouncer* announcer = nullptr;
    AccessibilityFields accessibility;
    /// Writes the accessibility record to its file.
    std::function<void()> saveAccessibility;
    const LocalizationFunctions* localization = nullptr;
};

/// The services of the host whose run (ScriptEngine::Execute) is innermost on this thread; null outside every run.
/// Only that run sets it. Natives read it on every call: asking the script library which context runs would cost
/// a call about as much as its own work.
extern thread_local constinit const ScriptServices* tRunningScriptServices;
/// The services of the host of the library's active context: for a script run past ScriptEngine::Execute.
const ScriptServices& ActiveContextScriptServices();

/// The services of the host the running script runs on; an empty value when no script runs.
inline const ScriptServices& ActiveScriptServices()
{
    const ScriptServices* running = tRunningScriptServices;
    return running != nullptr ? *running : ActiveContextScriptServices();
}

} // namespace Orvek::Scripting
