#include "Scene/SceneRecordsRender.h"

#include "Scene/RecordFields.h"
#include "Scene/SceneRecordTable.h"

namespace Orvek::Scene {

using namespace ECS;

namespace {

// The keyed fields of the post-processing block, in block order.
#define ORVEK_POST_PROCESS_KEYS(X)                                                                              \
    X(toneMappingMode) X(exposure) X(gamma) X(whitePoint) X(bloomEnabled) X(bloomThreshold) X(bloomIntensity)    \
    X(bloomRadius) X(vignetteEnabled) X(vignetteIntensity) X(vignetteSmoothness) X(chromaticAberrationEnabled)  \
    X(chromaticAberrationIntensity) X(colorFilter) X(saturation) X(contrast) X(brightness) X(colorblindMode)     \
    X(colorblindStrength) X(filmGrainEnabled) X(filmGrainIntensity) X(fxaaEnabled) X(fxaaSpanMax)               \
    X(fxaaReduceMin) X(fxaaReduceMul) X(ditherEnabled) X(ditherPattern) X(ditherStrength) X(colorQuantEnabled)  \
    X(colorBitDepth) X(resDownscaleEnabled) X(internalWidth) X(internalHeight) X(usePointFiltering)             \
    X(crtEnabled) X(scanlineIntensity) X(scanlineWidth) X(crtCurvature) X(lutEnabled) X(lutStrength) X(lutSize) \
    X(crtPhosphorEnabled) X(crtMaskType) X(crtMaskPitch) X(crtBloomRadius) X(crtBloomStrength) X(vhsEnabled)    \
    X(vhsTrackingIntensity) X(vhsTrackingSpeed) X(vhsWobbleIntensity) X(vhsWobbleSpeed) X(vhsColorBleed)        \
    X(vhsNoiseIntensity) X(vhsBlueShift) X(vhsScreenTear) X(vhsInterlacing) X(paletteEnabled) X(paletteColors)  \
    X(dofEnabled) X(dofFocalDistance) X(dofFocalRange) X(dofNearBlurStrength) X(dofFarBlurStrength)             \
    X(dofBokehSize) X(dofApertureShape) X(dofDebugCoC) X(tiltShiftEnabled) X(tiltShiftFocusY)                   \
    X(tiltShiftBandWidth) X(tiltShiftBlurAmount) X(celOutlineEnabled) X(celOutlineThickness)                    \
    X(celOutlineThreshold) X(celOutlineColor) X(celOutlineCurvatureWeight) X(stippleEnabled)                    \
    X(stipplePatternMask) X(stippleColorMode) X(stippleScale) X(stippleDensity) X(stippleStrength)              \
    X(stippleFgColor) X(stippleBgColor) X(godRaysEnabled) X(godRaysIntensity) X(godRaysDecay) X(godRaysDensity) \
    X(godRaysSamples) X(godRaysWeight) X(ssaoEnabled) X(ssaoRadius) X(ssaoIntensity) X(ssaoBias) X(ssaoSamples) \
    X(contactShadowsEnabled) X(contactShadowsLength) X(contactShadowsSteps) X(contactShadowsIntensity)          \
    X(causticsEnabled) X(causticsIntensity) X(causticsScale) X(causticsSpeed) X(causticsWaterY)                 \
    X(fogShaftsEnabled) X(fogShaftsIntensity) X(fogShaftsDensity) X(fogShaftsDecay) X(fogShaftsSamples)         \
    X(fogShaftsMaxDistance)

// Value-with-default reads: these records raise type error 306 when they are no object.
void RequireObject(const Json& record)
{
    if (!record.is_object()) {
        (void)record.value("type", 0);
    }
}

bool HasKey(const Json& record, const char* key) { return record.is_object() && record.contains(key); }

uint32_t AtMost(uint32_t value, uint32_t limit, uint32_t replacement) { return value >= limit ? replacement : value; }

uint32_t ZeroTo(uint32_t value, uint32_t fallback) { return value == 0 ? fallback : value; }

} // namespace

LightComponent DeserializeLightComponent(const Json& record)
{
    RequireObject(record);
    LightComponent light;
    if (HasKey(record, "type")) {
        const int32_t type = JsonToInt32(record["type"]);
        if (type >= 0 && type <= 2) {
            light.type = type;
        }
    }
    ReadField(record, "color", light.color);
    ReadField(record, "intensity", light.intensity);
    ReadField(record, "range", light.range);
    ReadField(record, "constantAttenuation", light.constantAttenuation);
    ReadField(record, "linearAttenuation", light.linearAttenuation);
    ReadField(record, "quadraticAttenuation", light.quadraticAttenuation);
    ReadField(record, "innerConeAngle", light.innerConeAngle);
    ReadField(record, "outerConeAngle", light.outerConeAngle);
    // A stored light without the key casts no shadow, although one added from code does.
    light.castShadows = false;
    ReadField(record, "castShadows", light.castShadows);
    return light;
}

CameraComponent DeserializeCameraComponent(const Json& record)
{
    RequireObject(record);
    CameraComponent camera;
    if (HasKey(record, "projectionType")) {
        const int32_t projection = JsonToInt32(record["projectionType"]);
        if (projection == 0 || projection == 1) {
            camera.projectionType = projection;
        }
    }
    ReadField(record, "fieldOfView", camera.fieldOfView);
    ReadField(record, "nearPlane", camera.nearPlane);
    ReadField(record, "farPlane", camera.farPlane);
    ReadField(record, "orthoSize", camera.orthoSize);
    ReadField(record, "priority", camera.priority);
    ReadField(record, "isActive", camera.isActive);
    ReadField(record, "clearDepth", camera.clearDepth);
    ReadField(record, "clearColor", camera.clearColor);
    ReadField(record, "backgroundColor", camera.backgroundColor);
    ReadField(record, "viewportX", camera.viewportX);
    ReadField(record, "viewportY", camera.viewportY);
    ReadField(record, "viewportWidth", camera.viewportWidth);
    ReadField(record, "viewportHeight", camera.viewportHeight);
    ReadField(record, "cullingMask", camera.cullingMask);
    if (HasKey(record, "enablePostProcessing")) {
        camera.enablePostProcessing = record["enablePostProcessing"].get<bool>(); // strictly a boolean
    }
    return camera;
}

BillboardComponent DeserializeBillboardComponent(const Json& record)
{
    BillboardComponent billboard;
    ReadField(record, "faceCamera", billboard.faceCamera);
    ReadField(record, "lockY", billboard.lockY);
    ReadField(record, "rotationOffset", billboard.rotationOffset);
    return billboard;
}

ReflectionProbeComponent DeserializeReflectionProbeComponent(const Json& record)
{
    ReflectionProbeComponent probe;
    ReadField(record, "boxMin", probe.boxMin);
    ReadField(record, "boxMax", probe.boxMax);
    uint32_t resolution = static_cast<uint32_t>(probe.resolution);
    uint32_t priority = static_cast<uint32_t>(probe.priority);
    ReadField(record, "resolution", resolution);
    ReadField(record, "priority", priority);
    probe.resolution = static_cast<int32_t>(resolution);
    probe.priority = static_cast<int32_t>(priority);
    ReadField(record, "intensity", probe.intensity);
    ReadField(record, "blendDistance", probe.blendDistance);
    ReadField(record, "baked", probe.baked);
    ReadField(record, "isActive", probe.isActive);
    return probe;
}

PostProcessSettings DeserializePostProcessSettings(const Json& record)
{
    PostProcessSettings settings;
#define ORVEK_READ_SETTING(name) ReadField(record, #name, settings.name);
    ORVEK_POST_PROCESS_KEYS(ORVEK_READ_SETTING)
#undef ORVEK_READ_SETTING
    // Three switches default to on in the block but to off in a stored block that leaves them out.
    for (auto [key, field] : {std::pair{"bloomEnabled", &settings.bloomEnabled},
                              std::pair{"fxaaEnabled", &settings.fxaaEnabled},
                              std::pair{"usePointFiltering", &settings.usePointFiltering}}) {
        if (!HasKey(record, key)) {
            *field = 0;
        }
    }
    settings.toneMappingMode = settings.toneMappingMode == 0 ? 3u : AtMost(settings.toneMappingMode, 6, 5);
    settings.colorblindMode = AtMost(settings.colorblindMode, 8, 7);
    settings.ditherPattern = AtMost(settings.ditherPattern, 3, 2);
    settings.crtMaskType = AtMost(settings.crtMaskType, 3, 2);
    settings.dofApertureShape = AtMost(settings.dofApertureShape, 3, 2);
    settings.stippleColorMode = AtMost(settings.stippleColorMode, 3, 2);
    settings.colorBitDepth = ZeroTo(settings.colorBitDepth, 8);
    settings.internalWidth = ZeroTo(settings.internalWidth, 320);
    settings.internalHeight = ZeroTo(settings.internalHeight, 240);
    settings.lutSize = ZeroTo(settings.lutSize, 32);
    settings.paletteColors = ZeroTo(settings.paletteColors, 16);
    settings.stipplePatternMask = ZeroTo(settings.stipplePatternMask, 1);
    settings.godRaysSamples = ZeroTo(settings.godRaysSamples, 64);
    settings.ssaoSamples = ZeroTo(settings.ssaoSamples, 16);
    settings.contactShadowsSteps = ZeroTo(settings.contactShadowsSteps, 16);
    settings.fogShaftsSamples = ZeroTo(settings.fogShaftsSamples, 16);
    return settings;
}

PostProcessVolumeComponent DeserializePostProcessVolumeComponent(const Json& record)
{
    PostProcessVolumeComponent volume;
    if (HasKey(record, "shape")) {
        const uint32_t shape = JsonToUInt32(record["shape"]);
        if (shape <= 1) {
            volume.shape = shape;
        }
    }
    ReadField(record, "halfExtents", volume.halfExtents);
    ReadField(record, "priority", volume.priority);
    ReadField(record, "isActive", volume.isActive);
    ReadField(record, "isGlobal", volume.isGlobal);
    ReadField(record, "blendRadius", volume.blendRadius);
    ReadField(record, "weight", volume.weight);
    ReadField(record, "overrideMask", volume.overrideMask);
    if (HasKey(record, "settings")) {
        volume.settings = DeserializePostProcessSettings(record["settings"]);
    }
    return volume;
}

Json SerializeLightComponent(const LightComponent& light)
{
    Json out = Json::object();
    out["type"] = FieldToJson(light.type);
    out["color"] = FieldToJson(light.color);
    out["intensity"] = FieldToJson(light.intensity);
    out["range"] = FieldToJson(light.range);
    out["constantAttenuation"] = FieldToJson(light.constantAttenuation);
    out["linearAttenuation"] = FieldToJson(light.linearAttenuation);
    out["quadraticAttenuation"] = FieldToJson(light.quadraticAttenuation);
    out["innerConeAngle"] = FieldToJson(light.innerConeAngle);
    out["outerConeAngle"] = FieldToJson(light.outerConeAngle);
    out["castShadows"] = FieldToJson(light.castShadows);
    return out;
}

Json SerializeCameraComponent(const CameraComponent& camera)
{
    Json out = Json::object();
    out["projectionType"] = FieldToJson(camera.projectionType);
    out["fieldOfView"] = FieldToJson(camera.fieldOfView);
    out["nearPlane"] = FieldToJson(camera.nearPlane);
    out["farPlane"] = FieldToJson(camera.farPlane);
    out["orthoSize"] = FieldToJson(camera.orthoSize);
    out["priority"] = FieldToJson(camera.priority);
    out["isActive"] = FieldToJson(camera.isActive);
    out["clearDepth"] = FieldToJson(camera.clearDepth);
    out["clearColor"] = FieldToJson(camera.clearColor);
    out["backgroundColor"] = FieldToJson(camera.backgroundColor);
    out["viewportX"] = FieldToJson(camera.viewportX);
    out["viewportY"] = FieldToJson(camera.viewportY);
    out["viewportWidth"] = FieldToJson(camera.viewportWidth);
    out["viewportHeight"] = FieldToJson(camera.viewportHeight);
    out["cullingMask"] = FieldToJson(camera.cullingMask);
    if (!camera.enablePostProcessing) {
        out["enablePostProcessing"] = false;
    }
    return out;
}

Json SerializeBillboardComponent(const BillboardComponent& billboard)
{
    Json out = Json::object();
    out["faceCamera"] = FieldToJson(billboard.faceCamera);
    out["lockY"] = WriteFloat(billboard.lockY ? 1.0f : 0.0f);
    out["rotationOffset"] = FieldToJson(billboard.rotationOffset);
    return out;
}

Json SerializeReflectionProbeComponent(const ReflectionProbeComponent& probe)
{
    Json out = Json::object();
    out["boxMin"] = FieldToJson(probe.boxMin);
    out["boxMax"] = FieldToJson(probe.boxMax);
    out["resolution"] = static_cast<uint32_t>(probe.resolution);
    out["intensity"] = WriteRawFloat(probe.intensity);
    out["priority"] = static_cast<uint32_t>(probe.priority);
    out["baked"] = probe.baked;
    out["isActive"] = probe.isActive;
    out["blendDistance"] = WriteRawFloat(probe.blendDistance);
    return out;
}

Json SerializePostProcessSettings(const PostProcessSettings& settings)
{
    Json out = Json::object();
#define ORVEK_WRITE_SETTING(name) out[#name] = FieldToJson(settings.name);
    ORVEK_POST_PROCESS_KEYS(ORVEK_WRITE_SETTING)
#undef ORVEK_WRITE_SETTING
    return out;
}

Json SerializePostProcessVolumeComponent(const PostProcessVolumeComponent& volume)
{
    Json out = Json::object();
    out["shape"] = FieldToJson(volume.shape);
    out["halfExtents"] = FieldToJson(volume.halfExtents);
    out["priority"] = FieldToJson(volume.priority);
    out["isActive"] = FieldToJson(volume.isActive);
    out["isGlobal"] = FieldToJson(volume.isGlobal);
    out["blendRadius"] = FieldToJson(volume.blendRadius);
    out["weight"] = FieldToJson(volume.weight);
    out["overrideMask"] = FieldToJson(volume.overrideMask);
    out["settings"] = SerializePostProcessSettings(volume.settings);
    return out;
}

void RegisterRenderRecords(SceneRecordTable& table)
{
    table.Add(MakeSceneRecord<LightComponent, &DeserializeLightComponent, &SerializeLightComponent>("light"));
    table.Add(MakeSceneRecord<CameraComponent, &DeserializeCameraComponent, &SerializeCameraComponent>("camera"));
    table.Add(MakeSceneRecord<BillboardComponent, &DeserializeBillboardComponent, &SerializeBillboardComponent>(
        "billboard"));
    table.Add(MakeSceneRecord<ReflectionProbeComponent, &DeserializeReflectionProbeComponent,
                              &SerializeReflectionProbeComponent>("reflectionProbe"));
    table.Add(MakeSceneRecord<PostProcessVolumeComponent, &DeserializePostProcessVolumeComponent,
                              &SerializePostProcessVolumeComponent>("postProcessVolume"));
}

} // namespace Orvek::Scene
