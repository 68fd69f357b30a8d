#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>

#include "Renderer/ComputePipelineHelper.h"

namespace Orvek::Renderer {

class VulkanBuffer;
class VulkanContext;

/// Which device-generated-commands extension a device's enabled ones give.
enum class DgcExtension { None, EXT, NV };

/// The published extension when there, else the vendor one.
DgcExtension ChooseDgcExtension(bool hasEXT, bool hasNV);
/// Work groups of 64 invocations that cover objectCount objects.
uint32_t DgcGroupCount(uint32_t objectCount);

/// Lets the GPU write the culled meshes' draw stream: a compute pass turns the culling output into one sequence per
/// visible object (the main pipeline's push block, then an indexed draw) and the driver executes the sequences.
/// Off after Initialize; a frame that enables it draws the culled meshes through it in place of the indirect-count
/// draw. The generate sets, sequence and count buffers are kept once per frame in flight.
class DeviceGeneratedCommands {
public:
    static constexpr uint32_t kSequenceStride = 160;
    static constexpr uint32_t kFrameSlots = 2;

    DeviceGeneratedCommands();
    ~DeviceGeneratedCommands();
    DeviceGeneratedCommands(const DeviceGeneratedCommands&) = delete;
    DeviceGeneratedCommands& operator=(const DeviceGeneratedCommands&) = delete;

    /// Picks the extension the context enabled, fetches its entry points and makes the buffers and the generate
    /// pipeline (a missing shader only logs); false (logged) when the device cannot run it.
    bool Initialize(VulkanContext* context, uint32_t maxSequences);
    bool CreateBuffers(uint32_t maxSequences);
    bool CreateComputePipeline();
    /// The commands layout for the main pipeline (with the EXT execution set that names it), and the driver's
    /// preprocess buffer when it asks for one; replaces what was there.
    bool CreateCommandsLayout(VkPipelineLayout mainLayout, VkPipeline mainPipeline);
    /// A main pipeline rebuilt while the device was idle: written into the execution set when its layout is the
    /// one the commands layout was made for, else the commands layout is made again. Nothing without a layout.
    bool UpdateMainPipeline(VkPipelineLayout mainLayout, VkPipeline mainPipeline);
    bool HasCommandsLayout() const { return m_LayoutEXT != VK_NULL_HANDLE || m_LayoutNV != VK_NULL_HANDLE; }
    /// Outside a render pass: fills the slot's count with 0 and records the generate pass over objectCount objects.
    void GenerateCommands(VkCommandBuffer commandBuffer, uint32_t slot, VkBuffer objects, VkBuffer objectData,
                          VkBuffer visibility, uint32_t objectCount);
    /// Outside a render pass, after GenerateCommands: the driver's preprocess of the slot's sequences into the
    /// preprocess buffer; nothing without one.
    void Preprocess(VkCommandBuffer commandBuffer, uint32_t slot);
    /// Inside the render pass with the main pipeline, its sets and the merged buffers bound. Declares the
    /// sequences preprocessed when Preprocess recorded them this frame; else the driver preprocesses them here.
    void Execute(VkCommandBuffer commandBuffer, uint32_t slot);
    void Shutdown();

    bool IsSupported() const { return m_Supported; }
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    /// Ready to draw: supported, with a layout and a generate pipeline.
    bool IsReady() const;
    DgcExtension GetExtension() const { return m_Extension; }
    uint32_t GetMaxSequences() const { return m_MaxSequences; }
    uint32_t GetLastGroupCount() const { return m_LastGroupCount; }
    /// The slot's count of sequences written (host-visible), for tests.
    VulkanBuffer* GetCountBuffer(uint32_t slot) const;
    VkIndirectExecutionSetEXT GetExecutionSet() const { return m_ExecutionSet; }
    VkPipeline GetMainPipeline() const { return m_MainPipeline; }
    /// Whether the slot's last Preprocess recorded the driver's preprocess step.
    bool WasPreprocessed(uint32_t slot) const { return m_Frames[slot % kFrameSlots].preprocessed; }

private:
    struct FrameSlot {
        std::unique_ptr<VulkanBuffer> sequences;
        std::unique_ptr<VulkanBuffer> count;
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkBuffer boundObjects = VK_NULL_HANDLE; ///< what the set was written with: rewritten only on change
        VkBuffer boundObjectData = VK_NULL_HANDLE;
        VkBuffer boundVisibility = VK_NULL_HANDLE;
        bool preprocessed = false; ///< this frame's sequences went through Preprocess
    };

    bool LoadFunctionPointers();
    void DestroyLayout();
    bool CreateLayoutNV(VkPipelineLayout mainLayout, VkMemoryRequirements2& requirements);
    bool CreateLayoutEXT(VkPipelineLayout mainLayout, VkMemoryRequirements2& requirements);
    bool CanRecord(const FrameSlot& frame) const;
    void FillInfoEXT(VkGeneratedCommandsInfoEXT& info, const FrameSlot& frame) const;
    void FillInfoNV(VkGeneratedCommandsInfoNV& info, const VkIndirectCommandsStreamNV& stream,
                    const FrameSlot& frame) const;

    VulkanContext* m_Context = nullptr;
    bool m_Enabled = false;
    bool m_Supported = false;
    DgcExtension m_Extension = DgcExtension::None;
    uint32_t m_MaxSequences = 0;
    uint32_t m_LastGroupCount = 0;
    PFN_vkCreateIndirectCommandsLayoutEXT m_CreateLayoutEXT = nullptr;
    PFN_vkDestroyIndirectCommandsLayoutEXT m_DestroyLayoutEXT = nullptr;
    PFN_vkCreateIndirectExecutionSetEXT m_CreateSetEXT = nullptr;
    PFN_vkDestroyIndirectExecutionSetEXT m_DestroySetEXT = nullptr;
    PFN_vkCmdPreprocessGeneratedCommandsEXT m_PreprocessEXT = nullptr;
    PFN_vkCmdExecuteGeneratedCommandsEXT m_ExecuteEXT = nullptr;
    PFN_vkGetGeneratedCommandsMemoryRequirementsEXT m_RequirementsEXT = nullptr;
    PFN_vkUpdateIndirectExecutionSetPipelineEXT m_UpdateSetEXT = nullptr;
    PFN_vkCreateIndirectCommandsLayoutNV m_CreateLayoutNV = nullptr;
    PFN_vkDestroyIndirectCommandsLayoutNV m_DestroyLayoutNV = nullptr;
    PFN_vkCmdPreprocessGeneratedCommandsNV m_PreprocessNV = nullptr;
    PFN_vkCmdExecuteGeneratedCommandsNV m_ExecuteNV = nullptr;
    PFN_vkGetGeneratedCommandsMemoryRequirementsNV m_RequirementsNV = nullptr;
    VkIndirectCommandsLayoutEXT m_LayoutEXT = VK_NULL_HANDLE;
    VkIndirectExecutionSetEXT m_ExecutionSet = VK_NULL_HANDLE;
    VkIndirectCommandsLayoutNV m_LayoutNV = VK_NULL_HANDLE;
    VkPipelineLayout m_MainLayout = VK_NULL_HANDLE;
    VkPipeline m_MainPipeline = VK_NULL_HANDLE;
    ComputePassObjects m_Generate;
    std::array<FrameSlot, kFrameSlots> m_Frames;
    std::unique_ptr<VulkanBuffer> m_Preprocess;
    uint64_t m_PreprocessSize = 0;
};

} // namespace Orvek::Renderer
