// The main render pass of the renderer and what replaces it: window resizes and MSAA changes.
#include "Renderer/Vulkan/VulkanRenderer.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::Renderer {

// Builds the main render pass from the swapchain's formats and msaaSamples and stores it in
// renderPass. The attachment list must keep the same order and count as the views that
// VulkanSwapchain::RecreateFramebuffers puts into a framebuffer: colour, velocity, depth, and with
// MSAA also resolved colour and resolved velocity. The swapchain must exist by now, since its
// formats are read without a check. A failure is logged and returned as false.
bool VulkanRenderer::CreateRenderPass()
{
    const VkFormat colorFormat = swapchain->imageFormat;
    const VkFormat depthFormat = swapchain->depthFormat;
    std::vector<VkAttachmentDescription> attachments;
    // Indices into attachments: colour 0 and velocity 1 here, depth 2 below, the same with and
    // without MSAA. Moving an entry in either list means changing these numbers too.
    VkAttachmentReference colorRefs[2] = {{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
                                          {1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    // Resolve targets pair with colorRefs by position, so colour 0 resolves into attachment 3 and
    // velocity 1 into 4.
    VkAttachmentReference resolveRefs[2] = {{3, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
                                            {4, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    VkAttachmentReference depthRef{2, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    // Counts of 0 and 1 both mean no MSAA. The swapchain uses the same >= 2 test, so the pass and
    // its framebuffers agree on three or five attachments.
    const bool msaa = msaaSamples >= 2;
    if (!msaa) {
        attachments = {DescribeAttachment(colorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR),
                       DescribeAttachment(kVelocityFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
                       // Stored: the next frame's traced passes read it before its main pass.
                       DescribeAttachment(depthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_STORE,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    } else {
        // The cast works because a VkSampleCountFlagBits value equals its count: 4 samples is
        // VK_SAMPLE_COUNT_4_BIT, which is 4.
        const auto samples = static_cast<VkSampleCountFlagBits>(msaaSamples);
        // The three multisampled attachments are discarded after the pass, because what outlives
        // it is the resolved pair at the end of the list. That pair needs no clear, since the
        // resolve overwrites it.
        attachments = {DescribeAttachment(colorFormat, samples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
                       DescribeAttachment(kVelocityFormat, samples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL),
                       DescribeAttachment(depthFormat, samples, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL),
                       DescribeAttachment(colorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR),
                       DescribeAttachment(kVelocityFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)};
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 2;
    subpass.pColorAttachments = colorRefs;
    subpass.pResolveAttachments = msaa ? resolveRefs : nullptr;
    subpass.pDepthStencilAttachment = &depthRef;

    const VkSubpassDependency dependency = ColorDepthWriteDependency();

    const VkResult result =
        CreateSingleSubpassRenderPass(context->device, attachments.data(), static_cast<uint32_t>(attachments.size()),
                                      subpass, &dependency, renderPass);
    if (result != VK_SUCCESS) {
        if (msaa) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create MSAA render pass: %d", static_cast<int>(result));
        } else {
            ORVEK_LOG_ERROR(RENDER, "Failed to create render pass: %d", static_cast<int>(result));
        }
        return false;
    }
    if (msaa) {
        ORVEK_LOG_INFO(RENDER, "MSAA render pass created: %dx samples with color + velocity resolve", msaaSamples);
    } else {
        ORVEK_LOG_INFO(RENDER, "Render pass created with velocity + depth attachments");
    }
    return true;
}

// Rebuilds the swapchain for the new window size while keeping the render pass, so Recreate also
// makes the framebuffers again. A size with a zero side, as a minimised window reports, rebuilds
// nothing and just leaves resizePending set.
void VulkanRenderer::OnWindowResize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        resizePending = true;
        return;
    }
    if (!swapchain) {
        return;
    }
    // The wait has to come before Recreate, which is told by its last argument that the device is
    // idle and then destroys images and views at once.
    WaitIdle();
    frameInProgress = false;
    mainPassActive = false;
    swapchain->Recreate(width, height, true);
    ResetImagesInFlight();
    resizePending = false;
    ORVEK_LOG_INFO(RENDER, "Window resized to %ux%u", width, height);
}

// Forgets which frame last used which swapchain image and sizes the list to the current images:
// three images give three null handles, no swapchain gives an empty list. It has to run after
// Recreate, which may change the image count.
void VulkanRenderer::ResetImagesInFlight()
{
    imagesInFlight.assign(swapchain ? swapchain->images.size() : 0, VK_NULL_HANDLE);
}

// Switches the sample count by rebuilding the swapchain images, the render pass, the framebuffers
// and the pipelines. Returns true when the count is already set, and false without touching
// anything when there is no context or swapchain or the count is too high. If the rebuild fails it
// falls back to one sample and still returns false.
bool VulkanRenderer::SetMSAASamples(int32_t samples)
{
    if (samples == msaaSamples) {
        return true;
    }
    if (!context || !swapchain) {
        return false;
    }
    const int32_t maxSamples = context->GetMaxUsableSampleCount();
    // With a maximum of 4, a request for 8 is refused here, while 0 and 1 pass because they turn
    // MSAA off.
    if (samples > 1 && maxSamples < samples) {
        ORVEK_LOG_WARN(RENDER, "MSAA %dx requested but hardware only supports up to %dx", samples, maxSamples);
        return false;
    }
    // A frame being recorded belongs to the pass about to go: it is given back now and begun again on the
    // new pass, so the caller's EndFrame still closes a frame.
    const bool restartFrame = frameInProgress;
    if (restartFrame) {
        // Uses currentFrame to find the buffer being recorded, so it must run before currentFrame
        // goes back to 0 below.
        vkResetCommandBuffer(commandBuffers[currentFrame], 0);
        AbandonFrame();
    }
    WaitIdle();
    frameInProgress = false;
    mainPassActive = false;
    // The count is kept in the renderer for the pass and in the swapchain for its images, and the
    // two must change together.
    msaaSamples = samples;
    swapchain->SetMSAASamples(samples);
    // The framebuffers must not be rebuilt for the pass that is about to be replaced.
    swapchain->renderPass = VK_NULL_HANDLE;
    const bool recreated = swapchain->Recreate(swapchain->extent.width, swapchain->extent.height, true);
    if (!recreated) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate swapchain for MSAA change");
        // The second attempt runs with one sample and so skips the multisampled images. The render
        // pass below is then built for one sample as well.
        msaaSamples = 1;
        swapchain->SetMSAASamples(1);
        swapchain->Recreate(swapchain->extent.width, swapchain->extent.height, true);
    }
    // Runs after the swapchain is rebuilt, because the pass takes its formats and the framebuffers
    // take its image views.
    RecreateRenderPass();
    ResetImagesInFlight();
    currentFrame = 0;
    frameInProgress = false;
    mainPassActive = false;
    if (restartFrame) {
        // The rebuilt swapchain released the image the abandoned frame had acquired.
        resizePending = false;
        BeginFrameVulkan();
    }
    if (!recreated) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "MSAA %s (%dx samples)", samples < 2 ? "disabled" : "enabled", samples);
    return true;
}

// Replaces the render pass and everything built on it, in the order pass, framebuffers, pipelines,
// callbacks. The GPU must be idle, since the old pass is destroyed without a wait. On failure the
// swapchain's pass stays null and the callbacks are not called.
bool VulkanRenderer::RecreateRenderPass()
{
    if (renderPass != VK_NULL_HANDLE) {
        vkDestroyRenderPass(context->device, renderPass, nullptr);
        renderPass = VK_NULL_HANDLE;
    }
    // Until the new pass exists nobody may keep the destroyed one.
    swapchain->renderPass = VK_NULL_HANDLE;
    if (pipelineManager) {
        pipelineManager->RebuildForRenderPass(VK_NULL_HANDLE, VK_SAMPLE_COUNT_1_BIT);
    }
    if (!CreateRenderPass()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate render pass");
        return false;
    }
    // Must be set before RecreateFramebuffers, which returns at once while the swapchain's pass is
    // null.
    swapchain->renderPass = renderPass;
    swapchain->RecreateFramebuffers();
    if (pipelineManager) {
        pipelineManager->RebuildForRenderPass(renderPass, static_cast<VkSampleCountFlagBits>(msaaSamples));
    }
    // Comes last, so callbacks run when the framebuffers and pipelines have already been moved to
    // the new pass.
    NotifyRenderPassChanged();
    return true;
}

// Registers a callback for later changes; it is not called with the current pass now. An empty one
// is dropped, which lets NotifyRenderPassChanged call the entries without checking them.
void VulkanRenderer::AddRenderPassChangedCallback(RenderPassChangedCallback callback)
{
    if (callback) {
        renderPassChangedCallbacks.push_back(std::move(callback));
    }
}

void VulkanRenderer::NotifyRenderPassChanged()
{
    for (const RenderPassChangedCallback& callback : renderPassChangedCallbacks) {
        callback(renderPass, msaaSamples);
    }
}

} // namespace Orvek::Renderer
