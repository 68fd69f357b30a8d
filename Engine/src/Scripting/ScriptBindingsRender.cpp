#include "Scripting/ScriptBindingsRender.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "ECS/Components/PostProcessSettings.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptRegistration.h"

namespace Orvek::Scripting {

namespace {

using ECS::PostProcessSettings;

PostProcessSettings* sSettings = nullptr;
std::function<void()> sChanged;

constexpr int kMinGodRaysSamples = 1;
constexpr int kMaxGodRaysSamples = 256;

void Written()
{
    if (sChanged) {
        sChanged();
    }
}

// The getters' defaults are the script API's own, not the block's initial values: before the splash ends a
// script reads "off" for bloom although a fresh block has it on.
template <float PostProcessSettings::*Field>
void SetFloat(float value)
{
    if (sSettings != nullptr) {
        sSettings->*Field = value;
        Written();
    }
}

template <float PostProcessSettings::*Field, float Default>
float GetFloat()
{
    return sSettings != nullptr ? sSettings->*Field : Default;
}

// Switches are 32-bit words of the shader's block, 0 or 1.
template <uint32_t PostProcessSettings::*Field>
void SetSwitch(bool on)
{
    if (sSettings != nullptr) {
        sSettings->*Field = on ? 1u : 0u;
        Written();
    }
}

template <uint32_t PostProcessSettings::*Field, bool Default>
bool IsSwitchOn()
{
    return sSettings != nullptr ? sSettings->*Field != 0 : Default;
}

// Any mode is stored: the stage reads its own meaning into it.
void PostProcess_SetToneMapping(int mode)
{
    if (sSettings != nullptr) {
        sSettings->toneMappingMode = static_cast<uint32_t>(mode);
        Written();
    }
}

int PostProcess_GetToneMapping() { return sSettings != nullptr ? static_cast<int>(sSettings->toneMappingMode) : 0; }

void PostProcess_SetColorFilter(const Math::Vector3& color)
{
    if (sSettings != nullptr) {
        sSettings->colorFilter = color;
        Written();
    }
}

Math::Vector3 PostProcess_GetColorFilter()
{
    return sSettings != nullptr ? sSettings->colorFilter : Math::Vector3{1.0f, 1.0f, 1.0f};
}

// The count is a per-pixel loop bound of the god-ray march.
void PostProcess_SetGodRaysSamples(int samples)
{
    if (sSettings != nullptr) {
        sSettings->godRaysSamples = static_cast<uint32_t>(std::clamp(samples, kMinGodRaysSamples, kMaxGodRaysSamples));
        Written();
    }
}

int PostProcess_GetGodRaysSamples() { return sSettings != nullptr ? static_cast<int>(sSettings->godRaysSamples) : 64; }

} // namespace

void SetPostProcessContext(PostProcessSettings* settings, std::function<void()> changed)
{
    sSettings = settings;
    sChanged = settings != nullptr ? std::move(changed) : std::function<void()>();
}

// One setter and its getter per setting.
#define ORVEK_PP_FLOAT(NAME, FIELD, DEFAULT)                                                        \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" NAME "(float)", SetFloat<&PostProcessSettings::FIELD>), \
        ORVEK_SCRIPT_ROW("float PostProcess_Get" NAME "()", GetFloat<&PostProcessSettings::FIELD, DEFAULT>)
#define ORVEK_PP_SWITCH(NAME, FIELD, DEFAULT)                                                              \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" NAME "Enabled(bool)", SetSwitch<&PostProcessSettings::FIELD>), \
        ORVEK_SCRIPT_ROW("bool PostProcess_Is" NAME "Enabled()", IsSwitchOn<&PostProcessSettings::FIELD, DEFAULT>)

void RegisterRenderBindings(asIScriptEngine* engine)
{
    static const BindingRow kPostProcessRows[] = {
        ORVEK_SCRIPT_ROW("void PostProcess_SetToneMapping(int)", PostProcess_SetToneMapping),
        ORVEK_SCRIPT_ROW("int PostProcess_GetToneMapping()", PostProcess_GetToneMapping),
        ORVEK_PP_FLOAT("Exposure", exposure, 1.0f),
        ORVEK_PP_FLOAT("Gamma", gamma, 1.0f),
        ORVEK_PP_SWITCH("Bloom", bloomEnabled, false),
        ORVEK_PP_FLOAT("BloomThreshold", bloomThreshold, 1.0f),
        ORVEK_PP_FLOAT("BloomIntensity", bloomIntensity, 0.5f),
        ORVEK_PP_SWITCH("Vignette", vignetteEnabled, false),
        ORVEK_PP_FLOAT("VignetteIntensity", vignetteIntensity, 0.3f),
        ORVEK_PP_FLOAT("VignetteSmoothness", vignetteSmoothness, 0.5f),
        ORVEK_PP_SWITCH("ChromaticAberration", chromaticAberrationEnabled, false),
        ORVEK_PP_FLOAT("ChromaticAberrationIntensity", chromaticAberrationIntensity, 0.005f),
        ORVEK_SCRIPT_ROW("void PostProcess_SetColorFilter(const Vector3 &in)", PostProcess_SetColorFilter),
        ORVEK_SCRIPT_ROW("Vector3 PostProcess_GetColorFilter()", PostProcess_GetColorFilter),
        ORVEK_PP_FLOAT("Saturation", saturation, 1.0f),
        ORVEK_PP_FLOAT("Contrast", contrast, 1.0f),
        ORVEK_PP_FLOAT("Brightness", brightness, 0.0f),
        ORVEK_PP_SWITCH("FilmGrain", filmGrainEnabled, false),
        ORVEK_PP_FLOAT("FilmGrainIntensity", filmGrainIntensity, 0.05f),
        ORVEK_PP_SWITCH("FXAA", fxaaEnabled, true),
        ORVEK_PP_SWITCH("GodRays", godRaysEnabled, false),
        ORVEK_PP_FLOAT("GodRaysIntensity", godRaysIntensity, 0.5f),
        ORVEK_SCRIPT_ROW("void PostProcess_SetGodRaysSamples(int)", PostProcess_SetGodRaysSamples),
        ORVEK_SCRIPT_ROW("int PostProcess_GetGodRaysSamples()", PostProcess_GetGodRaysSamples),
        ORVEK_PP_SWITCH("SSAO", ssaoEnabled, false),
        ORVEK_PP_FLOAT("SSAORadius", ssaoRadius, 0.5f),
        ORVEK_PP_FLOAT("SSAOIntensity", ssaoIntensity, 1.5f),
        ORVEK_PP_SWITCH("ContactShadows", contactShadowsEnabled, false),
        ORVEK_PP_FLOAT("ContactShadowsIntensity", contactShadowsIntensity, 1.0f),
        ORVEK_PP_SWITCH("Caustics", causticsEnabled, false),
        ORVEK_PP_FLOAT("CausticsIntensity", causticsIntensity, 0.3f),
        ORVEK_PP_FLOAT("CausticsWaterY", causticsWaterY, 0.0f),
        ORVEK_PP_SWITCH("FogShafts", fogShaftsEnabled, false),
        ORVEK_PP_FLOAT("FogShaftsIntensity", fogShaftsIntensity, 0.3f),
        ORVEK_PP_FLOAT("FogShaftsMaxDistance", fogShaftsMaxDistance, 50.0f),
    };
    RegisterGlobalFunctions(engine, "Orvek::Scripting::RegisterRenderBindings", kPostProcessRows);
}

#undef ORVEK_PP_SWITCH
#undef ORVEK_PP_FLOAT

} // namespace Orvek::Scripting
