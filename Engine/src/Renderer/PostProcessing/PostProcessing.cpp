/*
 * Owns the Vulkan objects of a full-screen post-process draw and of a compute pass for temporal
 * anti-aliasing (TAA), and rebuilds them when the size or render pass changes. Initialize insists
 * on the scene sampler and uniform buffer, then tries the descriptor set, the graphics pipeline
 * and the TAA resources, each of which may fail without failing the start. Resize replaces only
 * the TAA part and OnRenderPassChanged only the graphics pipeline; both wait for the device first.
 * Shutdown releases everything and does nothing unless Initialize succeeded.
 */
#include "Renderer/PostProcessing/PostProcessing.h"

#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanRenderer.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

PostProcessing::PostProcessing() = default;

PostProcessing::~PostProcessing()
{
    // Returns at once when the stage never started or was already shut down, so an explicit
    // Shutdown before destruction does no harm.
    Shutdown();
    m_UniformBuffer.reset();
}

bool PostProcessing::Initialize(VulkanContext* context, VkRenderPass renderPass, uint32_t width, uint32_t height,
                                VulkanRenderer* renderer)
{
    // A second call keeps the first call's context, pass and size; use Resize or
    // OnRenderPassChanged to alter them.
    if (m_Initialized) {
        return true;
    }
    m_Context = context;
    m_Renderer = renderer;
    m_RenderPass = renderPass;
    m_Width = width;
    m_Height = height;
    m_Settings.screenWidth = width;
    m_Settings.screenHeight = height;
    ORVEK_LOG_INFO(RENDER, "Initializing post-processing (%ux%u)", width, height);

    // The tests run left to right, so CreateSampler is reached only with a live device. A null
    // context or device ends up in this same error branch.
    if (m_Context == nullptr || m_Context->device == VK_NULL_HANDLE || !CreateSampler(m_SceneSampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create PP scene sampler");
        return false;
    }
    // Has to exist before CreateDescriptorSets, which writes this buffer's handle into binding 1.
    m_UniformBuffer = std::make_unique<VulkanBuffer>(m_Context);
    if (!m_UniformBuffer->Create(ECS::kPostProcessUniformBufferSize, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process uniform buffer");
        m_UniformBuffer.reset();
        // A failed start leaves nothing behind: the player drops the stage without shutting it down.
        m_SceneSampler.Destroy();
        return false;
    }
    // Failure here is not fatal. If only a later step failed, the layout still exists and the
    // pipeline below is still attempted, since the layout is the one descriptor object it needs.
    if (!CreateDescriptorSets()) {
        ORVEK_LOG_WARN(RENDER, "Failed to create post-process descriptor sets - effects disabled");
    }
    if (!m_DescriptorSetLayout) {
        ORVEK_LOG_ERROR(RENDER, "PP descriptor set layout is NULL - cannot create pipeline");
    } else if (CreatePipeline()) {
        ORVEK_LOG_INFO(RENDER, "PP pipeline created OK - handle=%p renderPass=%p", static_cast<void*>(GetPipeline()),
                       static_cast<void*>(m_RenderPass));
    } else {
        ORVEK_LOG_ERROR(RENDER, "PP PIPELINE CREATION FAILED - renderPass=%p layout=%p",
                        static_cast<void*>(m_RenderPass), static_cast<void*>(m_DescriptorSetLayout.Get()));
    }
    if (!CreateTAAResources()) {
        ORVEK_LOG_WARN(RENDER, "TAA resources not created - TAA disabled (compute shader may need compilation)");
    }
    // Set even when the pipeline or TAA failed, so success here does not promise a pipeline:
    // GetPipeline returns null in that case. It also lets Shutdown release whatever was made.
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "Post-processing initialized");
    return true;
}

bool PostProcessing::CreateSampler(VulkanSampler& outSampler) const
{
    return outSampler.Create(m_Context, ClampedLinearSamplerDesc());
}

std::unique_ptr<VulkanShader> PostProcessing::LoadModule(const char* fileName) const
{
    return LoadEmbeddedShader(m_Context, fileName);
}

// Builds the layout, then a pool, then the one set taken from it, each step needing the one
// before. On failure the earlier objects stay in their members, where Shutdown releases them.
bool PostProcessing::CreateDescriptorSets()
{
    if (m_Context == nullptr) {
        return false;
    }
    const VkDevice device = m_Context->device;
    m_DescriptorSetLayout.Reset(
        m_Context,
        CreateSetLayout(device,
                        {
                            SetBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
                            SetBinding(1, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_FRAGMENT_BIT),
                            SetBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
                            SetBinding(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
                        }));
    if (!m_DescriptorSetLayout) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process descriptor set layout");
        return false;
    }
    // Sized for exactly one set of the layout above: bindings 0, 2 and 3 are the three image
    // samplers and binding 1 is the uniform buffer. A binding added to the layout has to be
    // counted here too.
    m_DescriptorPool.Reset(m_Context, CreateDescriptorPool(device, 1,
                                                           {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 3},
                                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}}));
    if (!m_DescriptorPool) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process descriptor pool");
        return false;
    }
    m_DescriptorSet = AllocateDescriptorSet(device, m_DescriptorPool.Get(), m_DescriptorSetLayout.Get());
    if (m_DescriptorSet == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate post-process descriptor set");
        return false;
    }
    if (!CreateSampler(m_LutSampler)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create LUT sampler");
        return false;
    }
    // The set refers to this buffer by handle, so replacing m_UniformBuffer would require writing
    // binding 1 again. The image bindings 0, 2 and 3 are not written here.
    VkDescriptorBufferInfo bufferInfo{};
    bufferInfo.buffer = m_UniformBuffer->GetBuffer();
    bufferInfo.offset = 0;
    bufferInfo.range = ECS::kPostProcessUniformBufferSize;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = m_DescriptorSet;
    write.dstBinding = 1;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    write.pBufferInfo = &bufferInfo;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
    ORVEK_LOG_INFO(RENDER, "Post-process descriptor sets created");
    return true;
}

// Null until a pipeline is built and after a failed rebuild, so test the handle before binding it.
VkPipeline PostProcessing::GetPipeline() const { return m_Pipeline ? m_Pipeline->GetPipeline() : VK_NULL_HANDLE; }

VkPipelineLayout PostProcessing::GetPipelineLayout() const
{
    return m_Pipeline ? m_Pipeline->GetLayout() : VK_NULL_HANDLE;
}

// Builds the full-screen pipeline for the current m_RenderPass and m_DescriptorSetLayout. On
// failure m_Pipeline is left empty, provided the caller had cleared it beforehand, as
// OnRenderPassChanged does.
bool PostProcessing::CreatePipeline()
{
    if (m_Context == nullptr || m_RenderPass == VK_NULL_HANDLE) {
        return false;
    }
    std::unique_ptr<VulkanShader> vertex = LoadModule("postprocess.vert");
    if (!vertex) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process vertex shader module");
        return false;
    }
    std::unique_ptr<VulkanShader> fragment = LoadModule("postprocess.frag");
    if (!fragment) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process fragment shader module");
        return false;
    }
    // The main pass is the one the player hands over: its subpass has the colour and the velocity attachment
    // and the main pipelines' sample count, and a pipeline must match both to be valid for it.
    const bool mainPass = m_Renderer != nullptr && m_RenderPass == m_Renderer->renderPass;
    PipelineConfig config;
    config.renderPass = m_RenderPass;
    config.depthTestEnable = false;
    config.depthWriteEnable = false;
    config.cullMode = VK_CULL_MODE_NONE;
    config.samples = mainPass ? static_cast<VkSampleCountFlagBits>(m_Renderer->msaaSamples) : VK_SAMPLE_COUNT_1_BIT;
    // Vulkan wants one blend state per colour attachment of the subpass, so the list has one entry
    // for another pass and two for the main pass.
    config.colorBlends.emplace_back();
    if (mainPass) {
        ColorAttachmentBlend velocity;
        velocity.writeMask = 0; // the velocity attachment is the scene's, not the stage's
        config.colorBlends.push_back(velocity);
    }
    config.standardVertex = false; // the full-screen triangle comes from the vertex index
    config.pushConstantRanges = {};
    config.createdMessage = nullptr;
    m_Pipeline = std::make_unique<VulkanPipeline>(m_Context);
    VkResult result = VK_SUCCESS;
    const bool created =
        m_Pipeline->CreateWithLayout(config, vertex.get(), fragment.get(), m_DescriptorSetLayout.Get(), &result);
    // Shader modules are needed only while the pipeline is being created, so both can go whether
    // or not that worked.
    fragment.reset();
    vertex.reset();
    if (!created) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create post-process pipeline: %d", static_cast<int>(result));
        // Drops the empty wrapper so that GetPipeline and GetPipelineLayout report null handles.
        m_Pipeline.reset();
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Post-process pipeline created");
    return true;
}

// All or nothing: each failure after the size check goes through DestroyTAAResources, so
// m_TaaReady is true only when the images, sampler and compute pipeline all exist.
bool PostProcessing::CreateTAAResources()
{
    if (m_Context == nullptr || m_Width == 0 || m_Height == 0) {
        return false;
    }
    ImageDesc history;
    history.format = kHistoryFormat;
    history.width = m_Width;
    history.height = m_Height;
    // Storage lets a compute shader write the image, sampled lets a shader read it, and transfer
    // destination permits a clear or copy into it.
    history.usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
    for (uint32_t i = 0; i < 2; ++i) {
        if (m_History[i].Create(m_Context, history)) {
            continue;
        }
        // The failed step is read before the cleanup below destroys the image that recorded it.
        switch (m_History[i].GetFailedStep()) {
        case ImageCreateStep::MemoryType:
        case ImageCreateStep::Allocation:
            ORVEK_LOG_ERROR(RENDER, "TAA: Failed to allocate history memory %u", i);
            break;
        case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "TAA: Failed to bind history image memory %u", i); break;
        case ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create history view %u", i); break;
        default: ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create history image %u", i); break;
        }
        // Also releases image 0 when it was image 1 that failed.
        DestroyTAAResources();
        return false;
    }
    if (!CreateSampler(m_TaaSampler)) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create sampler");
        DestroyTAAResources();
        return false;
    }
    if (!CreateTAAComputePipeline()) {
        ORVEK_LOG_WARN(RENDER, "TAA: Compute pipeline creation failed (shader may need compilation)");
        DestroyTAAResources();
        return false;
    }
    // New images hold no earlier frame, so the index starts again at 0 after every rebuild,
    // including one caused by Resize.
    m_HistoryIndex = 0;
    m_TaaReady = true;
    ORVEK_LOG_INFO(RENDER, "TAA resources created (%ux%u)", m_Width, m_Height);
    return true;
}

// Makes the two descriptor sets and the layouts first, then the pipeline on top of them. A failure
// partway leaves objects in m_Taa; the caller clears them with DestroyTAAResources.
bool PostProcessing::CreateTAAComputePipeline()
{
    if (m_Context == nullptr) {
        return false;
    }
    // Four sampled inputs at 0 to 3 and one storage image at 4. The numbers and kinds must match
    // the bindings declared in taa_resolve.comp.
    const std::vector<ComputeBinding> bindings = {
        {0, ComputeBindingKind::CombinedImageSampler}, {1, ComputeBindingKind::CombinedImageSampler},
        {2, ComputeBindingKind::CombinedImageSampler}, {3, ComputeBindingKind::CombinedImageSampler},
        {4, ComputeBindingKind::StorageImage},
    };
    if (!m_Taa.CreateSets(m_Context, bindings, sizeof(TAAParams), {&m_TaaDescriptorSets[0], &m_TaaDescriptorSets[1]},
                          {"TAA", "", false})) {
        return false;
    }
    const std::unique_ptr<VulkanShader> shader = LoadEmbeddedShader(m_Context, "taa_resolve.comp");
    if (!shader) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to load embedded taa_resolve.comp shader");
        return false;
    }
    VkResult result = VK_SUCCESS;
    m_Taa.pipeline.Reset(
        m_Context, CreateComputePipeline(m_Context->device, shader->GetModule(), m_Taa.pipelineLayout.Get(), &result));
    if (!m_Taa.pipeline) {
        ORVEK_LOG_ERROR(RENDER, "TAA: Failed to create compute pipeline");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "TAA compute pipeline created");
    return true;
}

// Works on a partly built state, which the failure paths of CreateTAAResources rely on. It does
// not wait for the device, so a caller whose frames may still use these objects has to wait first,
// as Shutdown and Resize do.
void PostProcessing::DestroyTAAResources()
{
    m_TaaReady = false;
    // The set handles become meaningless once their pool is destroyed, so they are cleared instead
    // of freed one by one.
    m_TaaDescriptorSets[0] = VK_NULL_HANDLE;
    m_TaaDescriptorSets[1] = VK_NULL_HANDLE;
    m_Taa.Reset();
    m_TaaSampler.Destroy();
    for (VulkanImage& image : m_History) {
        image.Destroy();
    }
}

void PostProcessing::DestroyLUT()
{
    m_Lut.Destroy();
    m_LutLoaded = false;
}

void PostProcessing::DestroyBuffers()
{
    for (uint32_t i = 0; i < 3; ++i) {
        // In each slot the m_AuxBuffers entry is released before its m_AuxMemory entry.
        m_AuxBuffers[i].Reset();
        m_AuxMemory[i].Reset();
    }
    m_AuxBuffersCreated = false;
}

void PostProcessing::Shutdown()
{
    if (!m_Initialized || m_Context == nullptr) {
        return;
    }
    // Cleared, not freed: destroying m_DescriptorPool below frees the set.
    m_DescriptorSet = VK_NULL_HANDLE;
    m_TaaReady = false;
    m_TaaDescriptorSets[0] = VK_NULL_HANDLE;
    m_TaaDescriptorSets[1] = VK_NULL_HANDLE;
    // Must come before the first release, because Vulkan forbids destroying objects that submitted
    // work still uses.
    m_Context->WaitIdle();
    m_Pipeline.reset();
    m_DescriptorPool.Reset();
    m_DescriptorSetLayout.Reset();
    DestroyTAAResources();
    DestroyBuffers();
    DestroyLUT();
    m_LutSampler.Destroy();
    m_UniformBuffer.reset();
    m_SceneSampler.Destroy();
    m_Initialized = false;
    ORVEK_LOG_INFO(RENDER, "Post-processing shutdown");
}

// Swaps the graphics pipeline for one that fits renderPass, keeping the set layout and so the
// existing descriptor set. The renderer must already hold its new pass and sample count, because
// CreatePipeline compares against renderPass there to choose between the one-attachment and
// two-attachment setup. If the rebuild fails, the stage stays initialised without a pipeline.
void PostProcessing::OnRenderPassChanged(VkRenderPass renderPass)
{
    if (!m_Initialized || !m_DescriptorSetLayout) {
        return;
    }
    // The renderer replaced its pass after waiting for its frames, so the old pipeline is unused.
    m_Context->WaitIdle();
    m_Pipeline.reset();
    m_RenderPass = renderPass;
    if (!CreatePipeline()) {
        ORVEK_LOG_ERROR(RENDER, "PP PIPELINE CREATION FAILED - renderPass=%p layout=%p",
                        static_cast<void*>(m_RenderPass), static_cast<void*>(m_DescriptorSetLayout.Get()));
    }
}

void PostProcessing::Resize(uint32_t width, uint32_t height)
{
    // A zero side, as a minimised window can give, is ignored and the old size and images stay. An
    // unchanged size returns as well, which spares the wait and keeps the history.
    if (!m_Initialized || width == 0 || height == 0 || (width == m_Width && height == m_Height)) {
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Settings.screenWidth = width;
    m_Settings.screenHeight = height;
    // The history images may still be in use by submitted frames, so the device has to be idle
    // before they go.
    m_Context->WaitIdle();
    DestroyTAAResources();
    // Since everything is made afresh, a size change also gives TAA another chance after an
    // earlier failure. If it fails now, the stage carries on with m_TaaReady false.
    if (!CreateTAAResources()) {
        ORVEK_LOG_WARN(RENDER, "TAA resources not created - TAA disabled (compute shader may need compilation)");
    }
}

// Counts the non-null handles held. With everything built but no LUT and no aux buffers it gives
// 18: five for the main stage, one LUT sampler, six for two history images, one TAA sampler, four
// in m_Taa and the uniform buffer. If TAA failed, its eleven drop out and 7 remain. Descriptor
// sets are left out, since they go with their pools.
uint32_t PostProcessing::CountLiveObjects() const
{
    uint32_t count = 0;
    // Generic because the handles have different types; each of them can be compared with
    // VK_NULL_HANDLE.
    const auto add = [&count](auto handle) {
        if (handle != VK_NULL_HANDLE) {
            ++count;
        }
    };
    // An image counts up to three times: the image, its memory and its view.
    const auto addImage = [&add](const VulkanImage& image) {
        add(image.GetImage());
        add(image.GetMemory());
        add(image.GetView());
    };
    add(m_SceneSampler.GetSampler());
    add(GetPipeline());
    add(GetPipelineLayout());
    add(m_DescriptorSetLayout.Get());
    add(m_DescriptorPool.Get());
    addImage(m_Lut);
    add(m_LutSampler.GetSampler());
    for (uint32_t i = 0; i < 3; ++i) {
        add(m_AuxBuffers[i].Get());
        add(m_AuxMemory[i].Get());
    }
    for (const VulkanImage& image : m_History) {
        addImage(image);
    }
    add(m_TaaSampler.GetSampler());
    add(m_Taa.pipeline.Get());
    add(m_Taa.pipelineLayout.Get());
    add(m_Taa.setLayout.Get());
    add(m_Taa.pool.Get());
    // Counted once as a whole object, not by the handles inside it.
    if (m_UniformBuffer) {
        ++count;
    }
    return count;
}

} // namespace Orvek::Renderer
