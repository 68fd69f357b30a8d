#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace Orvek::Build {

/// The frame rate of a window without the focus; the numbers are those the manifest stores.
enum class BackgroundBehavior : int32_t {
    KeepRate = 0, ///< as focused; what every number but 1 and 2 means
    Cap30 = 1,    ///< at most 30 frames per second
    Cap5 = 2,     ///< at most 5 frames per second
};

/// The build manifest ("_build/manifest.json" in the pack, or "game.manifest"): what the player needs to
/// know about the game before anything else starts. Values are kept as read; the Effective* accessors
/// give the meaning of out-of-range numbers.
struct BuildManifest {
    std::string windowTitle = "Orvek Game"; ///< the game's name (menus, log); the window title is not changed
    uint32_t windowWidth = 1280;            ///< reported only; the window keeps its own size
    uint32_t windowHeight = 720;
    bool fullscreen = false;
    std::string startScene;
    uint32_t targetFrameRate = 60; ///< frames per second; 0 uncapped (and no vsync)
    bool vSync = true;
    int32_t backgroundBehavior = 1; ///< unfocused cap: 1 at 30 fps, 2 at 5 fps, anything else none
    int32_t physicsBackend = 0;     ///< 0 by project mode, 1 3D only, 2 2D only, 3 none
    int32_t projectMode = 1;        ///< 0 2D, 1 3D, 2 both

    /// physicsBackend when it is 0 to 3, else 0.
    int32_t EffectivePhysicsBackend() const;
    /// projectMode when it is 0 to 2, else 1.
    int32_t EffectiveProjectMode() const;
    /// backgroundBehavior when it is 1 or 2, else KeepRate.
    BackgroundBehavior EffectiveBackgroundBehavior() const;
    /// Whether the swapchain starts with vsync: only with a frame cap.
    bool EffectiveVSync() const { return vSync && targetFrameRate != 0; }
};

/// Fills manifest from a parsed manifest document (absent keys keep the defaults) and logs its summary
/// line. A value of the wrong type raises the JSON library's type error, for the caller to report.
void ParseManifestJson(const nlohmann::json& document, BuildManifest& manifest);

} // namespace Orvek::Build
