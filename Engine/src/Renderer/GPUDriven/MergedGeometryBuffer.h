#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// A run of free elements (vertices or indices) in a merged buffer.
struct FreeRange {
    uint32_t offset = 0;
    uint32_t count = 0;
};

/// Where one mesh lives in the merged buffers, in elements. Indices stay relative to the mesh's first vertex.
struct MeshRange {
    uint32_t vertexOffset = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    bool valid = false;
};

/// Sorted first-fit free list that coalesces neighbours on release.
class RangeAllocator {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    void Reset(uint32_t capacity);
    void Clear()
    {
        ranges.clear();
        ranges.shrink_to_fit();
    }
    /// Offset of n taken elements, or kNone when no single free range is large enough.
    uint32_t Allocate(uint32_t n);
    void Release(uint32_t offset, uint32_t n);
    const std::vector<FreeRange>& Ranges() const { return ranges; }

private:
    std::vector<FreeRange> ranges;
};

/// One big vertex buffer and one big index buffer shared by the static meshes of many entities.
/// A range released here may be handed out again at once: callers release only what no frame in flight draws.
class MergedGeometryBuffer {
public:
    explicit MergedGeometryBuffer(VulkanContext* context);
    ~MergedGeometryBuffer();
    MergedGeometryBuffer(const MergedGeometryBuffer&) = delete;
    MergedGeometryBuffer& operator=(const MergedGeometryBuffer&) = delete;

    /// Capacities in vertices (96 bytes each) and in u32 indices; false (logged) when a buffer fails.
    bool Initialize(uint32_t vertexCapacity, uint32_t indexCapacity);
    /// Copies a mesh in; an invalid range when a count is 0, a buffer is missing or space is exhausted.
    MeshRange Upload(const void* vertices, uint32_t vertexCount, const uint32_t* indices, uint32_t indexCount);
    /// Returns both ranges of a valid range; an invalid one is ignored.
    void Free(const MeshRange& range);
    /// Binds the vertex buffer at binding 0 and the index buffer (32-bit).
    void Bind(VkCommandBuffer commandBuffer) const;
    void Shutdown();

    uint32_t GetVertexCapacity() const { return vertexCapacity; }
    uint32_t GetIndexCapacity() const { return indexCapacity; }
    uint32_t GetUsedVertices() const { return usedVertices; }
    uint32_t GetUsedIndices() const { return usedIndices; }
    const std::vector<FreeRange>& GetVertexFreeList() const { return vertexFree.Ranges(); }
    const std::vector<FreeRange>& GetIndexFreeList() const { return indexFree.Ranges(); }
    VulkanBuffer* GetVertexBuffer() const { return vertexBuffer.get(); }
    VulkanBuffer* GetIndexBuffer() const { return indexBuffer.get(); }

private:
    VulkanContext* context;
    std::unique_ptr<VulkanBuffer> vertexBuffer;
    std::unique_ptr<VulkanBuffer> indexBuffer;
    uint32_t vertexCapacity = 0;
    uint32_t indexCapacity = 0;
    uint32_t usedVertices = 0;
    uint32_t usedIndices = 0;
    RangeAllocator vertexFree;
    RangeAllocator indexFree;
};

} // namespace Orvek::Renderer
