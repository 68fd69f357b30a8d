#include "PostProcessVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"

using Orvek::ECS::PostProcessSettings;

namespace {

// One setting group: the byte offsets of its 32-bit switch fields and of its float fields. A colour is its
// three floats.
struct BlendGroup {
    std::vector<size_t> switches;
    std::vector<size_t> lerps;
};

#define PP(field) offsetof(PostProcessSettings, field)
#define PP3(field) PP(field), PP(field) + 4, PP(field) + 8

// In mask-bit order: bit i selects kGroups[i].
const BlendGroup kGroups[] = {
    {{PP(toneMappingMode)}, {PP(exposure), PP(gamma), PP(whitePoint)}},
    {{PP(bloomEnabled)}, {PP(bloomThreshold), PP(bloomIntensity), PP(bloomRadius)}},
    {{PP(vignetteEnabled)}, {PP(vignetteIntensity), PP(vignetteSmoothness)}},
    {{PP(chromaticAberrationEnabled)}, {PP(chromaticAberrationIntensity)}},
    {{PP(colorblindMode)}, {PP3(colorFilter), PP(saturation), PP(contrast), PP(brightness), PP(colorblindStrength)}},
    {{PP(filmGrainEnabled)}, {PP(filmGrainIntensity)}},
    {{PP(fxaaEnabled)}, {PP(fxaaSpanMax), PP(fxaaReduceMin), PP(fxaaReduceMul)}},
    {{PP(ditherEnabled), PP(ditherPattern)}, {PP(ditherStrength)}},
    {{PP(colorQuantEnabled), PP(colorBitDepth)}, {}},
    {{PP(resDownscaleEnabled), PP(internalWidth), PP(internalHeight), PP(usePointFiltering)}, {}},
    {{PP(crtEnabled)}, {PP(scanlineIntensity), PP(scanlineWidth), PP(crtCurvature)}},
    {{PP(lutEnabled), PP(lutSize)}, {PP(lutStrength)}},
    {{PP(vhsEnabled), PP(vhsScreenTear), PP(vhsInterlacing)},
     {PP(vhsTrackingIntensity), PP(vhsTrackingSpeed), PP(vhsWobbleIntensity), PP(vhsWobbleSpeed), PP(vhsColorBleed),
      PP(vhsNoiseIntensity), PP(vhsBlueShift)}},
    {{PP(paletteEnabled), PP(paletteColors)}, {}},
    {{PP(dofEnabled), PP(dofApertureShape), PP(dofDebugCoC)},
     {PP(dofFocalDistance), PP(dofFocalRange), PP(dofNearBlurStrength), PP(dofFarBlurStrength), PP(dofBokehSize)}},
    {{PP(tiltShiftEnabled)}, {PP(tiltShiftFocusY), PP(tiltShiftBandWidth), PP(tiltShiftBlurAmount)}},
    {{PP(celOutlineEnabled)}, {PP(celOutlineThickness), PP(celOutlineThreshold), PP3(celOutlineColor)}},
    {{PP(stippleEnabled), PP(stipplePatternMask), PP(stippleColorMode)},
     {PP(stippleScale), PP(stippleDensity), PP(stippleStrength), PP3(stippleFgColor), PP3(stippleBgColor)}},
    {{PP(crtPhosphorEnabled), PP(crtMaskType)},
     {PP(crtMaskPitch), PP(crtBloomRadius), PP(crtBloomStrength), PP(crtBloomSigma), PP(crtModelPreset), PP(crtTVL)}},
    {{PP(godRaysEnabled), PP(godRaysSamples)},
     {PP(godRaysIntensity), PP(godRaysDecay), PP(godRaysDensity), PP(godRaysWeight)}},
    {{PP(ssaoEnabled), PP(ssaoSamples)}, {PP(ssaoRadius), PP(ssaoIntensity), PP(ssaoBias)}},
    {{PP(contactShadowsEnabled), PP(contactShadowsSteps)}, {PP(contactShadowsLength), PP(contactShadowsIntensity)}},
    {{PP(causticsEnabled)}, {PP(causticsIntensity), PP(causticsScale), PP(causticsSpeed), PP(causticsWaterY)}},
    {{PP(fogShaftsEnabled), PP(fogShaftsSamples)},
     {PP(fogShaftsIntensity), PP(fogShaftsDensity), PP(fogShaftsDecay), PP(fogShaftsMaxDistance)}},
};
#undef PP3
#undef PP
static_assert(std::size(kGroups) == 24);

// Fields are reached by offset, so they are copied bytewise: a switch may hold any 32-bit value.
uint32_t ReadWord(const PostProcessSettings& block, size_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(value));
    return value;
}

float ReadFloat(const PostProcessSettings& block, size_t offset)
{
    float value = 0.0f;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&block) + offset, sizeof(value));
    return value;
}

template <class T>
void Write(PostProcessSettings& block, size_t offset, T value)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&block) + offset, &value, sizeof(value));
}

struct WeightedVolume {
    const Orvek::ECS::PostProcessVolumeComponent* volume;
    float weight;
};

/// The volume's weight at camera; 0 when it does not reach it or cannot be measured.
float VolumeWeight(Orvek::ECS::World& world, Orvek::ECS::Entity entity,
                   const Orvek::ECS::PostProcessVolumeComponent& volume, const Orvek::Math::Vector3& camera)
{
    if (!std::isfinite(volume.weight)) {
        return 0.0f;
    }
    if (volume.isGlobal) {
        return volume.weight;
    }
    const auto* transform = world.GetComponent<Orvek::ECS::TransformComponent>(entity);
    if (transform == nullptr || !Orvek::Math::IsFinite(transform->position) ||
        !Orvek::Math::IsFinite(volume.halfExtents) || std::isnan(volume.blendRadius)) {
        return 0.0f;
    }
    const Orvek::Math::Vector3& p = transform->position;
    const Orvek::Math::Vector3& h = volume.halfExtents;
    float d = 0.0f;
    if (volume.shape == 1) {
        const float dx = camera.x - p.x;
        const float dy = camera.y - p.y;
        const float dz = camera.z - p.z;
        d = std::sqrt(dx * dx + dy * dy + dz * dz) - h.x;
    } else {
        // The largest axis distance, not the Euclidean one: a box's fade band has square corners.
        d = std::max(
            {std::fabs(camera.x - p.x) - h.x, std::fabs(camera.y - p.y) - h.y, std::fabs(camera.z - p.z) - h.z});
    }
    const float blendRadius = std::max(0.0f, volume.blendRadius);
    if (!(d < blendRadius)) {
        return 0.0f;
    }
    if (d <= 0.0f) {
        return volume.weight;
    }
    const float u = 1.0f - d / std::max(0.001f, blendRadius);
    return volume.weight * u * u * (3.0f - 2.0f * u);
}

} // namespace

void BlendPostProcessSettings(PostProcessSettings& result, const PostProcessSettings& start,
                              const PostProcessSettings& target, float t, uint32_t mask)
{
    const bool takeTarget = t >= 0.5f;
    for (size_t bit = 0; bit < std::size(kGroups); ++bit) {
        if ((mask & (1u << bit)) == 0) {
            continue;
        }
        // Every value is read before any is written, so result may alias start.
        for (const size_t offset : kGroups[bit].switches) {
            Write(result, offset, ReadWord(takeTarget ? target : start, offset));
        }
        for (const size_t offset : kGroups[bit].lerps) {
            const float from = ReadFloat(start, offset);
            Write(result, offset, from + (ReadFloat(target, offset) - from) * t);
        }
    }
}

void EvaluatePostProcessVolumes(Orvek::ECS::World& world, const Orvek::Math::Vector3& camera,
                                PostProcessSettings& ioSettings)
{
    if (!Orvek::Math::IsFinite(camera)) {
        return;
    }
    const std::vector<Orvek::ECS::Entity> entities = world.GetEntitiesWith<Orvek::ECS::PostProcessVolumeComponent>();
    std::vector<WeightedVolume> work;
    for (const Orvek::ECS::Entity entity : entities) {
        const auto* volume = world.GetComponent<Orvek::ECS::PostProcessVolumeComponent>(entity);
        if (volume == nullptr || !volume->isActive) {
            continue;
        }
        const float weight = VolumeWeight(world, entity, *volume, camera);
        if (weight > 0.001f) {
            work.push_back({volume, weight});
        }
    }
    if (work.empty()) {
        return;
    }
    std::stable_sort(work.begin(), work.end(), [](const WeightedVolume& a, const WeightedVolume& b) {
        return a.volume->priority < b.volume->priority;
    });
    PostProcessSettings working = ioSettings;
    for (const WeightedVolume& entry : work) {
        BlendPostProcessSettings(working, working, entry.volume->settings, entry.weight, entry.volume->overrideMask);
    }
    ioSettings = working;
}
