#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "ECS/Components/PostProcessSettings.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
class VulkanShader;

/// The post-process stage: a full-screen pass with one uniform record of effect parameters (`settings`) and a
/// temporal anti-aliasing resolve in a compute shader with two history images. The stage is built and kept
/// up to date, but nothing of the program uploads the record, writes the image bindings, records the pass or
/// dispatches the resolve: the image on screen stays the main pass's output.
class PostProcessing {
public:
    /// Push constants of the resolve (compute stage, 32 bytes).
    struct TAAParams {
        float resolution[2];    ///< pixels
        float invResolution[2]; ///< 1 / resolution
        float feedbackMin;      ///< history weight under fast motion
        float feedbackMax;      ///< history weight when still
        float sharpness;        ///< 0 leaves the result unsharpened
        uint32_t frameIndex;
    };
    static_assert(sizeof(TAAParams) == 32);

    static constexpr VkFormat kHistoryFormat = VK_FORMAT_R16G16B16A16_SFLOAT;

    PostProcessing();
    /// Shuts down, then lets go of a uniform buffer still held.
    ~PostProcessing();
    PostProcessing(const PostProcessing&) = delete;
    PostProcessing& operator=(const PostProcessing&) = delete;

    /// Builds the samplers, the 800-byte uniform buffer, the pass's set, its pipeline on renderPass and the
    /// resolve's resources for width x height. Only a failed scene sampler or uniform buffer makes it false;
    /// every other failure leaves the stage initialised with less (logged). A second call changes nothing.
    /// The renderer (not owned, may be null) tells the pipeline the pass's sample and attachment counts.
    bool Initialize(VulkanContext* context, VkRenderPass renderPass, uint32_t width, uint32_t height,
                    VulkanRenderer* renderer);
    /// Releases everything after the device is idle; nothing (and no log) unless initialised.
    void Shutdown();

    /// Rebuilds the full-screen pipeline for a replaced render pass; nothing unless initialised.
    void OnRenderPassChanged(VkRenderPass renderPass);
    /// Follows a new output size: the record's screen size and the history images (rebuilt after the device
    /// is idle). A zero or unchanged size does nothing.
    void Resize(uint32_t width, uint32_t height);

    // Steps of Initialize, and the releases of Shutdown and of a failed resolve set-up.
    bool CreateDescriptorSets();
    bool CreatePipeline();
    bool CreateTAAResources();
    bool CreateTAAComputePipeline();
    void DestroyTAAResources();
    void DestroyLUT();
    void DestroyBuffers();

    /// The effect parameters; other subsystems edit them in place.
    ECS::PostProcessSettings& Settings() { return m_Settings; }
    const ECS::PostProcessSettings& Settings() const { return m_Settings; }

    bool IsInitialized() const { return m_Initialized; }
    bool IsTAAReady() const { return m_TaaReady; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    VkPipeline GetPipeline() const;
    VkPipelineLayout GetPipelineLayout() const;
    VkDescriptorSet GetDescriptorSet() const { return m_DescriptorSet; }
    const VulkanBuffer* GetUniformBuffer() const { return m_UniformBuffer.get(); }
    VkPipeline GetTAAPipeline() const { return m_Taa.pipeline.Get(); }
    VkPipelineLayout GetTAAPipelineLayout() const { return m_Taa.pipelineLayout.Get(); }
    VkDescriptorSetLayout GetTAADescriptorSetLayout() const { return m_Taa.setLayout.Get(); }
    VkImage GetHistoryImage(uint32_t i) const { return m_History[i].GetImage(); }
    uint32_t GetHistoryIndex() const { return m_HistoryIndex; }
    /// Vulkan objects the stage holds now (pipelines, layouts, pools, samplers, images, views, memories,
    /// buffers); 0 after Shutdown.
    uint32_t CountLiveObjects() const;

private:
    bool CreateSampler(VulkanSampler& outSampler) const;
    std::unique_ptr<VulkanShader> LoadModule(const char* fileName) const;

    VulkanContext* m_Context = nullptr;   ///< not owned
    VulkanRenderer* m_Renderer = nullptr; ///< not owned; read for the main pass's sample count
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VulkanSampler m_SceneSampler; ///< scene colour and depth inputs
    std::unique_ptr<VulkanPipeline> m_Pipeline;
    VulkanOwned<VkDescriptorSetLayout> m_DescriptorSetLayout;
    VulkanOwned<VkDescriptorPool> m_DescriptorPool;
    VkDescriptorSet m_DescriptorSet = VK_NULL_HANDLE;
    std::unique_ptr<VulkanBuffer> m_UniformBuffer; ///< holds the whole 800-byte record
    ECS::PostProcessSettings m_Settings;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    bool m_Initialized = false;

    // A slot for a colour-grading lookup image; nothing creates it yet.
    VulkanImage m_Lut;
    VulkanSampler m_LutSampler;
    bool m_LutLoaded = false;

    // Three auxiliary buffers; nothing creates them yet, Shutdown releases them when present.
    std::array<VulkanOwned<VkBuffer>, 3> m_AuxBuffers;
    std::array<VulkanOwned<VkDeviceMemory>, 3> m_AuxMemory;
    bool m_AuxBuffersCreated = false;

    std::array<VulkanImage, 2> m_History;
    uint32_t m_HistoryIndex = 0;
    VulkanSampler m_TaaSampler;
    ComputePassObjects m_Taa;
    VkDescriptorSet m_TaaDescriptorSets[2] = {}; ///< allocated, never written
    bool m_TaaReady = false;
};

} // namespace Orvek::Renderer
