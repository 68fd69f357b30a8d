/*
 * Exposes render settings, post-processing settings and post-process volume components to scripts
 * as free functions. Most are instantiations of a few small templates whose arguments fix the
 * setting or member at compile time, and static tables pair each with its script declaration. A
 * call looks up the active ScriptServices afresh and then goes one of three ways: to the render
 * view, to the scene's post-processing block, or to a component in the World. Post-processing
 * writes pass through Write, which changes the scene's block before the drawn one is rebuilt, and
 * the getters read that same scene block. No service or component pointer is kept between calls.
 */
#include "Scripting/ScriptBindingsRender.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <utility>

#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Vector3.h"
#include "Scripting/ScriptBindings.h"
#include "Scripting/ScriptRegistration.h"
#include "Scripting/ScriptServices.h"

namespace Orvek::Scripting {

namespace {

using ECS::PostProcessSettings;
using ECS::PostProcessVolumeComponent;

// Render_*: the render system's settings through its owner's view.
template <RenderFloat Setting>
void SetRenderFloat(float value)
{
    // The setting is a template argument, so each instantiation is a plain function taking one
    // float, which is the shape the script declaration needs. The value is handed on unchanged; a
    // setting that needs a range check has its own function, as Render_SetShadowDistance does.
    const ScriptServices& services = ActiveScriptServices();
    if (services.render != nullptr) {
        services.render->Set(Setting, value);
    }
}

// Default is what a script reads while there is no render service. It stands apart from the render
// system's own initial value, so the two may differ. A float as a template argument needs C++20.
template <RenderFloat Setting, float Default>
float GetRenderFloat()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.render != nullptr ? services.render->Get(Setting) : Default;
}

template <RenderSwitch Setting>
void SetRenderSwitch(bool on)
{
    // The enum type of Setting picks the overload: RenderSwitch selects the bool version of Set,
    // RenderFloat and RenderColor the other two.
    const ScriptServices& services = ActiveScriptServices();
    if (services.render != nullptr) {
        services.render->Set(Setting, on);
    }
}

template <RenderSwitch Setting>
bool IsRenderSwitchOn()
{
    const ScriptServices& services = ActiveScriptServices();
    // The null test must come first, as && stops there. A missing service therefore reads as
    // "off", with no default to choose as the float getters have.
    return services.render != nullptr && services.render->Get(Setting);
}

template <RenderColor Setting>
void SetRenderColor(const Math::Vector3& color)
{
    const ScriptServices& services = ActiveScriptServices();
    if (services.render != nullptr) {
        services.render->Set(Setting, color);
    }
}

// Without a render service the answer is white, while the fog colour below falls back to mid grey.
// The fallbacks are written here and not in the registration table.
Math::Vector3 Render_GetAmbientColor()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.render != nullptr ? services.render->Get(RenderColor::Ambient) : Math::Vector3{1.0f, 1.0f, 1.0f};
}

Math::Vector3 Render_GetFogColor()
{
    const ScriptServices& services = ActiveScriptServices();
    return services.render != nullptr ? services.render->Get(RenderColor::Fog) : Math::Vector3{0.5f, 0.5f, 0.5f};
}

// The distance divided by the near plane is raised to powers for the cascade splits: only a finite distance
// above 0 gives splits.
void Render_SetShadowDistance(float distance)
{
    const ScriptServices& services = ActiveScriptServices();
    // isfinite turns away NaN and both infinities, the comparison turns away 0 and negatives. A
    // refused value leaves the earlier distance in force: after 80, a call with -5 still reads
    // back as 80, provided the render system stored the 80 as given.
    if (services.render != nullptr && std::isfinite(distance) && distance > 0.0f) {
        services.render->Set(RenderFloat::ShadowDistance, distance);
    }
}

// PPVolume_*: the entity's volume component in the scripts' World.
PostProcessVolumeComponent* VolumeOf(uint64_t entity)
{
    // Null stands for a missing World as well as for a null from GetComponent, so callers need a
    // single test. The pointer is used within one call and never stored.
    ECS::World* world = ActiveScriptServices().world;
    return world != nullptr ? world->GetComponent<PostProcessVolumeComponent>(static_cast<ECS::Entity>(entity))
                            : nullptr;
}

// Field is a pointer to member, so one body serves the flags and the priority. T has to be the
// member's exact type, which is why the table names int32_t for the priority. Values that need
// limits go through the PPVolume_ setters below instead.
template <typename T, T PostProcessVolumeComponent::*Field>
void SetVolumeField(uint64_t entity, T value)
{
    if (PostProcessVolumeComponent* volume = VolumeOf(entity)) {
        volume->*Field = value;
    }
}

template <typename T, T PostProcessVolumeComponent::*Field>
T GetVolumeField(uint64_t entity)
{
    const PostProcessVolumeComponent* volume = VolumeOf(entity);
    // T{} is false, 0.0f or 0. A script can't tell an entity without a volume from one whose field
    // really holds that value.
    return volume != nullptr ? volume->*Field : T{};
}

// The weight scales the volume's share of the blended block: NaN would poison every field of it.
void PPVolume_SetWeight(uint64_t entity, float weight)
{
    if (PostProcessVolumeComponent* volume = VolumeOf(entity)) {
        // NaN is tested separately because its comparisons are all false, so clamp would hand it
        // back. Otherwise 1.7 is stored as 1, -0.5 as 0 and 0.25 as it is.
        volume->weight = std::isnan(weight) ? 0.0f : std::clamp(weight, 0.0f, 1.0f);
    }
}

void PPVolume_SetBlendRadius(uint64_t entity, float radius)
{
    if (PostProcessVolumeComponent* volume = VolumeOf(entity)) {
        // The argument order matters: std::max returns its first argument unless that is less than
        // the second, so NaN gives 0 here, whereas max(radius, 0.0f) would let NaN through. A
        // radius of -3 also becomes 0.
        volume->blendRadius = std::max(0.0f, radius);
    }
}

/// Writes one field of the scene's block and has the drawn block rebuilt; nothing without post-processing.
template <typename T, T PostProcessSettings::*Field>
void Write(T value)
{
    if (IPostProcessControl* control = ActiveScriptServices().postProcess) {
        // The field has to be written before SettingsChanged, since the drawn block is rebuilt
        // from the scene's. In the other order the change would show only after some later write.
        control->SceneSettings().*Field = value;
        control->SettingsChanged();
    }
}

/// The scene's block, or null without post-processing.
const PostProcessSettings* SceneBlock()
{
    // Getters built on this see the scene's settings, not the drawn block, so a script reads back
    // what was written to the scene even where an accessibility choice draws something else.
    IPostProcessControl* control = ActiveScriptServices().postProcess;
    return control != nullptr ? &control->SceneSettings() : nullptr;
}

// The getters' defaults are the script API's own, not the block's initial values: before the splash ends a
// script reads "off" for bloom although a fresh block has it on.
template <float PostProcessSettings::*Field>
void SetFloat(float value)
{
    // Write can't deduce a pointer to member from its argument, so both template arguments are
    // given explicitly.
    Write<float, Field>(value);
}

template <float PostProcessSettings::*Field, float Default>
float GetFloat()
{
    const PostProcessSettings* block = SceneBlock();
    return block != nullptr ? block->*Field : Default;
}

// Switches are 32-bit words of the shader's block, 0 or 1.
template <uint32_t PostProcessSettings::*Field>
void SetSwitch(bool on)
{
    Write<uint32_t, Field>(on ? 1u : 0u);
}

template <uint32_t PostProcessSettings::*Field, bool Default>
bool IsSwitchOn()
{
    const PostProcessSettings* block = SceneBlock();
    // Any word other than 0 counts as on, although SetSwitch stores only 0 or 1. The result is a
    // real bool and not the raw word.
    return block != nullptr ? block->*Field != 0 : Default;
}

// Whole numbers are stored as the block's unsigned words, clamped to the row's range first.
template <uint32_t PostProcessSettings::*Field, int Min, int Max>
void SetInt(int value)
{
    // The clamp runs on the signed value, before the cast. With a range of 0 to 8, -1 is stored as
    // 0; cast first, it would be 4294967295 and end up at the upper limit. Min must not exceed
    // Max, or std::clamp is undefined.
    Write<uint32_t, Field>(static_cast<uint32_t>(std::clamp(value, Min, Max)));
}

template <uint32_t PostProcessSettings::*Field, int Default>
int GetInt()
{
    const PostProcessSettings* block = SceneBlock();
    // Nothing is clamped on reading: a word that other code put into the block comes back as it
    // is, even outside the row's range.
    return block != nullptr ? static_cast<int>(block->*Field) : Default;
}

template <Math::Vector3 PostProcessSettings::*Field>
void SetColor(const Math::Vector3& color)
{
    Write<Math::Vector3, Field>(color);
}

// The fallback colour comes as three floats, which are joined into a Vector3 only when there is no
// block to read.
template <Math::Vector3 PostProcessSettings::*Field, float R, float G, float B>
Math::Vector3 GetColor()
{
    const PostProcessSettings* block = SceneBlock();
    return block != nullptr ? block->*Field : Math::Vector3{R, G, B};
}

} // namespace

// One setter and its getter per setting.
#define ORVEK_RENDER_FLOAT(NAME, SETTING, DEFAULT)                                            \
    ORVEK_SCRIPT_ROW("void Render_Set" NAME "(float)", SetRenderFloat<RenderFloat::SETTING>), \
        ORVEK_SCRIPT_ROW("float Render_Get" NAME "()", GetRenderFloat<RenderFloat::SETTING, DEFAULT>)
// The script column of a post-processing row, as its setter and getter: ORVEK_PP_SCRIPT_##script turns the
// column into a kind and its arguments, which ORVEK_PP_ROWS_##kind makes rows of for the row's field. The kinds
// are expanded before they are pasted, so they are names no system header defines (X11 has None).
#define ORVEK_PP_SCRIPT_ROWS(type, name, defaultValue, group, stored, fromScene, script) \
    ORVEK_PP_SCRIPT_WITH(name, ORVEK_PP_SCRIPT_##script)
// This extra step lets the script column expand first. SCRIPT_FLOAT(X, 1.0f) arrives as one
// argument and becomes PpFloat, X, 1.0f; only when APPLY is then scanned do those commas separate
// arguments.
#define ORVEK_PP_SCRIPT_WITH(FIELD, ...) ORVEK_PP_SCRIPT_APPLY(FIELD, __VA_ARGS__)
// KIND is now a bare word such as PpFloat, so pasting it gives ORVEK_PP_ROWS_PpFloat, called with
// the field and the remaining arguments.
#define ORVEK_PP_SCRIPT_APPLY(FIELD, KIND, ...) ORVEK_PP_ROWS_##KIND(FIELD, __VA_ARGS__)
// The trailing comma gives APPLY an empty variadic argument after the kind. Without it nothing
// would follow KIND, which is not allowed before C++20.
#define ORVEK_PP_SCRIPT_NO_SCRIPT PpNone,
#define ORVEK_PP_SCRIPT_SCRIPT_FLOAT(NAME, DEFAULT) PpFloat, NAME, DEFAULT
#define ORVEK_PP_SCRIPT_SCRIPT_SWITCH(NAME, DEFAULT) PpSwitch, NAME, DEFAULT
#define ORVEK_PP_SCRIPT_SCRIPT_INT(NAME, DEFAULT, MIN, MAX) PpInt, NAME, DEFAULT, MIN, MAX
#define ORVEK_PP_SCRIPT_SCRIPT_COLOR(NAME, R, G, B) PpColor, NAME, R, G, B
// Expands to nothing, so a field without a script column leaves no gap in the table. That is why
// the other kinds end their rows with a comma themselves.
#define ORVEK_PP_ROWS_PpNone(FIELD, ...)
// #NAME turns the bare word into text that joins its neighbours: X gives "void
// PostProcess_SetX(float)" and "float PostProcess_GetX()". ORVEK_RENDER_FLOAT takes its name
// already quoted and leaves the last comma to the table.
#define ORVEK_PP_ROWS_PpFloat(FIELD, NAME, DEFAULT)                                                  \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" #NAME "(float)", SetFloat<&PostProcessSettings::FIELD>), \
        ORVEK_SCRIPT_ROW("float PostProcess_Get" #NAME "()", GetFloat<&PostProcessSettings::FIELD, DEFAULT>),
// Switches follow another naming pattern: X becomes PostProcess_SetXEnabled and
// PostProcess_IsXEnabled.
#define ORVEK_PP_ROWS_PpSwitch(FIELD, NAME, DEFAULT)                                                        \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" #NAME "Enabled(bool)", SetSwitch<&PostProcessSettings::FIELD>), \
        ORVEK_SCRIPT_ROW("bool PostProcess_Is" #NAME "Enabled()", IsSwitchOn<&PostProcessSettings::FIELD, DEFAULT>),
#define ORVEK_PP_ROWS_PpInt(FIELD, NAME, DEFAULT, MIN, MAX)                                                \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" #NAME "(int)", SetInt<&PostProcessSettings::FIELD, MIN, MAX>), \
        ORVEK_SCRIPT_ROW("int PostProcess_Get" #NAME "()", GetInt<&PostProcessSettings::FIELD, DEFAULT>),
#define ORVEK_PP_ROWS_PpColor(FIELD, NAME, R, G, B)                                                              \
    ORVEK_SCRIPT_ROW("void PostProcess_Set" #NAME "(const Vector3 &in)", SetColor<&PostProcessSettings::FIELD>), \
        ORVEK_SCRIPT_ROW("Vector3 PostProcess_Get" #NAME "()", GetColor<&PostProcessSettings::FIELD, R, G, B>),

// The declarations name Vector3, so that type must be registered with the engine before this runs,
// or AngelScript can't parse those rows.
void RegisterRenderBindings(asIScriptEngine* engine)
{
    // Shadow distance is spelled out because its setter checks the value; the switches and colours
    // because their signatures differ from the float pairs.
    static const BindingRow kRenderRows[] = {
        ORVEK_SCRIPT_ROW("void Render_SetShadowsEnabled(bool)", SetRenderSwitch<RenderSwitch::Shadows>),
        ORVEK_SCRIPT_ROW("bool Render_IsShadowsEnabled()", IsRenderSwitchOn<RenderSwitch::Shadows>),
        ORVEK_SCRIPT_ROW("void Render_SetShadowDistance(float)", Render_SetShadowDistance),
        ORVEK_SCRIPT_ROW("float Render_GetShadowDistance()", GetRenderFloat<RenderFloat::ShadowDistance, 100.0f>),
        ORVEK_RENDER_FLOAT("ShadowStrength", ShadowStrength, 1.0f),
        ORVEK_RENDER_FLOAT("AmbientIntensity", AmbientIntensity, 0.3f),
        ORVEK_SCRIPT_ROW("void Render_SetAmbientColor(const Vector3 &in)", SetRenderColor<RenderColor::Ambient>),
        ORVEK_SCRIPT_ROW("Vector3 Render_GetAmbientColor()", Render_GetAmbientColor),
        ORVEK_RENDER_FLOAT("FogDensity", FogDensity, 0.0f),
        ORVEK_SCRIPT_ROW("void Render_SetFogColor(const Vector3 &in)", SetRenderColor<RenderColor::Fog>),
        ORVEK_SCRIPT_ROW("Vector3 Render_GetFogColor()", Render_GetFogColor),
        ORVEK_RENDER_FLOAT("FogStart", FogStart, 10.0f),
        ORVEK_RENDER_FLOAT("FogEnd", FogEnd, 100.0f),
        ORVEK_RENDER_FLOAT("FogHeightFalloff", FogHeightFalloff, 0.0f),
        ORVEK_RENDER_FLOAT("SnowIntensity", SnowIntensity, 0.0f),
        ORVEK_RENDER_FLOAT("WorldCurvature", WorldCurvature, 0.0f),
        ORVEK_SCRIPT_ROW("void Render_SetWireframeEnabled(bool)", SetRenderSwitch<RenderSwitch::Wireframe>),
        ORVEK_SCRIPT_ROW("bool Render_IsWireframeEnabled()", IsRenderSwitchOn<RenderSwitch::Wireframe>),
        ORVEK_SCRIPT_ROW("void Render_SetRainActive(bool)", SetRenderSwitch<RenderSwitch::Rain>),
        ORVEK_SCRIPT_ROW("bool Render_IsRainActive()", IsRenderSwitchOn<RenderSwitch::Rain>),
    };
    // The field list itself generates this table, so a new field with a script column gets its
    // functions without an edit here.
    static const BindingRow kPostProcessRows[] = {ORVEK_POST_PROCESS_FIELDS(ORVEK_PP_SCRIPT_ROWS)};
    // Weight and blend radius pair a limiting setter with the plain template getter; the other
    // fields use the templates both ways.
    static const BindingRow kVolumeRows[] = {
        ORVEK_SCRIPT_ROW("void PPVolume_SetActive(uint64, bool)",
                         SetVolumeField<bool, &PostProcessVolumeComponent::isActive>),
        ORVEK_SCRIPT_ROW("bool PPVolume_IsActive(uint64)", GetVolumeField<bool, &PostProcessVolumeComponent::isActive>),
        ORVEK_SCRIPT_ROW("void PPVolume_SetWeight(uint64, float)", PPVolume_SetWeight),
        ORVEK_SCRIPT_ROW("float PPVolume_GetWeight(uint64)",
                         GetVolumeField<float, &PostProcessVolumeComponent::weight>),
        ORVEK_SCRIPT_ROW("void PPVolume_SetBlendRadius(uint64, float)", PPVolume_SetBlendRadius),
        ORVEK_SCRIPT_ROW("float PPVolume_GetBlendRadius(uint64)",
                         GetVolumeField<float, &PostProcessVolumeComponent::blendRadius>),
        ORVEK_SCRIPT_ROW("void PPVolume_SetPriority(uint64, int)",
                         SetVolumeField<int32_t, &PostProcessVolumeComponent::priority>),
        ORVEK_SCRIPT_ROW("int PPVolume_GetPriority(uint64)",
                         GetVolumeField<int32_t, &PostProcessVolumeComponent::priority>),
        ORVEK_SCRIPT_ROW("void PPVolume_SetGlobal(uint64, bool)",
                         SetVolumeField<bool, &PostProcessVolumeComponent::isGlobal>),
        ORVEK_SCRIPT_ROW("bool PPVolume_IsGlobal(uint64)", GetVolumeField<bool, &PostProcessVolumeComponent::isGlobal>),
    };
    constexpr const char* kName = "Orvek::Scripting::RegisterRenderBindings";
    RegisterGlobalFunctions(engine, kName, kRenderRows);
    RegisterGlobalFunctions(engine, kName, kPostProcessRows);
    RegisterGlobalFunctions(engine, kName, kVolumeRows);
}

#undef ORVEK_PP_ROWS_PpColor
#undef ORVEK_PP_ROWS_PpInt
#undef ORVEK_PP_ROWS_PpSwitch
#undef ORVEK_PP_ROWS_PpFloat
#undef ORVEK_PP_ROWS_PpNone
#undef ORVEK_PP_SCRIPT_SCRIPT_COLOR
#undef ORVEK_PP_SCRIPT_SCRIPT_INT
#undef ORVEK_PP_SCRIPT_SCRIPT_SWITCH
#undef ORVEK_PP_SCRIPT_SCRIPT_FLOAT
#undef ORVEK_PP_SCRIPT_NO_SCRIPT
#undef ORVEK_PP_SCRIPT_APPLY
#undef ORVEK_PP_SCRIPT_WITH
#undef ORVEK_PP_SCRIPT_ROWS
#undef ORVEK_RENDER_FLOAT

} // namespace Orvek::Scripting
