#pragma once

#include <cstdint>
#include <functional>

namespace Orvek::Physics {
class IPhysicsBackend;
class IPhysicsBackend2D;
} // namespace Orvek::Physics
namespace Orvek::Scripting {
class ScriptEngine;
}
namespace Orvek::Networking {
class NetworkSystem;
}
namespace Orvek::Scene {
class StreamingManager;
class SceneManager;
} // namespace Orvek::Scene
namespace Orvek::Audio {
class SimpleAudio;
class AudioGraphRuntime;
} // namespace Orvek::Audio
namespace Orvek::GUI {
class HUDWidgetSystem;
class SubtitleSystem;
} // namespace Orvek::GUI
namespace Orvek::Accessibility {
class AccessibilityAnnouncer;
}
namespace Orvek::ECS {
struct PostProcessSettings;
}
namespace Orvek::Simulation {
class WeatherSystem;
class Water3DSurface;
class ElementalSimulation;
} // namespace Orvek::Simulation
namespace Orvek::Gameplay {
class TieredSaveSystem;
class PoolSystem;
} // namespace Orvek::Gameplay
namespace Orvek::Plugin {
class PluginSystem;
}

namespace Orvek::VisualScript {

/// Post-processing as graphs reach it. The block drawn is rebuilt from the scene's block with the accessibility
/// choices laid on top, so nodes write the scene's block and ask for the rebuild; a colour-vision mode written
/// anywhere else would be overwritten by the player's own choice.
struct PostProcessAccess {
    ECS::PostProcessSettings* sceneSettings = nullptr; ///< null when the player has no post-processing
    std::function<void()> reapply;                     ///< rebuilds the drawn block from the scene's
    std::function<void(uint32_t)> setColorblindMode;   ///< the player's choice (0 to 7), then the rebuild
};

/// The services node bodies reach, one value: the player builds it from its services and hands it to the
/// executor, which gives every execution context a pointer to it. A body whose pointer is null takes its null
/// path (changes nothing, returns its fallback). None is owned.
struct NodeServices {
    Physics::IPhysicsBackend* physics = nullptr;
    Scripting::ScriptEngine* scriptEngine = nullptr;
    Physics::IPhysicsBackend2D* physics2D = nullptr;
    Networking::NetworkSystem* network = nullptr;
    Scene::StreamingManager* streaming = nullptr;
    Scene::SceneManager* sceneManager = nullptr; ///< the player leaves it null: scene loads go through the scripts
    Audio::SimpleAudio* audio = nullptr;
    Audio::AudioGraphRuntime* audioGraph = nullptr;
    GUI::HUDWidgetSystem* hud = nullptr;
    GUI::SubtitleSystem* subtitles = nullptr;
    Accessibility::AccessibilityAnnouncer* announcer = nullptr;
    PostProcessAccess postProcess;
    Simulation::WeatherSystem* weather = nullptr;
    Simulation::Water3DSurface* water = nullptr;
    Gameplay::TieredSaveSystem* saves = nullptr;
    Gameplay::PoolSystem* pools = nullptr;
    Simulation::ElementalSimulation* elemental = nullptr; ///< never set in the player
    Plugin::PluginSystem* plugins = nullptr;              ///< never set in the player
};

} // namespace Orvek::VisualScript
