/*
 * Three jobs share this code: choosing a reflection probe for a position, evaluating irradiance
 * probes, and packing probe records for the GPU. FindProbeForEntity walks the placed probes, keeps
 * the best candidate's data in the result as it goes, and then resolves that winner against
 * m_Cubemaps to set the active binding, which callers read after the call. EvaluateSH builds on
 * FindNearestProbe, and WriteGPUProbeBuffer on BuildGPUProbeList; these four touch no member
 * state.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "ECS/Components/RenderingComponents.h"
#include "Math/Finite.h"
#include "Renderer/ReflectionProbeSystem.h"

namespace Orvek::Renderer {

namespace {

// Faces count as inside. A NaN in p or in a bound makes its comparison false, so the answer is
// then false.
bool Inside(const Math::Vector3& p, const Math::Vector3& low, const Math::Vector3& high)
{
    return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y && p.z >= low.z && p.z <= high.z;
}

/// Distance from p to the nearest of the box's six faces; p is inside.
float DistanceToFaces(const Math::Vector3& p, const Math::Vector3& low, const Math::Vector3& high)
{
    // For a box from 0 to 10 on each axis, p = (1, 5, 5) gives 1, the gap to the low x face.
    return std::fmin(std::fmin(std::fmin(p.x - low.x, high.x - p.x), std::fmin(p.y - low.y, high.y - p.y)),
                     std::fmin(p.z - low.z, high.z - p.z));
}

void Store(float (&to)[3], const Math::Vector3& v)
{
    to[0] = v.x;
    to[1] = v.y;
    to[2] = v.z;
}

} // namespace

ReflectionProbeResult ReflectionProbeSystem::FindProbeForEntity(std::span<const PlacedReflectionProbe> probes,
                                                                const Math::Vector3& position)
{
    ReflectionProbeResult result;
    // Cleared before any return, so a call that chooses nothing cannot leave the previous call's
    // binding marked valid.
    m_ActiveBindingValid = false;
    if (!Math::IsFinite(position)) {
        return result;
    }
    // With these starting values a probe of priority 0 is taken even at weight 0, as when the
    // position lies exactly on a face.
    int32_t bestPriority = -1;
    float bestWeight = 0.0f;
    ECS::Entity chosen = ECS::kNullEntity;
    for (const PlacedReflectionProbe& placed : probes) {
        const ECS::ReflectionProbeComponent& probe = placed.probe;
        if (!probe.isActive) {
            continue;
        }
        const Math::Vector3& at = placed.position;
        // The component's box is relative to the probe, so both corners move with it; the result
        // also stores these shifted corners.
        const Math::Vector3 low = at + probe.boxMin;
        const Math::Vector3 high = at + probe.boxMax;
        if (!Inside(position, low, high)) {
            continue;
        }
        // A probe with a non-finite value would carry it into the lighting record: it is never chosen. Checked
        // after the box test, which most probes fail and which a NaN box fails too.
        if (!Math::IsFinite(at) || !Math::IsFinite(probe.boxMin) || !Math::IsFinite(probe.boxMax) ||
            !std::isfinite(probe.intensity) || !std::isfinite(probe.blendDistance)) {
            continue;
        }
        float weight = 1.0f;
        // A tiny or negative blend distance means a hard edge with full weight, and also keeps the
        // division away from zero. Otherwise the weight rises from 0 at a face to 1 at
        // blendDistance inside: 0.5 units in with a distance of 2 gives 0.25.
        if (probe.blendDistance > 0.001f) {
            weight = std::fmin(std::fmax(DistanceToFaces(position, low, high) / probe.blendDistance, 0.0f), 1.0f);
        }
        // Priority decides first, whatever the weights. The strict comparisons leave the earlier
        // probe in place on a full tie.
        if (probe.priority > bestPriority || (probe.priority == bestPriority && weight > bestWeight)) {
            bestPriority = probe.priority;
            bestWeight = weight;
            chosen = placed.entity;
            Store(result.position, at);
            // Intensity scales only the returned weight. bestWeight stays unscaled, so a bright
            // probe gains no advantage in the selection.
            result.weight = weight * probe.intensity;
            Store(result.boxMin, low);
            result.blendDistance = probe.blendDistance;
            Store(result.boxMax, high);
            // Only a cube map that still exists may be sampled.
            result.cubemapFlag =
                probe.baked && probe.cubemapIndex >= 0 && m_Cubemaps.count(placed.entity) != 0 ? 1.0f : 0.0f;
        }
    }
    // Done once after the loop, because a candidate seen earlier may have been replaced by a
    // better one.
    if (chosen != ECS::kNullEntity && result.cubemapFlag > 0.5f) {
        const auto found = m_Cubemaps.find(chosen);
        if (found != m_Cubemaps.end() && found->second.View() != VK_NULL_HANDLE) {
            m_ActiveBinding = {found->second.Sampler(), found->second.View(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            m_ActiveBindingValid = true;
        }
    }
    return result;
}

const SHProbe* ReflectionProbeSystem::FindNearestProbe(const SHProbeSet& set, const Math::Vector3& position)
{
    const SHProbe* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (const SHProbe& probe : set.probes) {
        const Math::Vector3 d = probe.position - position;
        // The squared distance orders probes as the true one would, without a root. A NaN or
        // infinite distance never passes the test below, so such a probe is skipped.
        const float distance = d.x * d.x + d.y * d.y + d.z * d.z;
        if (distance < best) {
            best = distance;
            // Points into set.probes, so the result lasts only as long as that storage is
            // unchanged.
            nearest = &probe;
        }
    }
    return nearest;
}

Math::Vector3 ReflectionProbeSystem::EvaluateSH(const SHProbeSet& set, const Math::Vector3& position,
                                                const Math::Vector3& normal)
{
    const SHProbe* probe = FindNearestProbe(set, position);
    // Only the nearest probe is considered: if it is invalid the result is zero, even when a valid
    // one lies slightly farther away.
    if (probe == nullptr || !probe->valid) {
        return {};
    }
    Math::Vector3 n{};
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A near-zero or NaN length leaves n at zero, which removes the directional terms instead of
    // dividing by the length.
    if (length > 1.1920929e-7f) {
        n = {normal.x / length, normal.y / length, normal.z / length};
    }
    const float basis[9] = {0.2821f,
                            0.4886f * n.y,
                            0.4886f * n.z,
                            0.4886f * n.x,
                            1.0925f * n.x * n.y,
                            1.0925f * n.y * n.z,
                            0.3154f * (3.0f * n.z * n.z - 1.0f),
                            1.0925f * n.x * n.z,
                            0.5463f * (n.x * n.x - n.y * n.y)};
    // Pi, 2 pi / 3 and pi / 4 are the cosine-lobe factors for bands 0, 1 and 2, turning radiance
    // coefficients into irradiance. With c[0] = 1 and the rest 0, a channel gives 3.1416 * 0.2821,
    // about 0.886.
    constexpr float kBand[9] = {3.1415927f, 2.0943952f, 2.0943952f, 2.0943952f, 0.7853982f,
                                0.7853982f, 0.7853982f, 0.7853982f, 0.7853982f};
    auto channel = [&](const std::array<float, 9>& c) {
        float e = 0.0f;
        for (int k = 0; k < 9; ++k) {
            e += kBand[k] * basis[k] * c[k];
        }
        // A NaN coefficient gives 0, not NaN.
        return e > 0.0f ? e : 0.0f;
    };
    return {channel(probe->red), channel(probe->green), channel(probe->blue)};
}

std::vector<GPUProbeEntry> ReflectionProbeSystem::BuildGPUProbeList(const GPUProbeList& list)
{
    std::vector<GPUProbeEntry> entries;
    entries.reserve(list.records.size());
    for (const GPUProbeRecord& record : list.records) {
        GPUProbeEntry entry{};
        Store(entry.position, record.position);
        // Flags are converted by value, not by bit pattern: 1 becomes 1.0f.
        entry.flag = static_cast<float>(record.flag);
        Store(entry.second, record.second);
        entry.secondFlag = static_cast<float>(record.secondFlag);
        Store(entry.third, record.third);
        entry.scalar = record.scalar;
        entries.push_back(entry);
    }
    return entries;
}

void ReflectionProbeSystem::WriteGPUProbeBuffer(const GPUProbeList* list, uint8_t* buffer)
{
    if (buffer == nullptr) {
        return;
    }
    // Zeroing the header first gives the null list its count of 0. Entry bytes past the count are
    // not cleared, so readers must respect it.
    std::memset(buffer, 0, kGPUProbeHeaderBytes);
    if (list == nullptr) {
        return;
    }
    const std::vector<GPUProbeEntry> entries = BuildGPUProbeList(*list);
    // Records beyond the limit are dropped from the end, which keeps the copy below within the
    // buffer.
    const uint32_t count = static_cast<uint32_t>(std::min<size_t>(entries.size(), kMaxGPUProbeEntries));
    std::memcpy(buffer, &count, sizeof(count));
    // An empty vector's data() may be null, which memcpy must not receive even for zero bytes.
    if (count != 0) {
        std::memcpy(buffer + kGPUProbeHeaderBytes, entries.data(), count * sizeof(GPUProbeEntry));
    }
}

} // namespace Orvek::Renderer
