#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Renderer/Vulkan/VulkanRayTracing.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;
class VulkanShader;

/// One shader stage of a ray-tracing pipeline: a Vulkan stage bit (ray generation 0x100, closest hit 0x400,
/// miss 0x800), its SPIR-V words and their size in bytes, and the entry point.
struct RTShaderStageDesc {
    uint32_t stage = 0;
    const uint32_t* code = nullptr;
    uint64_t codeSize = 0;
    const char* entryPoint = "main";
};

inline constexpr uint32_t kRTUnusedShader = 0xFFFFFFFFu;

/// One shader group: type (0 general, 1 triangles hit group, 2 procedural hit group) and indices into the
/// stage list, kRTUnusedShader where the group has none.
struct RTShaderGroupDesc {
    uint32_t type = 0;
    uint32_t generalShader = kRTUnusedShader;
    uint32_t closestHitShader = kRTUnusedShader;
    uint32_t anyHitShader = kRTUnusedShader;
    uint32_t intersectionShader = kRTUnusedShader;
};

/// Where the handles lie in a shader binding table whose groups come as one ray generation, then the misses,
/// then the hits. Every region is rounded up to the base alignment; an empty miss or hit region still holds one
/// (zeroed) record.
struct SBTLayout {
    uint64_t alignedHandle = 0;
    uint64_t rayGenSize = 0;
    uint64_t missSize = 0;
    uint64_t hitSize = 0;
    uint32_t missCount = 0;
    uint32_t hitCount = 0;

    uint64_t Size() const { return rayGenSize + missSize + hitSize; }
    uint64_t MissOffset(uint32_t miss) const { return rayGenSize + miss * alignedHandle; }
    uint64_t HitOffset(uint32_t hit) const { return rayGenSize + missSize + hit * alignedHandle; }
};
SBTLayout ComputeSBTLayout(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment,
                           const std::vector<RTShaderGroupDesc>& groups);

/// A ray-tracing pipeline and the shader binding table its trace calls read. The pipeline layout belongs to
/// the pass that made it.
class RTPipeline {
public:
    explicit RTPipeline(VulkanContext* context);
    ~RTPipeline();
    RTPipeline(const RTPipeline&) = delete;
    RTPipeline& operator=(const RTPipeline&) = delete;

    /// The pipeline of stages and groups on pipelineLayout, then its table. False (logged) on failure; what was
    /// made stays until Destroy.
    bool Create(const std::vector<RTShaderStageDesc>& stages, const std::vector<RTShaderGroupDesc>& groups,
                VkDescriptorSetLayout setLayout, VkPipelineLayout pipelineLayout, uint32_t maxRecursionDepth);
    /// Fetches the group handles and writes them into a new host-visible table; false when it cannot.
    bool BuildSBT(const std::vector<RTShaderGroupDesc>& groups);
    /// Releases modules, table and pipeline and zeroes the regions; the layout is left alone.
    void Destroy();

    VkPipeline GetPipeline() const { return m_Pipeline; }
    const RayTracingFunctions& GetFunctions() const { return m_Functions; }
    const VkStridedDeviceAddressRegionKHR& GetRayGenRegion() const { return m_RayGen; }
    const VkStridedDeviceAddressRegionKHR& GetMissRegion() const { return m_Miss; }
    const VkStridedDeviceAddressRegionKHR& GetHitRegion() const { return m_Hit; }
    const VkStridedDeviceAddressRegionKHR& GetCallableRegion() const { return m_Callable; }

private:
    VulkanContext* m_Context;
    RayTracingFunctions m_Functions;
    VkPipeline m_Pipeline = VK_NULL_HANDLE;
    VkPipelineLayout m_Layout = VK_NULL_HANDLE;
    std::unique_ptr<VulkanBuffer> m_Table;
    std::vector<std::unique_ptr<VulkanShader>> m_Modules; ///< only while the pipeline is being made
    VkStridedDeviceAddressRegionKHR m_RayGen{};
    VkStridedDeviceAddressRegionKHR m_Miss{};
    VkStridedDeviceAddressRegionKHR m_Hit{};
    VkStridedDeviceAddressRegionKHR m_Callable{};
};

} // namespace Orvek::Renderer
