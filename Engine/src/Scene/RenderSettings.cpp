/*
 * Converts the render settings to and from a JSON object by expanding the field tables with a
 * reading and a writing macro, where the type of each field picks its ReadSetting or WriteSetting
 * overload. A field added to an existing group is therefore read and written with no change here.
 * A new group has to join both the full table, which ToJson uses, and the list in FromJson, which
 * names the groups one by one.
 */
#include "Scene/RenderSettings.h"

#include <algorithm>

#include "Scene/JsonValues.h"

namespace Orvek::Scene {

namespace {

void ReadSetting(const Json& value, float& field) { field = JsonToFloat(value); }
void ReadSetting(const Json& value, uint32_t& field) { field = JsonToUInt32(value); }
void ReadSetting(const Json& value, bool& field) { field = RenderSettings::JsonToBool(value); }
// The field's current value is the fallback, so a value of the wrong shape leaves the default in
// place.
void ReadSetting(const Json& value, Math::Vector3& field) { field = RenderSettings::JsonToVec3(value, field); }

Json WriteSetting(float field) { return WriteFloat(field); }
Json WriteSetting(uint32_t field) { return Json(field); }
Json WriteSetting(bool field) { return Json(field); }
Json WriteSetting(const Math::Vector3& field) { return SerializeVec3(field); }

} // namespace

Math::Vector3 RenderSettings::JsonToVec3(const Json& value, const Math::Vector3& fallback)
{
    if (value.is_array() && value.size() >= 3) {
        return DeserializeVec3(value);
    }
    return fallback;
}

// The Scene:: qualifier is needed: the bare name would find this member and call itself without
// end.
bool RenderSettings::JsonToBool(const Json& value) { return Scene::JsonToBool(value); }

// After the keys are read, cascadeFarUpdateInterval is forced into 2 to 8: a stored 0 becomes 2
// and a stored 20 becomes 8.
RenderSettings RenderSettings::FromJson(const Json& value)
{
    RenderSettings settings;
    if (!value.is_object()) {
        return settings;
    }
#define ORVEK_READ_FIELD(type, name, defaultValue)                    \
    if (const auto found = value.find(#name); found != value.end()) { \
        ReadSetting(*found, settings.name);                           \
    }
    // Table order, except that the stipple keys come before the retro geometry keys.
    ORVEK_RENDER_SETTINGS_PROJECT_AND_STYLE(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_SHADOWS(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RASTERISATION(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_AMBIENT_FOG(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_TONE_MAPPING(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_ANTI_ALIASING(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_UPSCALER(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RETRO_OUTPUT(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_STIPPLE(ORVEK_READ_FIELD)
    if (const auto found = value.find("stipplePattern"); found != value.end()) {
        // This key holds a bit index, not a mask: 5 gives 32, and 33 wraps to 1 and gives 2. The
        // remainder keeps the shift below the width of the type, past which it is undefined. Being
        // read after the stipple group, it wins over stipplePatternMask when both are present;
        // ToJson writes only the mask.
        settings.stipplePatternMask = 1u << (JsonToUInt32(*found) % 32u);
    }
    ORVEK_RENDER_SETTINGS_RETRO_GEOMETRY(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_DEPTH_OF_FIELD(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_SHADING(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_SCREEN_SPACE(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RAY_TRACING(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RADIANCE_CACHE(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_PATH_TRACER(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_DENOISER(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RESTIR(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RT_TEMPORAL_REUSE(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_SURFEL_RADIANCE_CACHE(ORVEK_READ_FIELD)
    ORVEK_RENDER_SETTINGS_RT_STRENGTHS(ORVEK_READ_FIELD)
#undef ORVEK_READ_FIELD

    settings.cascadeFarUpdateInterval = std::clamp(settings.cascadeFarUpdateInterval, 2u, 8u);
    return settings;
}

Json RenderSettings::ToJson() const
{
    Json out = Json::object();
// The key is the field's own name, so renaming a field means that text saved under the old name no
// longer fills it.
#define ORVEK_WRITE_FIELD(type, name, defaultValue) out[#name] = WriteSetting(name);
    // This also stores a rounded celDiffuseBands, which the assignment below replaces, so that one
    // must stay after the table.
    ORVEK_RENDER_SETTINGS_FIELDS(ORVEK_WRITE_FIELD)
#undef ORVEK_WRITE_FIELD
    // The one float kept at its exact value.
    out["celDiffuseBands"] = WriteRawFloat(celDiffuseBands);
    return out;
}

} // namespace Orvek::Scene
