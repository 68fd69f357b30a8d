/*
 * Records the GPU builds of ray tracing structures: bottom-level ones over triangles, top-level
 * ones over packed instance records. Both follow one course: describe the geometry, ask the driver
 * for sizes, provide storage and scratch, record the build, then a barrier that lets later
 * commands read the result. A bottom-level address enters a record through PackInstance, and the
 * top-level build copies such records into its mapped instance buffer. The built flag is set only
 * once the command is recorded, and the handle getters depend on it. Nothing here waits, so the
 * GPU must have finished with a top-level slot before it is built again.
 */
#include "Renderer/RayTracing/AccelerationStructure.h"

#include <cstring>
#include <utility>

#include "Logging/Logger.h"
#include "Math/Matrix4.h"
#include "Renderer/DeferredReleaseQueue.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {

namespace {

// The build uses scratch as storage and takes it by device address, so both bits are needed.
constexpr VkBufferUsageFlags kScratchUsage =
    VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
constexpr VkBufferUsageFlags kInstanceUsage =
    VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;

/// A scratch buffer whose address, rounded up to the device's scratch alignment, still has size bytes behind it.
std::unique_ptr<VulkanBuffer> MakeScratch(VulkanContext* context, uint64_t size, uint64_t& outAddress)
{
    const uint64_t alignment = QueryRayTracingLimits(context->physicalDevice).scratchAlignment;
    auto scratch = std::make_unique<VulkanBuffer>(context);
    // The extra alignment bytes pay for the rounding below, which moves the start by at most
    // alignment - 1.
    if (!scratch->Create(size + alignment, kScratchUsage, false)) {
        return nullptr;
    }
    // Rounds up by integer division, which works for any nonzero alignment: with 128, address 1000
    // becomes 1127 / 128 * 128 = 1024, 24 bytes into the buffer.
    outAddress = (scratch->GetDeviceAddress() + alignment - 1) / alignment * alignment;
    return scratch;
}

// Makes the structure writes of builds recorded earlier visible to structure reads in dstStages.
// It is a global memory barrier, so no buffer has to be named.
void RecordBuildBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags dstStages)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_ACCELERATION_STRUCTURE_WRITE_BIT_KHR;
    barrier.dstAccessMask = VK_ACCESS_ACCELERATION_STRUCTURE_READ_BIT_KHR;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR, dstStages, 0, 1,
                         &barrier, 0, nullptr, 0, nullptr);
}

} // namespace

VkAccelerationStructureInstanceKHR PackInstance(const Math::Matrix4& world, uint32_t customIndex, uint32_t mask,
                                                uint32_t sbtOffset, uint32_t flags, uint64_t blasAddress)
{
    VkAccelerationStructureInstanceKHR record{};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Access by row and column hides the matrix's storage order, so no transpose is
            // needed. The fourth row is dropped, so world must be affine.
            record.transform.matrix[row][column] = world(row, column);
        }
    }
    // Values too wide for their field lose their high bits: custom index 0x1000005 is stored as 5.
    record.instanceCustomIndex = customIndex & 0xFFFFFFu;
    record.mask = mask & 0xFFu;
    record.instanceShaderBindingTableRecordOffset = sbtOffset & 0xFFFFFFu;
    record.flags = flags & 0xFFu;
    record.accelerationStructureReference = blasAddress;
    return record;
}

uint32_t InstanceCapacityFor(uint32_t capacity, uint32_t count)
{
    // The zero test matters for a count of 0: without it 0 >= 0 would hold and the caller would
    // ask for an empty buffer.
    if (capacity > 0 && capacity >= count) {
        return capacity;
    }
    // Doubling leaves room to grow: 100 records against a capacity of 64 give 200, so the next
    // reallocation comes at 201.
    return count == 0 ? 64u : 2u * count;
}

BLAS::BLAS(VulkanContext* context, const RayTracingFunctions& functions)
    : m_Context(context), m_Functions(functions), m_Structure(context, functions)
{
}

BLAS::~BLAS() { Destroy(); }

// Success means recorded, not executed: the vertex and index memory must stay alive until the GPU
// has run commandBuffer. The size query comes before the storage, and the storage before the
// command that names it.
bool BLAS::Build(VkCommandBuffer commandBuffer, uint64_t vertexAddress, uint32_t vertexCount, uint32_t vertexStride,
                 uint64_t indexAddress, uint32_t indexCount, uint32_t geometryFlags, DeferredReleaseQueue* release)
{
    if (!m_Functions.CanBuild()) {
        ORVEK_LOG_ERROR(RENDER, "RT function pointers not loaded");
        return false;
    }
    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
    geometry.flags = geometryFlags;
    VkAccelerationStructureGeometryTrianglesDataKHR& triangles = geometry.geometry.triangles;
    triangles.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
    triangles.vertexFormat = VK_FORMAT_R32G32B32_SFLOAT;
    triangles.vertexData.deviceAddress = vertexAddress;
    triangles.vertexStride = vertexStride;
    // This is the highest vertex index, not a count: 1000 vertices give 999. The test keeps a
    // count of 0 from wrapping to 4294967295.
    triangles.maxVertex = vertexCount > 0 ? vertexCount - 1 : 0;
    triangles.indexType = VK_INDEX_TYPE_UINT32;
    triangles.indexData.deviceAddress = indexAddress;

    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_COMPACTION_BIT_KHR |
                  VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    build.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = 1;
    build.pGeometries = &geometry;
    // Three indices make a triangle: 36 give 12, and a remainder of one or two is dropped.
    const uint32_t primitives = indexCount / 3;

    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // The query ignores the destination and scratch fields, so it can run before either exists. It
    // needs the flags, the geometry description and the primitive count.
    m_Functions.getBuildSizes(m_Context->device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build, &primitives,
                              &sizes);
    bool bufferFailed = false;
    if (!m_Structure.Create(VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR, sizes.accelerationStructureSize,
                            &bufferFailed)) {
        if (bufferFailed) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create AS buffer");
        } else {
            ORVEK_LOG_ERROR(RENDER, "Failed to create BLAS");
        }
        return false;
    }
    uint64_t scratchAddress = 0;
    m_Scratch = MakeScratch(m_Context, sizes.buildScratchSize, scratchAddress);
    if (!m_Scratch) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create AS buffer");
        // No command names the new structure yet, so it can be destroyed at once.
        m_Structure.Destroy();
        return false;
    }
    build.dstAccelerationStructure = m_Structure.GetHandle();
    build.scratchData.deviceAddress = scratchAddress;
    // One range for the one geometry: every triangle, with no index offset, first vertex or
    // transform offset.
    VkAccelerationStructureBuildRangeInfoKHR range{primitives, 0, 0, 0};
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    m_Functions.cmdBuildAccelerationStructures(commandBuffer, 1, &build, &ranges);
    // The build stage is among the destinations because a top-level build later in the same
    // command buffer reads this structure.
    RecordBuildBarrier(commandBuffer, VK_PIPELINE_STAGE_ACCELERATION_STRUCTURE_BUILD_BIT_KHR |
                                          VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR);
    m_Address = m_Structure.GetDeviceAddress();
    m_Built = true;
    // The scratch is read only by this build: it can go as soon as the frame that records it has finished.
    if (release != nullptr) {
        // A lambda that owns a unique_ptr cannot be copied; the shared_ptr keeps the callback
        // copyable and frees the buffer with its last owner. Without a queue the scratch stays in
        // m_Scratch until Destroy.
        std::shared_ptr<VulkanBuffer> scratch(std::move(m_Scratch));
        release->Enqueue([scratch]() mutable { scratch.reset(); });
    }
    return true;
}

// Frees at once without waiting, so the GPU must be done with the structure; otherwise the whole
// object belongs in a release queue.
void BLAS::Destroy()
{
    m_Structure.Destroy();
    m_Scratch.reset();
    m_Address = 0;
    m_Built = false;
}

TLAS::TLAS(VulkanContext* context, const RayTracingFunctions& functions)
    : m_Context(context), m_Functions(functions),
      m_Structure(std::make_unique<VulkanAccelerationStructure>(context, functions))
{
}

TLAS::~TLAS() { Destroy(); }

bool TLAS::EnsureInstanceBuffer(uint32_t count)
{
    // A missing buffer counts as capacity 0, which forces an allocation.
    const uint32_t capacity = InstanceCapacityFor(m_Instances ? m_InstanceCapacity : 0, count);
    if (m_Instances && capacity == m_InstanceCapacity) {
        return true;
    }
    // The old buffer goes first, so a failed allocation leaves no buffer and capacity 0, and the
    // next call tries again. Its contents need no copy, since Build writes all the records anew.
    m_Instances.reset();
    m_InstanceCapacity = 0;
    auto buffer = std::make_unique<VulkanBuffer>(m_Context);
    if (!buffer->Create(static_cast<uint64_t>(capacity) * sizeof(VkAccelerationStructureInstanceKHR), kInstanceUsage,
                        true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create TLAS instance buffer");
        return false;
    }
    m_Instances = std::move(buffer);
    m_InstanceCapacity = capacity;
    return true;
}

// The instances pointer is read only when count is above 0, and its records are copied during the
// call, so the caller may change them afterwards.
bool TLAS::Build(VkCommandBuffer commandBuffer, const VkAccelerationStructureInstanceKHR* instances, uint32_t count,
                 bool update)
{
    if (!m_Functions.CanBuild()) {
        ORVEK_LOG_ERROR(RENDER, "RT function pointers not loaded");
        return false;
    }
    if (!EnsureInstanceBuffer(count)) {
        return false;
    }
    // With no records there is nothing to copy, yet the instance buffer still exists, so the
    // geometry below has an address to name.
    if (count > 0) {
        void* mapped = m_Instances->Map();
        if (mapped == nullptr) {
            return false;
        }
        std::memcpy(mapped, instances, static_cast<size_t>(count) * sizeof(VkAccelerationStructureInstanceKHR));
    }

    VkAccelerationStructureGeometryKHR geometry{};
    geometry.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.flags = VK_GEOMETRY_OPAQUE_BIT_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The records lie back to back in the buffer instead of being reached through an array of
    // pointers.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    geometry.geometry.instances.data.deviceAddress = m_Instances->GetDeviceAddress();

    // An update refits a structure of the same instance count; anything else is a full build.
    const bool refit = update && m_Built && m_BuiltCount == count;
    VkAccelerationStructureBuildGeometryInfoKHR build{};
    build.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR;
    build.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    // Full builds carry the update bit too, since only a structure built with it can be refitted
    // later, and the refit must repeat the same flags.
    build.flags = VK_BUILD_ACCELERATION_STRUCTURE_ALLOW_UPDATE_BIT_KHR |
                  VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    build.mode =
        refit ? VK_BUILD_ACCELERATION_STRUCTURE_MODE_UPDATE_KHR : VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    build.geometryCount = 1;
    build.pGeometries = &geometry;

    VkAccelerationStructureBuildSizesInfoKHR sizes{};
    sizes.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR;
    // Each instance counts as one primitive, so count is the primitive count. The answer holds
    // separate scratch sizes for a build and an update.
    m_Functions.getBuildSizes(m_Context->device, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &build, &count,
                              &sizes);
    if (!refit) {
        // This slot's last build was traced by a frame whose fence has been waited for: its storage may be
        // reused when large enough.
        m_Built = false;
        // Storage is replaced only when there is none or it is too small, so a scene that shrinks
        // keeps the larger structure.
        if (m_Structure->GetHandle() == VK_NULL_HANDLE || m_Structure->GetSize() < sizes.accelerationStructureSize) {
            bool bufferFailed = false;
            if (!m_Structure->Create(VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR, sizes.accelerationStructureSize,
                                     &bufferFailed)) {
                if (!bufferFailed) {
                    ORVEK_LOG_ERROR(RENDER, "Failed to create TLAS");
                }
                return false;
            }
        }
    }
    const uint64_t scratchSize = refit ? sizes.updateScratchSize : sizes.buildScratchSize;
    // Scratch is kept between builds and shared by both modes. m_ScratchSize holds the size asked
    // for, without the alignment padding, so it compares directly with the driver's figure.
    if (!m_Scratch || m_ScratchSize < scratchSize) {
        m_Scratch = MakeScratch(m_Context, scratchSize, m_ScratchAddress);
        m_ScratchSize = m_Scratch ? scratchSize : 0;
    }
    if (!m_Scratch) {
        // In a refit the flag is still true here. Clearing it hides the handle and makes the next
        // Build a full one.
        m_Built = false;
        return false;
    }
    // A refit reads and writes the same structure in place; a full build has no source.
    build.srcAccelerationStructure = refit ? m_Structure->GetHandle() : VK_NULL_HANDLE;
    build.dstAccelerationStructure = m_Structure->GetHandle();
    build.scratchData.deviceAddress = m_ScratchAddress;
    VkAccelerationStructureBuildRangeInfoKHR range{count, 0, 0, 0};
    const VkAccelerationStructureBuildRangeInfoKHR* ranges = &range;
    m_Functions.cmdBuildAccelerationStructures(commandBuffer, 1, &build, &ranges);
    // The readers are shaders: the ray tracing stages, and compute shaders that use ray queries.
    RecordBuildBarrier(commandBuffer,
                       VK_PIPELINE_STAGE_RAY_TRACING_SHADER_BIT_KHR | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    m_Built = true;
    // Kept for the next call, because an update may not change the instance count.
    m_BuiltCount = count;
    return true;
}

// Empties m_Structure but keeps the object, since Build and GetSize dereference it without a
// check. The GPU must have finished with all three resources.
void TLAS::Destroy()
{
    m_Structure->Destroy();
    m_Scratch.reset();
    m_ScratchSize = 0;
    m_Instances.reset();
    m_InstanceCapacity = 0;
    m_BuiltCount = 0;
    m_Built = false;
}

void TLAS::Retire(DeferredReleaseQueue* release)
{
    if (release == nullptr) {
        Destroy();
        return;
    }
    // Holds the three owners together so that one callback frees them all.
    struct Retired {
        std::unique_ptr<VulkanAccelerationStructure> structure;
        std::unique_ptr<VulkanBuffer> scratch;
        std::unique_ptr<VulkanBuffer> instances;
    };
    auto retired = std::make_shared<Retired>();
    // The exchange puts a fresh, empty structure in place, so m_Structure stays non-null and Build
    // can be called again straight away.
    retired->structure =
        std::exchange(m_Structure, std::make_unique<VulkanAccelerationStructure>(m_Context, m_Functions));
    retired->scratch = std::move(m_Scratch);
    m_ScratchSize = 0;
    retired->instances = std::move(m_Instances);
    release->Enqueue([retired]() mutable { retired.reset(); });
    m_InstanceCapacity = 0;
    m_BuiltCount = 0;
    m_Built = false;
}

} // namespace Orvek::Renderer
