/*
 * Mixes the settings of the post-process volumes around the camera into one settings block, driven
 * by a compile-time table that gives each field's byte offset, group and kind.
 * EvaluatePostProcessVolumes weighs the active volumes, sorts them by priority and folds them one
 * after another through BlendPostProcessSettings, which walks the table and writes only the groups
 * a volume's mask selects. Nothing is remembered here between calls: what carries over lives in
 * the caller's block.
 */
#include "PostProcessVolumes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <vector>

#include "ECS/Components/CoreComponents.h"
#include "ECS/Components/PostProcessSettings.h"
#include "ECS/Components/RenderingComponents.h"
#include "ECS/World.h"
#include "Math/Finite.h"

using Orvek::ECS::PostProcessSettings;
namespace Math = Orvek::Math;

namespace {

// A blended field: its byte offset, its group (the bit of the override mask) and how it blends. 32-bit words
// are switches (flags, modes, counts); a float moves linearly, a colour per channel.
struct BlendField {
    size_t offset;
    int group;
    bool isSwitch;
    // How many consecutive floats start at offset; 0 for a switch, which makes the float loop of
    // the blend pass over it.
    size_t floats;
};

template <class T>
constexpr BlendField Blended(size_t offset, int group)
{
    // The float count comes from the type's size: a float gives 1, a type of three floats gives 3.
    // A type of any other layout would be blended as if it were floats.
    return {offset, group, std::is_same_v<T, uint32_t>, std::is_same_v<T, uint32_t> ? 0 : sizeof(T) / sizeof(float)};
}

#define ORVEK_PP_BLEND_FIELD(type, name, defaultValue, group, ...) \
    Blended<type>(offsetof(PostProcessSettings, name), group),
constexpr BlendField kFields[] = {ORVEK_POST_PROCESS_FIELDS(ORVEK_PP_BLEND_FIELD)};
#undef ORVEK_PP_BLEND_FIELD

// One group per mask bit, 0 to 23; a field of group -1 belongs to none and is never blended.
constexpr int kGroupCount = 24;

// Run at compile time: each group must be -1 or a mask bit, and each of the 24 bits must select at
// least one field. This also keeps the shift in the blend within 32 bits.
constexpr bool GroupsAreTheMaskBits()
{
    bool seen[kGroupCount] = {};
    for (const BlendField& field : kFields) {
        if (field.group >= kGroupCount || field.group < -1) {
            return false;
        }
        if (field.group >= 0) {
            seen[field.group] = true;
        }
    }
    return std::all_of(std::begin(seen), std::end(seen), [](bool s) { return s; });
}
static_assert(GroupsAreTheMaskBits());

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
    // Tested before the global case, since a global volume returns its weight as it is.
    if (!std::isfinite(volume.weight)) {
        return 0.0f;
    }
    if (volume.isGlobal) {
        return volume.weight;
    }
    const auto* transform = world.GetComponent<Orvek::ECS::TransformComponent>(entity);
    // Only NaN is refused for the blend radius: an infinite one passes, makes d / blendRadius 0
    // below and so gives the full weight at any distance.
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
        // A sphere takes its radius from the x half extent alone; y and z are not used. Negative d
        // is inside, positive d is the distance to the surface.
        d = std::sqrt(dx * dx + dy * dy + dz * dz) - h.x;
    } else {
        // The largest axis distance, not the Euclidean one: a box's fade band has square corners.
        d = std::max(
            {std::fabs(camera.x - p.x) - h.x, std::fabs(camera.y - p.y) - h.y, std::fabs(camera.z - p.z) - h.z});
    }
    const float blendRadius = std::max(0.0f, volume.blendRadius);
    // A camera exactly at the outer edge is outside. With a radius of 0 the volume therefore
    // reaches only points strictly within its shape, where d is negative.
    if (!(d < blendRadius)) {
        return 0.0f;
    }
    if (d <= 0.0f) {
        return volume.weight;
    }
    // Smooth fade from 1 at the surface to 0 at the radius, flat at both ends. With radius 4 and d
    // 1, u is 0.75 and the factor 0.75 * 0.75 * 1.5 = 0.84375; halfway, at d 2, it is 0.5.
    const float u = 1.0f - d / std::max(0.001f, blendRadius);
    return volume.weight * u * u * (3.0f - 2.0f * u);
}

} // namespace

void BlendPostProcessSettings(PostProcessSettings& result, const PostProcessSettings& start,
                              const PostProcessSettings& target, float t, uint32_t mask)
{
    // Switches cannot be mixed, so they flip together at the halfway point: t 0.49 keeps all of
    // start's, 0.5 takes all of the target's.
    const bool takeTarget = t >= 0.5f;
    for (const BlendField& field : kFields) {
        // The negative group has to be ruled out first, because shifting by -1 is undefined. A
        // mask of 5 selects groups 0 and 2.
        if (field.group < 0 || (mask & (1u << field.group)) == 0) {
            continue;
        }
        // Every value is read before it is written, so result may alias start.
        if (field.isSwitch) {
            Write(result, field.offset, ReadWord(takeTarget ? target : start, field.offset));
        }
        for (size_t i = 0; i < field.floats; ++i) {
            const size_t offset = field.offset + i * sizeof(float);
            const float from = ReadFloat(start, offset);
            // From 2 towards 4 with t 0.25 this gives 2.5. t is not clamped here, so 1.5 would
            // give 5.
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
    // Holds pointers into the World's components, so no volume may be added or removed until the
    // blend loop is done.
    std::vector<WeightedVolume> work;
    for (const Orvek::ECS::Entity entity : entities) {
        const auto* volume = world.GetComponent<Orvek::ECS::PostProcessVolumeComponent>(entity);
        if (volume == nullptr || !volume->isActive) {
            continue;
        }
        const float weight = VolumeWeight(world, entity, *volume, camera);
        // Also drops negative weights, which VolumeWeight passes through.
        if (weight > 0.001f) {
            work.push_back({volume, weight});
        }
    }
    if (work.empty()) {
        return;
    }
    // The highest priority blends last and so has the strongest say. Stable, so that volumes of
    // equal priority keep the World's order instead of swapping places between frames.
    std::stable_sort(work.begin(), work.end(), [](const WeightedVolume& a, const WeightedVolume& b) {
        return a.volume->priority < b.volume->priority;
    });
    // Each volume blends over the result of the one before: a field at 0 with targets 10 and then
    // 20, both at weight 0.5, goes to 5 and then to 12.5.
    PostProcessSettings working = ioSettings;
    for (const WeightedVolume& entry : work) {
        BlendPostProcessSettings(working, working, entry.volume->settings, entry.weight, entry.volume->overrideMask);
    }
    ioSettings = working;
}
