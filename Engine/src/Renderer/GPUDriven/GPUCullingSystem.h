#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Renderer/GPUDriven/CullingTypes.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// Depth pyramid read by the two-phase pass; nothing builds one yet.
struct HiZPyramid {
    uint32_t width = 0;
    uint32_t height = 0;
    VkImageView view = VK_NULL_HANDLE;
    VkSampler sampler = VK_NULL_HANDLE;
};

/// Frustum (and optionally Hi-Z) culling of the frame's mesh objects in a compute shader, writing one indirect
/// draw command per visible GPU-drawn object. Without its shader it falls back to "everything visible".
class GPUCullingSystem {
public:
    static constexpr uint32_t kDefaultMaxObjects = 100000;

    explicit GPUCullingSystem(VulkanContext* context, uint32_t maxObjects = kDefaultMaxObjects);
    ~GPUCullingSystem();
    GPUCullingSystem(const GPUCullingSystem&) = delete;
    GPUCullingSystem& operator=(const GPUCullingSystem&) = delete;

    bool Initialize();
    bool CreateBuffers();
    /// True also when the shader is missing (then there is no pipeline: the CPU fallback).
    bool CreateComputePipeline();
    /// Tried once; later calls report whether the pipeline exists.
    bool CreateHiZComputePipeline();
    void SubmitObjects(const std::vector<CullObject>& objects);
    bool UploadObjectData(const void* records, size_t byteCount);
    /// Records the culling pass; outputs the indirect buffer and the upper bound of draws.
    bool ExecuteCulling(const Math::Matrix4& view, const Math::Matrix4& projection, VkCommandBuffer commandBuffer,
                        VkBuffer& outDrawBuffer, uint32_t& outMaxDraws);
    bool ExecuteTwoPhaseCulling(const Math::Matrix4& view, const Math::Matrix4& projection,
                                VkCommandBuffer commandBuffer, VkBuffer& outDrawBuffer, uint32_t& outMaxDraws);
    void Shutdown();

    VkBuffer GetObjectBuffer() const;
    VkBuffer GetIndirectDrawBuffer() const;
    VkBuffer GetVisibilityBuffer() const;
    VkBuffer GetDrawCountBuffer() const;
    VkBuffer GetObjectDataBuffer() const;
    VulkanBuffer* GetObjectDataBufferObject() const { return objectDataBuffer.get(); }
    VulkanBuffer* GetIndirectDrawBufferObject() const { return indirectDrawBuffer.get(); }
    VulkanBuffer* GetDrawCountBufferObject() const { return drawCountBuffer.get(); }
    bool HasPipeline() const { return cullPipeline != VK_NULL_HANDLE; }
    bool HasHiZPipeline() const { return hiZPipeline != VK_NULL_HANDLE; }

    uint32_t maxObjects;
    uint32_t objectCount = 0;
    uint32_t totalObjects = 0;
    uint32_t visibleObjects = 0;
    int32_t culledObjects = 0;
    std::vector<uint32_t> visibilityFlags; ///< host copy, lags the GPU by at least a frame
    const HiZPyramid* hiZSource = nullptr; ///< not owned

private:
    void ReadBackVisibility(uint32_t& outMaxDraws);
    void WriteCullingSet();
    void RecordFillsAndBarrier(VkCommandBuffer commandBuffer, bool clearOcclusion);

    VulkanContext* context;
    bool hiZAttempted = false;
    bool cullSetWritten = false;
    VkDescriptorSetLayout cullSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout cullPipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool cullPool = VK_NULL_HANDLE;
    VkDescriptorSet cullSet = VK_NULL_HANDLE;
    VkPipeline cullPipeline = VK_NULL_HANDLE;
    VkDescriptorSetLayout hiZSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout hiZPipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool hiZPool = VK_NULL_HANDLE;
    VkDescriptorSet hiZSet = VK_NULL_HANDLE;
    VkPipeline hiZPipeline = VK_NULL_HANDLE;
    std::unique_ptr<VulkanBuffer> objectBuffer;
    std::unique_ptr<VulkanBuffer> indirectDrawBuffer;
    std::unique_ptr<VulkanBuffer> frustumBuffer;
    std::unique_ptr<VulkanBuffer> visibilityBuffer;
    std::unique_ptr<VulkanBuffer> drawCountBuffer;
    std::unique_ptr<VulkanBuffer> objectDataBuffer;
    std::unique_ptr<VulkanBuffer> occlusionFlagBuffer;
};

} // namespace Orvek::Renderer
