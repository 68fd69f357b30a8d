/*
 * Suballocates many meshes out of one device vertex buffer and one index buffer, so that draws can
 * share a single bind. Initialize creates both buffers and resets a free list for each; Upload
 * reserves a range in both lists, copies the data and returns where it landed, and Free gives
 * those ranges back. The free lists count elements, and byte offsets are worked out just when data
 * is copied. The used counters move only after a complete upload or a free.
 */
#include "Renderer/GPUDriven/MergedGeometryBuffer.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {
// Being 64-bit, these keep the size products from wrapping: 96 * 50,000,000 vertices is
// 4,800,000,000 bytes, more than a uint32_t holds.
constexpr uint64_t kVertexBytes = 96;
constexpr uint64_t kIndexBytes = 4;

// Lets acceleration structure builds read the buffers by device address. The flags are added only
// where ray tracing is supported, because they are not valid usage without it.
VkBufferUsageFlags RayTracingExtras(const VulkanContext* context)
{
    return context != nullptr && context->rtCapabilities.supported
               ? VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT |
                     VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR
               : 0;
}
} // namespace

void RangeAllocator::Reset(uint32_t capacity)
{
    ranges.clear();
    if (capacity > 0) {
        ranges.push_back({0, capacity});
    }
}

// Takes the lowest free range that fits and cuts from its front, so the list stays sorted without
// moving entries. With {0,10} and {20,50} free, a request for 15 returns 20 and leaves {35,35}.
uint32_t RangeAllocator::Allocate(uint32_t n)
{
    for (auto it = ranges.begin(); it != ranges.end(); ++it) {
        if (it->count < n) {
            continue;
        }
        const uint32_t offset = it->offset;
        if (it->count == n) {
            ranges.erase(it);
        } else {
            it->offset += n;
            it->count -= n;
        }
        return offset;
    }
    return kNone;
}

// Expects a range that Allocate handed out and that is not free already; overlaps are not checked.
// With {0,10} and {30,20} free, releasing offset 10, count 20 first joins the following range into
// {10,40}, then the preceding one into {0,50}.
void RangeAllocator::Release(uint32_t offset, uint32_t n)
{
    if (n == 0) {
        return;
    }
    auto it = std::lower_bound(ranges.begin(), ranges.end(), offset,
                               [](const FreeRange& range, uint32_t value) { return range.offset < value; });
    it = ranges.insert(it, FreeRange{offset, n});
    const auto next = it + 1;
    // The following range is merged first because erasing it leaves the iterator to the inserted
    // entry valid for the check against the preceding one.
    if (next != ranges.end() && it->offset + it->count == next->offset) {
        it->count += next->count;
        ranges.erase(next);
    }
    if (it != ranges.begin()) {
        const auto previous = it - 1;
        if (previous->offset + previous->count == it->offset) {
            previous->count += it->count;
            ranges.erase(it);
        }
    }
}

MergedGeometryBuffer::MergedGeometryBuffer(VulkanContext* inContext) : context(inContext) {}

MergedGeometryBuffer::~MergedGeometryBuffer() { Shutdown(); }

bool MergedGeometryBuffer::Initialize(uint32_t inVertexCapacity, uint32_t inIndexCapacity)
{
    vertexCapacity = inVertexCapacity;
    indexCapacity = inIndexCapacity;
    const VkBufferUsageFlags extras = RayTracingExtras(context);
    const uint64_t vertexBytes = kVertexBytes * vertexCapacity;
    const uint64_t indexBytes = kIndexBytes * indexCapacity;

    vertexBuffer = std::make_unique<VulkanBuffer>(context);
    if (!vertexBuffer->Create(vertexBytes,
                              VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | extras, true)) {
        ORVEK_LOG_ERROR(RENDER, "MergedGeometryBuffer: Failed to create vertex buffer (%u vertices, %zu bytes)",
                        vertexCapacity, static_cast<size_t>(vertexBytes));
        vertexBuffer.reset();
        return false;
    }
    indexBuffer = std::make_unique<VulkanBuffer>(context);
    if (!indexBuffer->Create(indexBytes, VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | extras,
                             true)) {
        ORVEK_LOG_ERROR(RENDER, "MergedGeometryBuffer: Failed to create index buffer (%u indices, %zu bytes)",
                        indexCapacity, static_cast<size_t>(indexBytes));
        indexBuffer.reset();
        // Upload and Bind need both buffers, so a lone vertex buffer is not kept.
        vertexBuffer.reset();
        return false;
    }
    vertexFree.Reset(vertexCapacity);
    indexFree.Reset(indexCapacity);
    usedVertices = 0;
    usedIndices = 0;
    ORVEK_LOG_INFO(RENDER, "MergedGeometryBuffer initialized: %u vertices (%.1f MB), %u indices (%.1f MB)",
                   vertexCapacity, static_cast<double>(vertexBytes) / 1048576.0, indexCapacity,
                   static_cast<double>(indexBytes) / 1048576.0);
    return true;
}

// Either both ranges are reserved and filled or neither stays reserved: each failure path releases
// what was taken before it.
MeshRange MergedGeometryBuffer::Upload(const void* vertices, uint32_t vertexCount, const uint32_t* indices,
                                       uint32_t indexCount)
{
    if (!vertexBuffer || !indexBuffer || vertexCount == 0 || indexCount == 0) {
        return {};
    }
    const uint32_t vertexOffset = vertexFree.Allocate(vertexCount);
    if (vertexOffset == RangeAllocator::kNone) {
        ORVEK_LOG_WARN(RENDER, "MergedGeometryBuffer: vertex space exhausted (%u/%u used, requested %u)", usedVertices,
                       vertexCapacity, vertexCount);
        return {};
    }
    const uint32_t firstIndex = indexFree.Allocate(indexCount);
    if (firstIndex == RangeAllocator::kNone) {
        vertexFree.Release(vertexOffset, vertexCount);
        ORVEK_LOG_WARN(RENDER, "MergedGeometryBuffer: index space exhausted (%u/%u used, requested %u)", usedIndices,
                       indexCapacity, indexCount);
        return {};
    }
    // Element offsets become byte offsets here: a mesh at vertex 100 is written from byte 9600.
    if (!vertexBuffer->UploadData(vertices, kVertexBytes * vertexCount, kVertexBytes * vertexOffset)) {
        vertexFree.Release(vertexOffset, vertexCount);
        indexFree.Release(firstIndex, indexCount);
        ORVEK_LOG_ERROR(RENDER, "MergedGeometryBuffer: vertex upload failed");
        return {};
    }
    if (!indexBuffer->UploadData(indices, kIndexBytes * indexCount, kIndexBytes * firstIndex)) {
        vertexFree.Release(vertexOffset, vertexCount);
        indexFree.Release(firstIndex, indexCount);
        ORVEK_LOG_ERROR(RENDER, "MergedGeometryBuffer: index upload failed");
        return {};
    }
    usedVertices += vertexCount;
    usedIndices += indexCount;
    return {vertexOffset, vertexCount, firstIndex, indexCount, true};
}

void MergedGeometryBuffer::Free(const MeshRange& range)
{
    if (!range.valid) {
        return;
    }
    vertexFree.Release(range.vertexOffset, range.vertexCount);
    indexFree.Release(range.firstIndex, range.indexCount);
    // Clamped so that the unsigned counter stops at 0 instead of wrapping.
    usedVertices -= std::min(usedVertices, range.vertexCount);
    usedIndices -= std::min(usedIndices, range.indexCount);
}

void MergedGeometryBuffer::Bind(VkCommandBuffer commandBuffer) const
{
    if (!vertexBuffer || !indexBuffer || commandBuffer == VK_NULL_HANDLE) {
        return;
    }
    const VkBuffer buffer = vertexBuffer->GetBuffer();
    // Both buffers are bound from their start, so each draw has to select its mesh through
    // firstIndex and vertexOffset.
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &buffer, &offset);
    vkCmdBindIndexBuffer(commandBuffer, indexBuffer->GetBuffer(), 0, VK_INDEX_TYPE_UINT32);
}

// Emptied free lists and null buffers make later uploads return an invalid range until Initialize
// runs again. Ranges handed out earlier no longer refer to anything.
void MergedGeometryBuffer::Shutdown()
{
    vertexBuffer.reset();
    indexBuffer.reset();
    vertexFree.Clear();
    indexFree.Clear();
    usedVertices = 0;
    usedIndices = 0;
}

} // namespace Orvek::Renderer
