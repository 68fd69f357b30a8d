#pragma once

#include <cstdint>

#include "Math/Matrix4.h"

namespace Orvek::Renderer {

/// One drawable mesh entity as the culling shader reads it (128 bytes, std430).
struct CullObject {
    float boundsMin[4] = {0, 0, 0, 0}; ///< local space, w = 0
    float boundsMax[4] = {0, 0, 0, 0};
    Math::Matrix4 model;      ///< world matrix, column-major
    uint32_t entityIndex = 0; ///< low 32 bits of the entity id
    uint32_t reserved0 = 0;
    uint32_t indexCount = 0;
    uint32_t firstIndex = 0;  ///< in the merged index buffer; 0 when not merged
    int32_t vertexOffset = 0; ///< in the merged vertex buffer; 0 when not merged
    uint32_t gpuDraw = 0;     ///< 1: drawn by the culled indirect-count draw
    uint32_t reserved1[2] = {0, 0};
};
static_assert(sizeof(CullObject) == 128, "CullObject is read by the culling shaders");

/// One object's record as the main vertex shader reads it in indirect mode (192 bytes, std430), indexed by the
/// object's instance index.
struct ObjectData {
    Math::Matrix4 model;
    float baseColor[3] = {1.0f, 1.0f, 1.0f};
    float metallic = 0.0f;
    float emissiveColor[3] = {0.0f, 0.0f, 0.0f};
    float roughness = 0.5f;
    float emissiveStrength = 0.0f;
    float opacity = 1.0f;
    float alphaCutoff = 0.5f;
    int32_t flags = 0;
    float parallaxScale = 0.0f;
    uint32_t teleported = 0;    ///< 1: prevModel is model (no earlier matrix, or the history was reset)
    uint32_t materialIndex = 0; ///< the entity's material record (a draw binds the record it reads)
    uint32_t _objPad = 0;
    Math::Matrix4 prevModel; ///< the previous frame's world matrix
};
static_assert(sizeof(ObjectData) == 192, "ObjectData is read by the main shaders");

/// Six planes (a, b, c, d): left, right, bottom, top, near, far.
struct CullingFrustum {
    float planes[6][4] = {};
};
static_assert(sizeof(CullingFrustum) == 96);

/// The two-phase pass's uniform block (176 bytes).
struct HiZCullingParams {
    float planes[6][4] = {};
    Math::Matrix4 viewProjection;
    float pyramidWidth = 0.0f;
    float pyramidHeight = 0.0f;
    float depthBias = 0.01f;
    uint32_t objectCount = 0; ///< objects beyond this make no draws
};
static_assert(sizeof(HiZCullingParams) == 176);

/// Planes of projection x view, normalised when their normal is not degenerate.
CullingFrustum ExtractFrustumPlanes(const Math::Matrix4& view, const Math::Matrix4& projection);

} // namespace Orvek::Renderer
