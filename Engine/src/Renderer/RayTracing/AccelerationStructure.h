#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>

#include "Renderer/Vulkan/VulkanRayTracing.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::Renderer {

class DeferredReleaseQueue;
class VulkanBuffer;
class VulkanContext;

/// The 64-byte instance record of a top-level build: the 3 x 4 row-major transform taken from the column-major
/// world matrix (translation in the fourth column), the custom index and SBT offset in their low 24 bits with the
/// mask and flags in the high 8, and the bottom-level structure's address.
VkAccelerationStructureInstanceKHR PackInstance(const Math::Matrix4& world, uint32_t customIndex, uint32_t mask,
                                                uint32_t sbtOffset, uint32_t flags, uint64_t blasAddress);

/// The instance capacity a top-level build needs for count records: the current one while it is large enough,
/// else twice the count (64 for none).
uint32_t InstanceCapacityFor(uint32_t capacity, uint32_t count);

/// One bottom-level structure over one triangle geometry. All GPU work is recorded into the caller's command
/// buffer; nothing here submits or waits.
class BLAS {
public:
    BLAS(VulkanContext* context, const RayTracingFunctions& functions);
    ~BLAS();
    BLAS(const BLAS&) = delete;
    BLAS& operator=(const BLAS&) = delete;

    /// Records the build of the triangles at indexAddress (32-bit indices) over the vertices at vertexAddress
    /// (positions at the start of each vertexStride bytes). The scratch buffer goes to release (at once without
    /// one) once the frames in flight are done. False (logged) when an entry point or a buffer is missing.
    bool Build(VkCommandBuffer commandBuffer, uint64_t vertexAddress, uint32_t vertexCount, uint32_t vertexStride,
               uint64_t indexAddress, uint32_t indexCount, uint32_t geometryFlags, DeferredReleaseQueue* release);
    void Destroy();

    /// True once a build has been recorded; a structure that was created but not built has no handle here.
    bool IsBuilt() const { return m_Built; }
    VkAccelerationStructureKHR GetHandle() const { return m_Built ? m_Structure.GetHandle() : VK_NULL_HANDLE; }
    uint64_t GetDeviceAddress() const { return m_Built ? m_Address : 0; }
    uint64_t GetSize() const { return m_Structure.GetSize(); }

private:
    VulkanContext* m_Context;
    RayTracingFunctions m_Functions;
    VulkanAccelerationStructure m_Structure;
    std::unique_ptr<VulkanBuffer> m_Scratch;
    uint64_t m_Address = 0;
    bool m_Built = false;
};

/// One top-level structure over an array of instance records, with its host-visible instance buffer. The
/// manager keeps one per frame in flight, so a build never rewrites what an earlier frame still traces.
class TLAS {
public:
    TLAS(VulkanContext* context, const RayTracingFunctions& functions);
    ~TLAS();
    TLAS(const TLAS&) = delete;
    TLAS& operator=(const TLAS&) = delete;

    /// Writes count records into the instance buffer and records a build; an update only when asked for and a
    /// structure of the same instance count was built before. False (logged where the cause is named) on failure.
    bool Build(VkCommandBuffer commandBuffer, const VkAccelerationStructureInstanceKHR* instances, uint32_t count,
               bool update);
    /// Releases every Vulkan object now.
    void Destroy();
    /// Hands every Vulkan object to release (at once without one); the object stays, unbuilt.
    void Retire(DeferredReleaseQueue* release);

    VkAccelerationStructureKHR GetHandle() const { return m_Built ? m_Structure->GetHandle() : VK_NULL_HANDLE; }
    bool IsBuilt() const { return m_Built; }
    uint32_t GetInstanceCapacity() const { return m_InstanceCapacity; }
    uint64_t GetSize() const { return m_Structure->GetSize(); }

private:
    bool EnsureInstanceBuffer(uint32_t count);

    VulkanContext* m_Context;
    RayTracingFunctions m_Functions;
    std::unique_ptr<VulkanAccelerationStructure> m_Structure;
    std::unique_ptr<VulkanBuffer> m_Scratch;
    std::unique_ptr<VulkanBuffer> m_Instances;
    uint64_t m_ScratchSize = 0;
    uint64_t m_ScratchAddress = 0;
    uint32_t m_InstanceCapacity = 0;
    uint32_t m_BuiltCount = 0;
    bool m_Built = false;
};

} // namespace Orvek::Renderer
