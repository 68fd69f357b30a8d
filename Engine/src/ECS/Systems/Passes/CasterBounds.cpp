#include "ECS/Systems/Passes/CasterBounds.h"

#include <algorithm>
#include <cmath>

#include "ECS/Components/CoreComponents.h"
#include "Math/Finite.h"
#include "Math/Vector4.h"

namespace Orvek::ECS {

namespace {

/// Weights within this of 1 count as a blend; the box is widened by as much, relative to its size.
constexpr float kWeightTolerance = 1e-4f;
/// Clip-space margin beyond the map's edge, for rounding between this box and the rasteriser.
constexpr float kClipMargin = 1e-3f;

void Grow(Math::Vector3& lo, Math::Vector3& hi, const Math::Vector3& p)
{
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

void Corners(const Math::Vector3& lo, const Math::Vector3& hi, Math::Vector3 (&out)[8])
{
    for (int i = 0; i < 8; ++i) {
        out[i] = {(i & 1) != 0 ? hi.x : lo.x, (i & 2) != 0 ? hi.y : lo.y, (i & 4) != 0 ? hi.z : lo.z};
    }
}

/// Grows [lo, hi] by the box [boxLo, boxHi] moved by matrix.
void GrowByMovedBox(Math::Vector3& lo, Math::Vector3& hi, const Math::Matrix4& matrix, const Math::Vector3& boxLo,
                    const Math::Vector3& boxHi)
{
    Math::Vector3 corners[8];
    Corners(boxLo, boxHi, corners);
    for (const Math::Vector3& corner : corners) {
        const Math::Vector4 p = matrix * Math::Vector4(corner, 1.0f);
        Grow(lo, hi, {p.x, p.y, p.z});
    }
}

} // namespace

MeshExtent MeasureMeshExtent(const std::vector<Vertex>& vertices)
{
    MeshExtent extent;
    if (vertices.empty()) {
        return extent;
    }
    extent.min = extent.max = vertices.front().position;
    extent.skinHull = true;
    for (const Vertex& vertex : vertices) {
        Grow(extent.min, extent.max, vertex.position);
        const float w[4] = {vertex.boneWeights.x, vertex.boneWeights.y, vertex.boneWeights.z, vertex.boneWeights.w};
        const float sum = w[0] + w[1] + w[2] + w[3];
        // The shader leaves a vertex whose weights sum to 0 or less where it is.
        if (!(sum > 0.0f)) {
            continue;
        }
        bool blend = std::fabs(sum - 1.0f) <= kWeightTolerance;
        for (int k = 0; k < 4; ++k) {
            blend = blend && w[k] >= 0.0f;
            // Every named bone counts: a zero weight times a non-finite matrix still moves the vertex.
            extent.boneLimit = std::max(extent.boneLimit, vertex.boneIndices[k] + 1);
        }
        extent.skinHull = extent.skinHull && blend;
    }
    return extent;
}

bool CasterWorldBox(const MeshExtent& extent, const Math::Matrix4& world, const Math::Matrix4* bones, size_t count,
                    Math::Vector3& outMin, Math::Vector3& outMax)
{
    Math::Vector3 lo = extent.min;
    Math::Vector3 hi = extent.max;
    if (bones != nullptr) {
        if (!extent.skinHull || extent.boneLimit > count) {
            return false;
        }
        for (uint32_t k = 0; k < extent.boneLimit; ++k) {
            // The box's min and max would pass over a NaN corner.
            if (!Math::IsFinite(bones[k])) {
                return false;
            }
            GrowByMovedBox(lo, hi, bones[k], extent.min, extent.max);
        }
        // Weights a little off 1 scale the blend about the model origin by as much.
        const float reach = std::max({std::fabs(lo.x), std::fabs(lo.y), std::fabs(lo.z), std::fabs(hi.x),
                                      std::fabs(hi.y), std::fabs(hi.z)}) *
                            kWeightTolerance;
        lo = {lo.x - reach, lo.y - reach, lo.z - reach};
        hi = {hi.x + reach, hi.y + reach, hi.z + reach};
    }
    if (!Math::IsFinite(world)) {
        return false;
    }
    outMin = {1e30f, 1e30f, 1e30f};
    outMax = {-1e30f, -1e30f, -1e30f};
    GrowByMovedBox(outMin, outMax, world, lo, hi);
    return Math::IsFinite(outMin) && Math::IsFinite(outMax);
}

bool BoxLightViewBounds(const Math::Vector3& min, const Math::Vector3& max, const Math::Matrix4& lightViewProj,
                        float (&outLo)[2], float (&outHi)[2])
{
    Math::Vector3 corners[8];
    Corners(min, max, corners);
    outLo[0] = outLo[1] = 1e30f;
    outHi[0] = outHi[1] = -1e30f;
    for (const Math::Vector3& corner : corners) {
        const Math::Vector4 p = lightViewProj * Math::Vector4(corner, 1.0f);
        // Behind a perspective light's eye the division flips: no promise there.
        if (!(p.w > 0.0f) || !std::isfinite(p.x) || !std::isfinite(p.y)) {
            return false;
        }
        outLo[0] = std::min(outLo[0], p.x / p.w);
        outHi[0] = std::max(outHi[0], p.x / p.w);
        outLo[1] = std::min(outLo[1], p.y / p.w);
        outHi[1] = std::max(outHi[1], p.y / p.w);
    }
    return true;
}

bool LightViewBoundsReachMap(const float (&lo)[2], const float (&hi)[2])
{
    const float edge = 1.0f + kClipMargin;
    return hi[0] >= -edge && lo[0] <= edge && hi[1] >= -edge && lo[1] <= edge;
}

bool BoxReachesLightView(const Math::Vector3& min, const Math::Vector3& max, const Math::Matrix4& lightViewProj)
{
    float lo[2];
    float hi[2];
    return !BoxLightViewBounds(min, max, lightViewProj, lo, hi) || LightViewBoundsReachMap(lo, hi);
}

} // namespace Orvek::ECS
