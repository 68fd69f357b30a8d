#pragma once

#include <cstdint>

#include "Renderer/GPUHandle.h"

namespace Orvek::Renderer {

/// Records binds and draws in terms of handles; commands whose handles do not resolve record nothing.
class IRenderEncoder {
public:
    virtual ~IRenderEncoder() = default;
    virtual void BindPipeline(GPUHandle pipeline) = 0;
    /// Binds a bind group as set index of the pipeline bound last.
    virtual void SetBindGroup(uint32_t index, GPUHandle bindGroup, uint32_t dynamicOffsetCount,
                              const uint32_t* dynamicOffsets) = 0;
    virtual void SetVertexBuffer(uint32_t slot, GPUHandle buffer, uint64_t offset) = 0;
    virtual void SetIndexBuffer(GPUHandle buffer, bool uses32BitIndices, uint64_t offset) = 0;
    /// Bytes for the push-constant block of the pipeline bound last (offset and size in bytes).
    virtual void SetPushConstants(uint32_t offset, uint32_t size, const void* data) = 0;
    virtual void Draw(uint32_t vertexCount, uint32_t instanceCount, uint32_t firstVertex, uint32_t firstInstance) = 0;
    virtual void DrawIndexed(uint32_t indexCount, uint32_t instanceCount, uint32_t firstIndex, int32_t vertexOffset,
                             uint32_t firstInstance) = 0;
    /// Records of five tightly packed uint32 (VkDrawIndexedIndirectCommand).
    virtual void DrawIndexedIndirect(GPUHandle buffer, uint64_t offset, uint32_t drawCount) = 0;
    virtual void DrawIndexedIndirectCount(GPUHandle buffer, uint64_t offset, GPUHandle countBuffer,
                                          uint64_t countOffset, uint32_t maxDrawCount) = 0;
    virtual void SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth) = 0;
    virtual void SetScissor(int32_t x, int32_t y, uint32_t width, uint32_t height) = 0;
};

} // namespace Orvek::Renderer
