/*
 * Owns the two off-screen colour targets for order-independent transparency, accumulation and
 * revealage, with the render pass that fills them and the draw that blends them over a scene. Each
 * frame needs a fixed order: TransitionForTransparentPass, the transparent pass,
 * TransitionForComposite, then RecordComposite inside the composite pass. The targets and the
 * transparent pass are required for initialization, while the composite descriptors and pipeline
 * may fail with a warning, in which case RecordComposite draws nothing. The target size is fixed
 * from Initialize until Shutdown.
 */
#include "Renderer/OITManager.h"

#include <array>
#include <utility>

#include "Logging/Logger.h"
#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipeline.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

// Moves both targets together with one barrier call, since they always share the same layout and
// access. It changes layouts, so it must be recorded outside a render pass.
void RecordTargetBarriers(VkCommandBuffer commandBuffer, VkImage accumulation, VkImage revealage, VkImageLayout from,
                          VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                          VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage)
{
    std::array<VkImageMemoryBarrier, 2> barriers{};
    const VkImage images[2] = {accumulation, revealage};
    for (size_t i = 0; i < barriers.size(); ++i) {
        VkImageMemoryBarrier& barrier = barriers[i];
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = images[i];
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
    }
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr,
                         static_cast<uint32_t>(barriers.size()), barriers.data());
}

} // namespace

OITManager::OITManager() = default;

// A failed Initialize has already called Shutdown itself, so the flag is enough to tell whether
// anything is left to release.
OITManager::~OITManager()
{
    if (m_Initialized) {
        Shutdown();
    }
}

// Builds in dependency order: the framebuffer needs the views of the targets and the render pass.
// When already initialized it returns true and ignores the arguments, so a new size takes effect
// only after Shutdown.
bool OITManager::Initialize(VulkanContext* context, uint32_t width, uint32_t height, VkRenderPass compositePass,
                            uint32_t compositeColorAttachments, VkSampleCountFlagBits compositeSamples)
{
    if (m_Initialized) {
        return true;
    }
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        return false;
    }
    // These members are set before any creation step because the helpers read the context, the
    // size and the sample count from them.
    m_Context = context;
    m_CompositePass = compositePass;
    m_CompositeColorAttachments = compositeColorAttachments;
    m_CompositeSamples = compositeSamples;
    m_Width = width;
    m_Height = height;

    if (!CreateOITTextures(width, height)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT textures");
        Shutdown();
        return false;
    }
    if (!CreateTransparentRenderPass()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT transparent render pass");
        Shutdown();
        return false;
    }
    if (!CreateTransparentFramebuffer()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT transparent framebuffer");
        Shutdown();
        return false;
    }
    // Not fatal: without a descriptor set RecordComposite returns early, and without a set layout
    // the pipeline below is refused as well.
    if (!CreateCompositeDescriptorSets()) {
        ORVEK_LOG_WARN(RENDER, "Failed to create OIT composite descriptors");
    }
    // A null pass is accepted and simply leaves the pipeline unbuilt; RebuildCompositePipeline can
    // supply the pass later.
    if (compositePass != VK_NULL_HANDLE && !CreateCompositePipeline(compositePass)) {
        ORVEK_LOG_WARN(RENDER, "Failed to create OIT composite pipeline");
    }
    m_Initialized = true;
    ORVEK_LOG_INFO(RENDER, "OIT manager initialized (%ux%u)", width, height);
    return true;
}

// Also cleans up after a partly completed Initialize. The framebuffer and descriptor set refer to
// the image views, so they go before the targets. The context is cleared last because both destroy
// helpers do nothing without it.
void OITManager::Shutdown()
{
    DestroyCompositeResources();
    DestroyOITTextures();
    m_Initialized = false;
    m_Context = nullptr;
    m_CompositePass = VK_NULL_HANDLE;
}

bool OITManager::CreateTarget(VulkanImage& image, VkFormat format, uint32_t width, uint32_t height)
{
    ImageDesc desc;
    desc.format = format;
    desc.width = width;
    desc.height = height;
    desc.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (!image.Create(m_Context, desc)) {
        return false;
    }
    // The driver's memory requirement, which can exceed width * height * texel size, is what gets
    // added to the context's total. The same amount is kept in m_CountedBytes so that
    // DestroyOITTextures subtracts exactly what was added, even if only the first target was
    // created.
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(m_Context->device, image.GetImage(), &requirements);
    m_CountedBytes += requirements.size;
    m_Context->allocatedBytes.fetch_add(requirements.size);
    return true;
}

bool OITManager::CreateOITTextures(uint32_t width, uint32_t height)
{
    // A zero extent, such as a minimized window gives, is refused here, as is one above the device
    // limit, because Vulkan does not allow images of such sizes.
    if (m_Context == nullptr || width == 0 || height == 0) {
        return false;
    }
    const uint32_t limit = m_Context->deviceProperties.limits.maxImageDimension2D;
    if (width > limit || height > limit) {
        return false;
    }
    return CreateTarget(m_Accumulation, kAccumulationFormat, width, height) &&
           CreateTarget(m_Revealage, kRevealageFormat, width, height);
}

bool OITManager::CreateTransparentRenderPass()
{
    std::array<VkAttachmentDescription, 2> attachments{};
    const VkFormat formats[2] = {kAccumulationFormat, kRevealageFormat};
    std::array<VkAttachmentReference, 2> references{};
    // Attachment 0 is accumulation and attachment 1 is revealage. The framebuffer views, the clear
    // values given when the pass begins and the fragment shader outputs must all follow this
    // order.
    for (uint32_t i = 0; i < 2; ++i) {
        VkAttachmentDescription& attachment = attachments[i];
        attachment.format = formats[i];
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // Stored because the composite samples both targets after the pass has ended.
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The pass changes no layout itself. The targets must already be in this layout when it
        // begins, which TransitionForTransparentPass ensures, and TransitionForComposite moves
        // them on afterwards.
        attachment.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        references[i] = {i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(references.size());
    subpass.pColorAttachments = references.data();
    // Orders the pass after earlier colour output. The source access mask stays 0 because the
    // contents are cleared, so no earlier writes have to be preserved.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (vkCreateRenderPass(m_Context->device, &info, nullptr, &pass) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT transparent render pass");
        return false;
    }
    m_TransparentPass.Reset(m_Context, pass);
    return true;
}

// The size given here must not exceed that of the targets; both come from the values passed to
// Initialize.
bool OITManager::CreateTransparentFramebuffer()
{
    if (m_Context == nullptr || !m_TransparentPass) {
        return false;
    }
    const VkFramebuffer framebuffer =
        CreateFramebuffer(m_Context->device, m_TransparentPass.Get(), {m_Accumulation.GetView(), m_Revealage.GetView()},
                          m_Width, m_Height);
    if (framebuffer == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT transparent framebuffer");
        return false;
    }
    m_Framebuffer.Reset(m_Context, framebuffer);
    return true;
}

// Creates the sampler, layout, pool and single set through which the composite shader reads
// accumulation at binding 0 and revealage at binding 1. The set is written once, as the views stay
// the same until Shutdown. After a failure the objects already made are kept until then.
bool OITManager::CreateCompositeDescriptorSets()
{
    if (m_Context == nullptr) {
        return false;
    }
    const VkDevice device = m_Context->device;
    if (!m_CompositeSampler.Create(m_Context, ClampedLinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT sampler");
        return false;
    }
    m_CompositeSetLayout.Reset(
        m_Context,
        CreateSetLayout(device,
                        {SetBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT),
                         SetBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_SHADER_STAGE_FRAGMENT_BIT)}));
    if (!m_CompositeSetLayout) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite descriptor layout");
        return false;
    }
    // Room for exactly one set with two image descriptors, one for each target.
    m_CompositePool.Reset(m_Context, CreateDescriptorPool(device, 1, {{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2}}));
    if (!m_CompositePool) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite descriptor pool");
        return false;
    }
    m_CompositeSet = AllocateDescriptorSet(device, m_CompositePool.Get(), m_CompositeSetLayout.Get());
    if (m_CompositeSet == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate OIT composite descriptor set");
        return false;
    }
    // The layout named here must be the one the images are in when the composite draws, which is
    // what TransitionForComposite leaves behind. The array has to live until
    // vkUpdateDescriptorSets returns, because the writes point into it.
    const VkDescriptorImageInfo images[2] = {
        {m_CompositeSampler.GetSampler(), m_Accumulation.GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {m_CompositeSampler.GetSampler(), m_Revealage.GetView(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL}};
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (uint32_t i = 0; i < 2; ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = m_CompositeSet;
        writes[i].dstBinding = i;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &images[i];
    }
    vkUpdateDescriptorSets(device, static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
    ORVEK_LOG_INFO(RENDER, "OIT composite descriptor sets created");
    return true;
}

// Builds the pipeline for one particular pass and stores it only once every step has succeeded.
// The shader modules are released on return, which Vulkan permits once the pipeline exists.
bool OITManager::CreateCompositePipeline(VkRenderPass renderPass)
{
    if (m_Context == nullptr || renderPass == VK_NULL_HANDLE || !m_CompositeSetLayout) {
        return false;
    }
    const std::unique_ptr<VulkanShader> vertex = LoadEmbeddedShader(m_Context, "oit_composite.vert");
    if (!vertex) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite vertex shader module");
        return false;
    }
    const std::unique_ptr<VulkanShader> fragment = LoadEmbeddedShader(m_Context, "oit_composite.frag");
    if (!fragment) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite fragment shader module");
        return false;
    }
    PipelineConfig config;
    config.renderPass = renderPass;
    // The composite neither tests against nor changes the depth of the pass it is drawn in.
    config.depthTestEnable = false;
    config.depthWriteEnable = false;
    config.cullMode = VK_CULL_MODE_NONE;
    config.frontFace = VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // Has to equal the sample count of the pass's colour attachments.
    config.samples = m_CompositeSamples;
    // RecordComposite binds no vertex buffer, so the pipeline must not expect vertex input.
    config.standardVertex = false;
    config.pushConstantRanges = {};
    config.setLayouts = {m_CompositeSetLayout.Get()};
    config.createdMessage = nullptr;
    ColorAttachmentBlend over;
    // Ordinary "over" blending: a source colour of 0.8 with alpha 0.25 over 0.4 gives 0.8 * 0.25 +
    // 0.4 * 0.75 = 0.5. Alpha uses a source factor of ONE, so an opaque destination stays at 0.25
    // + 1 * 0.75 = 1.
    over.blendEnable = true;
    over.srcColor = VK_BLEND_FACTOR_SRC_ALPHA;
    over.dstColor = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    over.srcAlpha = VK_BLEND_FACTOR_ONE;
    over.dstAlpha = VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
    // Vulkan wants one blend entry for each colour attachment of the subpass. With three
    // attachments the list ends up as this entry plus two that write nothing.
    config.colorBlends = {over};
    // A scene pass's further attachments (the main pass's velocity) are left as they are.
    for (uint32_t i = 1; i < m_CompositeColorAttachments; ++i) {
        ColorAttachmentBlend untouched;
        untouched.writeMask = 0;
        config.colorBlends.push_back(untouched);
    }
    auto pipeline = std::make_unique<VulkanPipeline>(m_Context);
    if (!pipeline->CreatePipelineLayout(config)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite pipeline layout");
        return false;
    }
    if (!pipeline->CreatePipeline(config, vertex.get(), fragment.get())) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create OIT composite pipeline: %d", static_cast<int>(VK_ERROR_UNKNOWN));
        return false;
    }
    m_CompositePipeline = std::move(pipeline);
    ORVEK_LOG_INFO(RENDER, "OIT composite pipeline created");
    return true;
}

// Replaces only the pipeline, for when the composite pass, its attachment count or its sample
// count changes; the targets and descriptor set do not depend on these and are kept. The old
// pipeline is dropped first, so after a false return there is none and RecordComposite draws
// nothing. A null pass is a way to drop the pipeline and also returns false.
bool OITManager::RebuildCompositePipeline(VkRenderPass compositePass, uint32_t colorAttachments,
                                          VkSampleCountFlagBits samples)
{
    if (!m_Initialized) {
        return false;
    }
    m_CompositePipeline.reset();
    m_CompositePass = compositePass;
    m_CompositeColorAttachments = colorAttachments;
    m_CompositeSamples = samples;
    if (compositePass == VK_NULL_HANDLE) {
        return false;
    }
    if (!CreateCompositePipeline(compositePass)) {
        ORVEK_LOG_WARN(RENDER, "Failed to create OIT composite pipeline");
        return false;
    }
    return true;
}

// Record this before the transparent pass begins. The old layout UNDEFINED suits both freshly
// created images and those a previous composite has sampled. Waiting on the fragment shader stage
// keeps the new clears from overtaking those earlier reads, and reads need no source access mask.
void OITManager::TransitionForTransparentPass(VkCommandBuffer commandBuffer) const
{
    if (!m_Initialized) {
        return;
    }
    // The pass clears both targets, so whatever the last composite left is dropped.
    RecordTargetBarriers(commandBuffer, m_Accumulation.GetImage(), m_Revealage.GetImage(), VK_IMAGE_LAYOUT_UNDEFINED,
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

// Record this after the transparent pass has ended and before the composite pass begins. It makes
// the colour writes visible to fragment shader reads, and its old layout must match the final
// layout of the transparent pass.
void OITManager::TransitionForComposite(VkCommandBuffer commandBuffer) const
{
    if (!m_Initialized) {
        return;
    }
    RecordTargetBarriers(commandBuffer, m_Accumulation.GetImage(), m_Revealage.GetImage(),
                         VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                         VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_SHADER_READ_BIT,
                         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Must be called inside a render pass compatible with the one the pipeline was built for. The two
// checks also cover an uninitialized manager, since Shutdown clears both members.
void OITManager::RecordComposite(VkCommandBuffer commandBuffer) const
{
    if (!m_CompositePipeline || m_CompositeSet == VK_NULL_HANDLE) {
        return;
    }
    m_CompositePipeline->Bind(commandBuffer);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, m_CompositePipeline->GetLayout(), 0, 1,
                            &m_CompositeSet, 0, nullptr);
    // Covers the size of the transparency targets, so the composite fills its destination only
    // when that has the same size.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(m_Width), static_cast<float>(m_Height), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {m_Width, m_Height}};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
    // One triangle without vertex buffers; the vertex shader has to produce the positions itself.
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
}

// Releases users before what they were built from, such as the framebuffer before its render pass.
// The transparent pass and framebuffer go too, so this serves a full shutdown and not a change of
// composite pass.
void OITManager::DestroyCompositeResources()
{
    if (m_Context == nullptr) {
        return;
    }
    m_CompositePipeline.reset();
    m_Framebuffer.Reset();
    m_TransparentPass.Reset();
    m_CompositePool.Reset();
    // Destroying the pool frees its set, so the handle is cleared to keep RecordComposite from
    // binding it.
    m_CompositeSet = VK_NULL_HANDLE;
    m_CompositeSetLayout.Reset();
    m_CompositeSampler.Destroy();
}

void OITManager::DestroyOITTextures()
{
    if (m_Context == nullptr) {
        return;
    }
    m_Accumulation.Destroy();
    m_Revealage.Destroy();
    // Resetting the count right after the subtraction means that a repeated call takes nothing
    // more from the context's total.
    m_Context->allocatedBytes.fetch_sub(m_CountedBytes);
    m_CountedBytes = 0;
}

} // namespace Orvek::Renderer
