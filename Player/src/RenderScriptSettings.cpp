/*
 * Maps the settings scripts can name onto fields of the render system's settings. Both directions
 * start from a copy of the whole settings: a read picks one field out of it, a write changes one
 * field and applies the copy again. The FieldOf overloads are the single place where a name meets
 * its field, so getters and setters cannot disagree on it; only the shadow strength is read from
 * elsewhere.
 */
#include "RenderScriptSettings.h"

#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/RenderSystem.h"
#include "Renderer/ShadowMap.h"

using Orvek::ECS::RenderSystemSettings;
using Orvek::Scripting::RenderColor;
using Orvek::Scripting::RenderFloat;
using Orvek::Scripting::RenderSwitch;

namespace {

// The pointer leads into the settings passed in and is good only as long as they are. A value
// outside the enumerators falls through to the shadow distance, so the result is never null.
float* FieldOf(RenderSystemSettings& settings, RenderFloat setting)
{
    switch (setting) {
    case RenderFloat::ShadowDistance: return &settings.shadowDistance;
    case RenderFloat::ShadowStrength: return &settings.shadowStrength;
    case RenderFloat::AmbientIntensity: return &settings.lighting.ambientIntensity;
    case RenderFloat::FogDensity: return &settings.lighting.fogDensity;
    case RenderFloat::FogStart: return &settings.lighting.fogStart;
    case RenderFloat::FogEnd: return &settings.lighting.fogEnd;
    case RenderFloat::FogHeightFalloff: return &settings.lighting.fogHeightFalloff;
    case RenderFloat::SnowIntensity: return &settings.lighting.snowIntensity;
    case RenderFloat::WorldCurvature: return &settings.lighting.worldCurvature;
    }
    return &settings.shadowDistance;
}

// Whatever is not Ambient is taken as the fog colour, so a new colour setting needs a case of its
// own here.
Orvek::Math::Vector3* FieldOf(RenderSystemSettings& settings, RenderColor setting)
{
    return setting == RenderColor::Ambient ? &settings.lighting.ambientColor : &settings.lighting.fogColor;
}

// Falls back to the shadow switch for a value outside the enumerators, so callers may dereference
// without a test.
bool* FieldOf(RenderSystemSettings& settings, RenderSwitch setting)
{
    switch (setting) {
    case RenderSwitch::Shadows: return &settings.shadowsEnabled;
    case RenderSwitch::Wireframe: return &settings.wireframe;
    case RenderSwitch::Rain: return &settings.lighting.rainActive;
    }
    return &settings.shadowsEnabled;
}

} // namespace

float RenderScriptSettings::Get(RenderFloat setting) const
{
    // The strength is the cascaded map's; without a map nothing is darkened.
    if (setting == RenderFloat::ShadowStrength) {
        // Either link may be absent, the pass or its map; both cases answer 1.0 rather than the
        // stored setting.
        const Orvek::ECS::ShadowPass* shadows = m_RenderSystem.FindPass<Orvek::ECS::ShadowPass>();
        const Orvek::Renderer::ShadowMap* map = shadows != nullptr ? shadows->GetShadowMap() : nullptr;
        return map != nullptr ? map->GetStrength() : 1.0f;
    }
    // FieldOf needs settings it may write to, which a const getter gets by working on a local
    // copy.
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    return *FieldOf(settings, setting);
}

void RenderScriptSettings::Set(RenderFloat setting, float value)
{
    // Starts from the current settings, because ApplySettings takes all of them: fields left at
    // their defaults would overwrite the scene's.
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    *FieldOf(settings, setting) = value;
    m_RenderSystem.ApplySettings(settings);
}

Orvek::Math::Vector3 RenderScriptSettings::Get(RenderColor setting) const
{
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    return *FieldOf(settings, setting);
}

void RenderScriptSettings::Set(RenderColor setting, const Orvek::Math::Vector3& value)
{
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    *FieldOf(settings, setting) = value;
    m_RenderSystem.ApplySettings(settings);
}

bool RenderScriptSettings::Get(RenderSwitch setting) const
{
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    return *FieldOf(settings, setting);
}

void RenderScriptSettings::Set(RenderSwitch setting, bool value)
{
    // Each call applies the whole settings once, so switching three settings applies them three
    // times.
    RenderSystemSettings settings = m_RenderSystem.GetSettings();
    *FieldOf(settings, setting) = value;
    m_RenderSystem.ApplySettings(settings);
}
