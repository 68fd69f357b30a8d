/*
 * Turns lights, cameras, billboards, reflection probes and post-process volumes into JSON records
 * and back. A constexpr field list ties JSON keys to members, and the reader and writer of a
 * component share it, so a changed key affects both directions. What a plain list cannot express
 * is done by hand in the functions: a default that differs for stored data, a key written only
 * when false, numbers outside their range, and the settings block nested in a volume. Registration
 * hands the component functions to the scene record table together with their lists.
 */
#include "Scene/SceneRecordsRender.h"

#include "Scene/RecordFieldList.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// Value-with-default reads: these records raise type error 306 when they are no object.
void RequireRecordObject(const Json& record)
{
    // Only a non-object reaches value(), which then throws; an object passes untouched, so the
    // code after the call can count on having one.
    if (!record.is_object()) {
        (void)record.value("type", 0);
    }
}

// Has to be true before a const record is indexed with the key: operator[] on a const object
// inserts nothing, and its behaviour for a missing key is undefined.
bool HasKey(const Json& record, const char* key) { return record.is_object() && record.contains(key); }

// The limit itself is already too large: with limit 3 and replacement 2, the values 0 to 2 stay,
// while 3 and 200 both give 2.
uint32_t AtMost(uint32_t value, uint32_t limit, uint32_t replacement) { return value >= limit ? replacement : value; }

// Replaces 0 and nothing else: 1 stays 1, and there is no upper bound.
uint32_t ZeroTo(uint32_t value, uint32_t fallback) { return value == 0 ? fallback : value; }

constexpr auto kLightFields = Fields(
    RangedField("type", &LightComponent::type, 0, 2), Field("color", &LightComponent::color),
    Field("intensity", &LightComponent::intensity), Field("range", &LightComponent::range),
    Field("constantAttenuation", &LightComponent::constantAttenuation),
    Field("linearAttenuation", &LightComponent::linearAttenuation),
    Field("quadraticAttenuation", &LightComponent::quadraticAttenuation),
    Field("innerConeAngle", &LightComponent::innerConeAngle), Field("outerConeAngle", &LightComponent::outerConeAngle),
    Field("castShadows", &LightComponent::castShadows));

/// Every camera key but "enablePostProcessing", which has rules of its own.
constexpr auto kCameraFields = Fields(
    RangedField("projectionType", &CameraComponent::projectionType, 0, 1),
    Field("fieldOfView", &CameraComponent::fieldOfView), Field("nearPlane", &CameraComponent::nearPlane),
    Field("farPlane", &CameraComponent::farPlane), Field("orthoSize", &CameraComponent::orthoSize),
    Field("priority", &CameraComponent::priority), Field("isActive", &CameraComponent::isActive),
    Field("clearDepth", &CameraComponent::clearDepth), Field("clearColor", &CameraComponent::clearColor),
    Field("backgroundColor", &CameraComponent::backgroundColor), Field("viewportX", &CameraComponent::viewportX),
    Field("viewportY", &CameraComponent::viewportY), Field("viewportWidth", &CameraComponent::viewportWidth),
    Field("viewportHeight", &CameraComponent::viewportHeight), Field("cullingMask", &CameraComponent::cullingMask));

constexpr auto kBillboardFields = Fields(Field("faceCamera", &BillboardComponent::faceCamera),
                                         Field("lockY", &BillboardComponent::lockY, kFieldAsNumber),
                                         Field("rotationOffset", &BillboardComponent::rotationOffset));

// The two floats flagged kFieldExact are written unrounded; the box corners do not carry the flag.
constexpr auto kReflectionProbeFields =
    Fields(Field("boxMin", &ReflectionProbeComponent::boxMin), Field("boxMax", &ReflectionProbeComponent::boxMax),
           Field("resolution", &ReflectionProbeComponent::resolution, kFieldAsUnsigned),
           Field("priority", &ReflectionProbeComponent::priority, kFieldAsUnsigned),
           Field("intensity", &ReflectionProbeComponent::intensity, kFieldExact),
           Field("blendDistance", &ReflectionProbeComponent::blendDistance, kFieldExact),
           Field("baked", &ReflectionProbeComponent::baked), Field("isActive", &ReflectionProbeComponent::isActive));

/// The volume's own keys; its "settings" block is read and written apart.
constexpr auto kPostProcessVolumeFields = Fields(RangedField("shape", &PostProcessVolumeComponent::shape, 0, 1),
                                                 Field("halfExtents", &PostProcessVolumeComponent::halfExtents),
                                                 Field("priority", &PostProcessVolumeComponent::priority),
                                                 Field("isActive", &PostProcessVolumeComponent::isActive),
                                                 Field("isGlobal", &PostProcessVolumeComponent::isGlobal),
                                                 Field("blendRadius", &PostProcessVolumeComponent::blendRadius),
                                                 Field("weight", &PostProcessVolumeComponent::weight),
                                                 Field("overrideMask", &PostProcessVolumeComponent::overrideMask));

/// The stored keys of the post-processing block, in block order.
#define ORVEK_SETTINGS_FIELD(type, name, defaultValue, group, stored, ...) \
    ORVEK_PP_WHEN_##stored(Fields(Field(#name, &PostProcessSettings::name)), )
// Each stored row of the field table expands to a one-field tuple followed by a comma, and the
// closing empty tuple takes up the last comma. The key is the member's name turned into a string,
// so renaming a member in the table also renames its key, and files saved earlier no longer match
// it.
constexpr auto kPostProcessSettingsFields =
    std::tuple_cat(ORVEK_POST_PROCESS_FIELDS(ORVEK_SETTINGS_FIELD) std::tuple<>());
#undef ORVEK_SETTINGS_FIELD

} // namespace

LightComponent DeserializeLightComponent(const Json& record)
{
    RequireRecordObject(record);
    LightComponent light;
    // A stored light without the key casts no shadow, although one added from code does.
    light.castShadows = false;
    // Runs after the assignment so that a stored "castShadows" overrides it. ReadRecordFields
    // returns a finished component and leaves no place to change a default before the read.
    ReadFields(record, light, kLightFields);
    return light;
}

CameraComponent DeserializeCameraComponent(const Json& record)
{
    RequireRecordObject(record);
    CameraComponent camera = ReadRecordFields<CameraComponent>(record, kCameraFields);
    // A missing key leaves the component's own default. A stored 1 or "true" is no boolean, so
    // get<bool>() raises a type error instead of converting it.
    if (HasKey(record, "enablePostProcessing")) {
        camera.enablePostProcessing = record["enablePostProcessing"].get<bool>(); // strictly a boolean
    }
    return camera;
}

// RequireRecordObject is not called here: the deliberate error for a record that is no object
// belongs to lights and cameras.
BillboardComponent DeserializeBillboardComponent(const Json& record)
{
    return ReadRecordFields<BillboardComponent>(record, kBillboardFields);
}

ReflectionProbeComponent DeserializeReflectionProbeComponent(const Json& record)
{
    return ReadRecordFields<ReflectionProbeComponent>(record, kReflectionProbeFields);
}

// The order of the steps matters: the listed keys are read first, then switches whose key is
// absent are cleared, then numbers are brought into range. The last step also runs on values that
// came from the defaults.
PostProcessSettings DeserializePostProcessSettings(const Json& record)
{
    PostProcessSettings settings = ReadRecordFields<PostProcessSettings>(record, kPostProcessSettingsFields);
    // Three switches default to on in the block but to off in a stored block that leaves them out.
    for (auto [key, field] :
         {std::pair{"bloomEnabled", &settings.bloomEnabled}, std::pair{"fxaaEnabled", &settings.fxaaEnabled},
          std::pair{"usePointFiltering", &settings.usePointFiltering}}) {
        // The test looks at the record because the field alone cannot tell a default from a stored
        // value. A settings value that is no object has no keys, so all three switches end up off.
        if (!HasKey(record, key)) {
            *field = 0;
        }
    }
    // 0 becomes 3, 1 to 5 stay, and 6 or more becomes 5, so mode 0 never leaves this function.
    settings.toneMappingMode = settings.toneMappingMode == 0 ? 3u : AtMost(settings.toneMappingMode, 6, 5);
    // Unlike the tone mapping mode, 0 is kept here: 0 to 7 stay, and 8 or more becomes 7.
    settings.colorblindMode = AtMost(settings.colorblindMode, 8, 7);
    settings.ditherPattern = AtMost(settings.ditherPattern, 3, 2);
    settings.crtMaskType = AtMost(settings.crtMaskType, 3, 2);
    settings.dofApertureShape = AtMost(settings.dofApertureShape, 3, 2);
    settings.stippleColorMode = AtMost(settings.stippleColorMode, 3, 2);
    settings.colorBitDepth = ZeroTo(settings.colorBitDepth, 8);
    // Width and height are replaced independently: a stored 640 by 0 gives 640 by 240.
    settings.internalWidth = ZeroTo(settings.internalWidth, 320);
    settings.internalHeight = ZeroTo(settings.internalHeight, 240);
    settings.lutSize = ZeroTo(settings.lutSize, 32);
    settings.paletteColors = ZeroTo(settings.paletteColors, 16);
    settings.stipplePatternMask = ZeroTo(settings.stipplePatternMask, 1);
    // A zero count does not survive a load: 0 samples come back as 64 here and as 16 for the three
    // counts below.
    settings.godRaysSamples = ZeroTo(settings.godRaysSamples, 64);
    settings.ssaoSamples = ZeroTo(settings.ssaoSamples, 16);
    settings.contactShadowsSteps = ZeroTo(settings.contactShadowsSteps, 16);
    settings.fogShaftsSamples = ZeroTo(settings.fogShaftsSamples, 16);
    return settings;
}

PostProcessVolumeComponent DeserializePostProcessVolumeComponent(const Json& record)
{
    PostProcessVolumeComponent volume = ReadRecordFields<PostProcessVolumeComponent>(record, kPostProcessVolumeFields);
    // No "settings" key and an empty "settings" object differ: without the key the volume keeps
    // the settings it was constructed with, while an empty object goes through the reader and
    // turns the three switches off.
    if (HasKey(record, "settings")) {
        volume.settings = DeserializePostProcessSettings(record["settings"]);
    }
    return volume;
}

Json SerializeLightComponent(const LightComponent& light) { return WriteRecordFields(light, kLightFields); }

Json SerializeCameraComponent(const CameraComponent& camera)
{
    Json out = WriteRecordFields(camera, kCameraFields);
    // Only false is stored. A camera with post-processing on gets no key, so it loads back
    // correctly only as long as the component's default is true.
    if (!camera.enablePostProcessing) {
        out["enablePostProcessing"] = false;
    }
    return out;
}

Json SerializeBillboardComponent(const BillboardComponent& billboard)
{
    return WriteRecordFields(billboard, kBillboardFields);
}

Json SerializeReflectionProbeComponent(const ReflectionProbeComponent& probe)
{
    return WriteRecordFields(probe, kReflectionProbeFields);
}

// Writes the values as they are held, without the replacements made on reading: a colorBitDepth of
// 0 in memory is not turned into 8 until the block is read again.
Json SerializePostProcessSettings(const PostProcessSettings& settings)
{
    return WriteRecordFields(settings, kPostProcessSettingsFields);
}

Json SerializePostProcessVolumeComponent(const PostProcessVolumeComponent& volume)
{
    Json out = WriteRecordFields(volume, kPostProcessVolumeFields);
    out["settings"] = SerializePostProcessSettings(volume.settings);
    return out;
}

void RegisterRenderRecords(SceneRecordTable& table)
{
    table.Add(DescribedBy<LightComponent, kLightFields>(
        MakeSceneRecord<LightComponent, &DeserializeLightComponent, &SerializeLightComponent>()));
    // The list given to DescribedBy does not contain "enablePostProcessing"; only the reader and
    // writer functions handle that key.
    table.Add(DescribedBy<CameraComponent, kCameraFields>(
        MakeSceneRecord<CameraComponent, &DeserializeCameraComponent, &SerializeCameraComponent>()));
    table.Add(DescribedBy<BillboardComponent, kBillboardFields>(
        MakeSceneRecord<BillboardComponent, &DeserializeBillboardComponent, &SerializeBillboardComponent>()));
    table.Add(DescribedBy<ReflectionProbeComponent, kReflectionProbeFields>(
        MakeSceneRecord<ReflectionProbeComponent, &DeserializeReflectionProbeComponent,
                        &SerializeReflectionProbeComponent>()));
    // Here the list lacks the "settings" block, which the two functions add. A new key inside that
    // block therefore belongs in the post-process field table and not in the volume's list.
    table.Add(DescribedBy<PostProcessVolumeComponent, kPostProcessVolumeFields>(
        MakeSceneRecord<PostProcessVolumeComponent, &DeserializePostProcessVolumeComponent,
                        &SerializePostProcessVolumeComponent>()));
}

} // namespace Orvek::Scene
