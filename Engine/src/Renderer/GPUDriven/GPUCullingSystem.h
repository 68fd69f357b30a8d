#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Renderer/ComputePipelineHelper.h"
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
///
/// Every buffer the frame writes or the GPU reads is kept once per frame in flight (SetFrameSlot picks the one of
/// the frame being recorded), so a frame never rewrites what the previous one still reads.
class GPUCullingSystem {
public:
    static constexpr uint32_t kDefaultMaxObjects = 100000;
    static constexpr uint32_t kFrameSlots = 2;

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
    /// The frame in flight the next uploads and recordings use (its fence has signalled); taken modulo the slots.
    void SetFrameSlot(uint32_t slot) { m_Slot = slot % kFrameSlots; }
    uint32_t GetFrameSlot() const { return m_Slot; }
    void SubmitObjects(const std::vector<CullObject>& objects);
    /// The frame's objects, of which only [first, first + count) differ from what this slot's buffer holds.
    void SubmitObjects(const std::vector<CullObject>& objects, size_t first, size_t count);
    bool UploadObjectData(const void* records, size_t byteCount);
    /// Writes byteCount bytes of records at byte firstByte of this slot's object-data buffer.
    bool UploadObjectData(const void* records, size_t firstByte, size_t byteCount);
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
    /// The object-data buffer of one frame slot (the main set of that frame binds it).
    VkBuffer GetObjectDataBuffer(uint32_t slot) const;
    VulkanBuffer* GetObjectDataBufferObject() const { return Slot().objectDataBuffer.get(); }
    VulkanBuffer* GetIndirectDrawBufferObject() const { return Slot().indirectDrawBuffer.get(); }
    VulkanBuffer* GetDrawCountBufferObject() const { return Slot().drawCountBuffer.get(); }
    bool HasPipeline() const { return static_cast<bool>(cull.pipeline); }
    bool HasHiZPipeline() const { return static_cast<bool>(hiZ.pipeline); }

    uint32_t maxObjects;
    uint32_t objectCount = 0;
    uint32_t totalObjects = 0;
    uint32_t visibleObjects = 0;
    int32_t culledObjects = 0;
    /// Host copy of the slot's last completed pass (read before this frame's pass is recorded): it lags by the
    /// frames in flight.
    std::vector<uint32_t> visibilityFlags;
    const HiZPyramid* hiZSource = nullptr; ///< not owned

private:
    void ReadBackVisibility(uint32_t& outMaxDraws);
    void WriteCullingSet();
    void RecordFillsAndBarrier(VkCommandBuffer commandBuffer, bool clearOcclusion);

    struct FrameBuffers {
        std::unique_ptr<VulkanBuffer> objectBuffer;
        std::unique_ptr<VulkanBuffer> indirectDrawBuffer;
        std::unique_ptr<VulkanBuffer> frustumBuffer;
        std::unique_ptr<VulkanBuffer> visibilityBuffer;
        std::unique_ptr<VulkanBuffer> drawCountBuffer;
        std::unique_ptr<VulkanBuffer> objectDataBuffer;
        std::unique_ptr<VulkanBuffer> occlusionFlagBuffer;
        VkDescriptorSet cullSet = VK_NULL_HANDLE;
        VkDescriptorSet hiZSet = VK_NULL_HANDLE;
        bool cullSetWritten = false;
        uint32_t culledCount = 0; ///< objects the slot's last pass wrote visibility for
    };
    FrameBuffers& Slot() { return m_Frames[m_Slot]; }
    const FrameBuffers& Slot() const { return m_Frames[m_Slot]; }

    VulkanContext* context;
    bool hiZAttempted = false;
    ComputePassObjects cull;
    ComputePassObjects hiZ;
    std::array<FrameBuffers, kFrameSlots> m_Frames;
    uint32_t m_Slot = 0;
};

} // namespace Orvek::Renderer
