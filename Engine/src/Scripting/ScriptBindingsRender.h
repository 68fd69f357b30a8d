#pragma once

#include <cstdint>

class asIScriptEngine;

namespace Orvek::ECS {
struct PostProcessSettings;
}
namespace Orvek::Math {
struct Vector3;
}

// The rendering module: Render_* (the render system's scene settings), PostProcess_* (the post-processing
// settings scripts start from) and PPVolume_* (the World's post-process volumes). Every function does nothing and
// returns its default while its service is null.
namespace Orvek::Scripting {

/// The render system's settings that scripts reach, by kind of value.
enum class RenderFloat {
    ShadowDistance,
    ShadowStrength,
    AmbientIntensity,
    FogDensity,
    FogStart,
    FogEnd,
    FogHeightFalloff,
    SnowIntensity,
    WorldCurvature
};
enum class RenderColor { Ambient, Fog };
enum class RenderSwitch { Shadows, Wireframe, Rain };

/// The render system as scripts reach it; it lives above the script layer, so its owner hands in this view. A
/// setter takes effect the way the render system's own settings do (shadow map, pipelines follow).
class ScriptRenderSettings {
public:
    virtual ~ScriptRenderSettings() = default;
    virtual float Get(RenderFloat setting) const = 0;
    virtual void Set(RenderFloat setting, float value) = 0;
    virtual Math::Vector3 Get(RenderColor setting) const = 0;
    virtual void Set(RenderColor setting, const Math::Vector3& value) = 0;
    virtual bool Get(RenderSwitch setting) const = 0;
    virtual void Set(RenderSwitch setting, bool value) = 0;
};

/// The post-processing block as scripts and graphs write it: the scene's settings, from which the owner rebuilds
/// the block it draws with, so a written value never undoes an accessibility choice.
class IPostProcessControl {
public:
    virtual ~IPostProcessControl() = default;
    virtual ECS::PostProcessSettings& SceneSettings() = 0;
    /// Rebuilds the drawn block from the scene's; after every write.
    virtual void SettingsChanged() = 0;
    /// A colour-vision mode (0 to 7) a graph chose, for the drawn block only: the accessibility record keeps the
    /// player's own choice, and a later change of it wins again.
    virtual void ChooseColorblindMode(uint32_t mode) = 0;
};

/// The module's functions, each setter followed by its getter; failures are logged and registration goes on.
void RegisterRenderBindings(asIScriptEngine* engine);

} // namespace Orvek::Scripting
