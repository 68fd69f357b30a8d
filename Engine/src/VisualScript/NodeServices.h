#pragma once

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
namespace Orvek::Renderer {
class PostProcessing;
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
namespace Orvek::Scripting {
class PluginSystem;
}

namespace Orvek::VisualScript {

/// The services node bodies reach beside the execution context. The player sets them when the splash ends and
/// clears them before the visual scripts shut down; a body whose pointer is null takes its null path (changes
/// nothing, returns its fallback). None is owned.
struct NodeServices {
    Audio::SimpleAudio* audio = nullptr;
    Audio::AudioGraphRuntime* audioGraph = nullptr;
    GUI::HUDWidgetSystem* hud = nullptr;
    GUI::SubtitleSystem* subtitles = nullptr;
    Accessibility::AccessibilityAnnouncer* announcer = nullptr;
    Renderer::PostProcessing* postProcessing = nullptr; ///< null when the player has none
    Simulation::WeatherSystem* weather = nullptr;
    Simulation::Water3DSurface* water = nullptr;
    Gameplay::TieredSaveSystem* saves = nullptr;
    Gameplay::PoolSystem* pools = nullptr;
    Simulation::ElementalSimulation* elemental = nullptr; ///< never set in the player
    Scripting::PluginSystem* plugins = nullptr;           ///< never set in the player

    /// The node library's one holder.
    static NodeServices& Get();
    /// Every pointer back to null.
    void Clear() { *this = NodeServices{}; }
};

} // namespace Orvek::VisualScript
