#pragma once

#include <cstdint>
#include <memory>

#include "ECS/Systems/Passes/CasterBounds.h"
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"
#include "Renderer/Vulkan/VulkanBuffer.h"

namespace Orvek::ECS {

/// One mesh entity's GPU geometry: its own buffers, or its ranges in the merged geometry buffer.
struct EntityGPUBuffers {
    std::unique_ptr<Renderer::VulkanBuffer> vertexBuffer;
    std::unique_ptr<Renderer::VulkanBuffer> indexBuffer;
    std::unique_ptr<Renderer::VulkanBuffer> boneBuffer;  ///< null when the mesh is not skinned
    std::unique_ptr<Renderer::VulkanBuffer> morphBuffer; ///< never created here; released with the record
    uint32_t indexCount = 0;
    bool valid = false;
    Renderer::MeshRange mergedRange; ///< valid: the mesh lives in the merged buffer
    MeshExtent extent;               ///< of the vertices uploaded

    /// Destroys the buffers at once and empties the record (merged ranges are forgotten, not returned).
    void Release();
};

} // namespace Orvek::ECS
