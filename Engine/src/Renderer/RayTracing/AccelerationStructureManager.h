#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "Renderer/RayTracing/AccelerationStructure.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanRayTracing.h"

namespace Orvek::Math {
struct Matrix4;
}

namespace Orvek::Renderer {

class DeferredReleaseQueue;
class VulkanContext;

/// One queued bottom-level build.
struct PendingBLASBuild {
    uint64_t meshHash = 0;
    uint64_t vertexAddress = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    uint64_t indexAddress = 0;
    uint32_t indexCount = 0;
    uint32_t blasIndex = 0;
};

/// The scene's acceleration structures: one bottom-level structure per distinct mesh geometry (keyed by a 64-bit
/// mesh hash, built in one batch per frame) and one top-level structure per frame in flight over the frame's
/// instances. Calling order in a frame: ResetInstances, RequestBLAS and AddInstance per mesh instance,
/// FlushPendingBLASBuilds, BuildTLAS. Structures a frame in flight may still trace go through the release queue.
class AccelerationStructureManager {
public:
    /// release may be null: released structures then go at once (the caller has waited for the device).
    AccelerationStructureManager(VulkanContext* context, DeferredReleaseQueue* release);
    ~AccelerationStructureManager();
    AccelerationStructureManager(const AccelerationStructureManager&) = delete;
    AccelerationStructureManager& operator=(const AccelerationStructureManager&) = delete;

    /// Once: loads the entry points and makes the top-level objects. A second call does nothing.
    void Initialize();
    bool IsInitialized() const { return m_Initialized; }

    /// The index of the mesh's structure, queueing its build when the hash is new.
    uint32_t RequestBLAS(uint64_t meshHash, uint64_t vertexAddress, uint32_t vertexCount, uint32_t vertexStride,
                         uint64_t indexAddress, uint32_t indexCount);
    /// Appends an instance of a built structure; a pending, failed or removed one is skipped, and so is every
    /// instance past the device's maximum (one warning).
    void AddInstance(uint32_t blasIndex, const Math::Matrix4& world, uint32_t customIndex, uint32_t mask,
                     uint32_t sbtOffset, uint32_t flags);
    /// Records every queued build (a failure is logged and that structure stays unbuilt for good).
    void FlushPendingBLASBuilds(VkCommandBuffer commandBuffer);
    /// Records frame's top-level build from the instance list; nothing (false) for an empty list.
    bool BuildTLAS(VkCommandBuffer commandBuffer, bool allowUpdate, uint32_t frame);
    /// The frame's built top-level structure, or null.
    VkAccelerationStructureKHR GetTLAS(uint32_t frame) const;
    bool HasTLAS(uint32_t frame) const { return GetTLAS(frame) != VK_NULL_HANDLE; }

    /// Releases the hash's structure (its slot stays, empty) and forgets its queued build.
    void RemoveBLAS(uint64_t meshHash);
    void ResetInstances() { m_Instances.clear(); }
    /// Releases every structure and forgets every hash, queued build and instance.
    void InvalidateAll();
    /// Changes whenever a structure is released (RemoveBLAS) or all are forgotten (InvalidateAll): an index
    /// handed out before may then name no structure, or another mesh's. A holder of indices asks again then.
    uint64_t GetReleaseCount() const { return m_ReleaseCount; }

    size_t GetBLASCount() const { return m_BLAS.size(); }
    /// The structure at index; null for a removed slot or past the list.
    const BLAS* GetBLAS(uint32_t index) const { return index < m_BLAS.size() ? m_BLAS[index].get() : nullptr; }
    const std::vector<PendingBLASBuild>& GetPending() const { return m_Pending; }
    const std::vector<VkAccelerationStructureInstanceKHR>& GetInstances() const { return m_Instances; }
    /// Whether frame's next top-level build must be a full build.
    bool IsTLASDirty(uint32_t frame) const { return frame < m_Dirty.size() && m_Dirty[frame]; }
    const TLAS* GetTLASObject(uint32_t frame) const { return frame < m_TLAS.size() ? m_TLAS[frame].get() : nullptr; }
    /// The instance limit; the device's maxInstanceCount by default.
    void SetMaxInstanceCount(uint64_t count) { m_MaxInstances = count; }

private:
    void MarkDirty() { m_Dirty.fill(true); }
    void Release(std::unique_ptr<BLAS> blas);

    VulkanContext* m_Context;
    DeferredReleaseQueue* m_Release;
    RayTracingFunctions m_Functions;
    std::unordered_map<uint64_t, uint32_t> m_HashToIndex;
    std::vector<std::unique_ptr<BLAS>> m_BLAS;
    /// By structure index, what AddInstance reads of each: copied from the structure when its build is recorded,
    /// cleared when it goes, so that a frame's instances read one array instead of every structure object.
    struct BuiltStructure {
        uint64_t address = 0;
        bool built = false;
    };
    std::vector<BuiltStructure> m_Built;
    std::vector<PendingBLASBuild> m_Pending;
    std::vector<VkAccelerationStructureInstanceKHR> m_Instances;
    std::array<std::unique_ptr<TLAS>, kFramesInFlight> m_TLAS;
    std::array<bool, kFramesInFlight> m_Dirty{};
    uint64_t m_ReleaseCount = 0;
    uint64_t m_MaxInstances = UINT64_MAX;
    bool m_WarnedInstanceLimit = false;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
