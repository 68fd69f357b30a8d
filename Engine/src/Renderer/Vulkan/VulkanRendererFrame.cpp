// The frame loop of the renderer: acquire, record, submit and present, and the per-frame helpers (frame
// capture, GPU timers, compute submissions) it drives.
#include "Renderer/Vulkan/VulkanRenderer.h"

#include <chrono>

#include "Logging/Logger.h"
#include "Platform/Window.h"
#include "Renderer/Vulkan/FrameResult.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanRenderEncoder.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"

namespace Orvek::Renderer {

namespace {

// Exponential average of the time since start, in milliseconds: a tenth of the new sample plus
// nine tenths of the old value. With previous at 10 ms and a sample of 20 ms the result is 11 ms,
// so a single spike barely shows.
float Smooth(float previous, std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const float ms =
        static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0f;
    return 0.1f * ms + 0.9f * previous;
}

// The message serves as the format string and gets the result code as its one integer argument, so
// it must hold a matching placeholder.
void LogFrameAction(const FrameResultAction& action, VkResult result)
{
    switch (action.logLevel) {
    case FrameLogLevel::None: break;
    case FrameLogLevel::Warn: ORVEK_LOG_WARN(RENDER, action.message, static_cast<int>(result)); break;
    case FrameLogLevel::Error: ORVEK_LOG_ERROR(RENDER, action.message, static_cast<int>(result)); break;
    case FrameLogLevel::Fatal: ORVEK_LOG_FATAL(RENDER, action.message, static_cast<int>(result)); break;
    }
}

} // namespace

// False means nothing is being recorded, and EndFrame then only warns. The window size is tested
// before an image is acquired, so a minimised window never leaves an acquired image waiting to be
// given back.
bool VulkanRenderer::BeginFrameVulkan()
{
    if (IsDeviceLost() || !context || !swapchain || commandBuffers.empty()) {
        return false;
    }
    if (window == nullptr || window->GetWidth() == 0 || window->GetHeight() == 0) {
        return false;
    }
    if (frameInProgress) {
        ORVEK_LOG_WARN(RENDER, "BeginFrame called while frame already in progress");
        return false;
    }
    if (!AcquireNextImage()) {
        return false;
    }
    // An image has already been acquired here, so simply returning would leave its semaphore
    // signalled with nobody waiting. PresentBlankFrame consumes it and returns the image.
    if (imageIndex >= swapchain->framebuffers.size() || swapchain->framebuffers[imageIndex] == VK_NULL_HANDLE) {
        ORVEK_LOG_WARN(RENDER, "No framebuffer for swapchain image %u, skipping frame and rebuilding", imageIndex);
        PresentBlankFrame();
        return false;
    }

    VkCommandBuffer commandBuffer = commandBuffers[currentFrame];
    if (BeginOneTimeCommandBuffer(commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to begin recording command buffer");
        AbandonFrame();
        return false;
    }
    // Recorded before any render pass opens, since Vulkan allows query resets in a command buffer
    // only outside one.
    gpuTimestamps.Reset(commandBuffer, currentFrame);
    frameInProgress = true;
    // Counts only frames that really began recording; skipped ones leave it unchanged.
    ++frameSerial;
    mainPassActive = false;
    mainPassRecorded = false;
    return true;
}

bool VulkanRenderer::AcquireNextImage()
{
    VkDevice device = context->device;
    const auto fenceStart = std::chrono::steady_clock::now();
    // Until this fence signals, the GPU may still use the slot's command buffer and semaphores.
    // The fence is reset only just before a submission, so a frame skipped in between leaves it
    // signalled and the next wait returns at once.
    vkWaitForFences(device, 1, &inFlightFences[currentFrame], VK_TRUE, UINT64_MAX);
    fenceWaitMs = Smooth(fenceWaitMs, fenceStart);
    // The frame's previous submission has finished, so its timestamps can be read now.
    gpuTimestamps.Read(device, currentFrame);

    if (resizePending) {
        // Cleared before the call because a resize to zero size sets it again; clearing it
        // afterwards would lose that request. This frame is skipped and the next one acquires from
        // the rebuilt swapchain.
        resizePending = false;
        OnWindowResize(window->GetWidth(), window->GetHeight());
        return false;
    }

    const auto acquireStart = std::chrono::steady_clock::now();
    const VkResult result = vkAcquireNextImageKHR(device, swapchain->swapchain, UINT64_MAX,
                                                  imageAvailableSemaphores[currentFrame], VK_NULL_HANDLE, &imageIndex);
    acquireMs = Smooth(acquireMs, acquireStart);

    const FrameResultAction action = ClassifyFrameResult(FrameStage::Acquire, result, resizePending);
    LogFrameAction(action, result);
    if (action.markDeviceLost) {
        // Nothing in the frame loop clears this flag, so BeginFrameVulkan refuses every later
        // frame.
        deviceLost.exchange(true);
    }
    if (action.rebuildSwapchain) {
        OnWindowResize(window->GetWidth(), window->GetHeight());
    }
    if (!action.proceed) {
        return false;
    }

    if (imageIndex >= imagesInFlight.size()) {
        ORVEK_LOG_WARN(RENDER, "Image index %u out of bounds, triggering resize", imageIndex);
        // The acquired image's semaphore is pending; the rebuild waits for the device, which consumes nothing,
        // so give the image back through an empty submission first.
        AbandonFrame();
        OnWindowResize(window->GetWidth(), window->GetHeight());
        return false;
    }
    // Images need not come back in step with the frame slots. If slot 0 last rendered image 2 and
    // slot 1 now acquires image 2, slot 1 must wait for slot 0's fence as well. When the entry is
    // the slot's own fence, it is already signalled and the wait ends at once.
    if (imagesInFlight[imageIndex] != VK_NULL_HANDLE) {
        vkWaitForFences(device, 1, &imagesInFlight[imageIndex], VK_TRUE, UINT64_MAX);
    }
    imagesInFlight[imageIndex] = inFlightFences[currentFrame];
    return true;
}

void VulkanRenderer::PresentBlankFrame()
{
    VkCommandBuffer commandBuffer = commandBuffers[currentFrame];
    if (BeginOneTimeCommandBuffer(commandBuffer) != VK_SUCCESS) {
        AbandonFrame();
        resizePending = true;
        return;
    }
    // The old contents do not matter, so the transition starts from the undefined layout. Its
    // source stage is the one at which the submission waits for the image semaphore, which keeps
    // the transition from running before the image is available.
    RecordColorImageBarrier(commandBuffer, swapchain->images[imageIndex], 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    if (vkEndCommandBuffer(commandBuffer) != VK_SUCCESS) {
        vkResetCommandBuffer(commandBuffer, 0);
        AbandonFrame();
        resizePending = true;
        return;
    }
    // Set before submitting, because SubmitCommandBuffer may rebuild the swapchain itself and
    // clear the flag. Setting it afterwards would cause a second, needless rebuild.
    resizePending = true;
    SubmitCommandBuffer();
}

// Must be called only after an image was acquired, since the empty submission waits on that
// image's semaphore. currentFrame is not advanced, so the next frame reuses this slot and waits
// for the fence signalled here.
void VulkanRenderer::AbandonFrame()
{
    VkDevice device = context->device;
    frameInProgress = false;
    mainPassActive = false;
    // The submission below waits for the image semaphore alone, so the other waits gathered for
    // this frame are dropped instead of being carried into the next one.
    computeCommands.ForgetSubmission();
    extraWaitSemaphores.clear();
    gpuTimestamps.MarkSubmitted(currentFrame, false);
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &imageAvailableSemaphores[currentFrame];
    submit.pWaitDstStageMask = &waitStage;
    // vkQueueSubmit requires an unsignalled fence, and this one is still signalled from the slot's
    // previous use.
    vkResetFences(device, 1, &inFlightFences[currentFrame]);
    if (vkQueueSubmit(context->graphicsQueue, 1, &submit, inFlightFences[currentFrame]) != VK_SUCCESS) {
        ReplaceFence(currentFrame);
    }
    // The acquired image is never presented; a rebuild releases it.
    resizePending = true;
}

// Destroying the old fence is allowed only because its submission failed and no queue operation
// refers to it. The replacement is created first, so if that fails the slot still holds a valid
// handle.
void VulkanRenderer::ReplaceFence(uint32_t frame)
{
    VkDevice device = context->device;
    VkFence old = inFlightFences[frame];
    VkFenceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkFence replacement = VK_NULL_HANDLE;
    if (vkCreateFence(device, &info, nullptr, &replacement) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to replace the fence of frame %u", frame);
        return;
    }
    // Images may still refer to the old fence, and AcquireNextImage would then wait on a destroyed
    // handle. Null makes it skip that wait.
    for (VkFence& imageFence : imagesInFlight) {
        if (imageFence == old) {
            imageFence = VK_NULL_HANDLE;
        }
    }
    vkDestroyFence(device, old, nullptr);
    inFlightFences[frame] = replacement;
}

// Returns the slot's buffer whether or not it is being recorded; callers that need an open frame
// check IsFrameInProgress.
VkCommandBuffer VulkanRenderer::GetCurrentCommandBuffer() const
{
    return currentFrame < commandBuffers.size() ? commandBuffers[currentFrame] : VK_NULL_HANDLE;
}

void VulkanRenderer::BeginMainRenderPass()
{
    if (!frameInProgress) {
        ORVEK_LOG_WARN(RENDER, "BeginMainRenderPass called without BeginFrame");
        return;
    }
    if (mainPassActive) {
        ORVEK_LOG_WARN(RENDER, "BeginMainRenderPass called while already active");
        return;
    }
    // Clear values are matched to attachments by index, so the order must follow the render pass:
    // two colours, then depth at 1.0. Entries 3 and 4 count only with MSAA and keep their zero
    // values.
    VkClearValue clearValues[5]{};
    clearValues[0].color = {{0.06f, 0.06f, 0.06f, 1.0f}};
    clearValues[1].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    clearValues[2].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass;
    // BeginFrameVulkan has already checked that this index is in range and the framebuffer is not
    // null.
    info.framebuffer = swapchain->framebuffers[imageIndex];
    info.renderArea = {{0, 0}, swapchain->extent};
    info.clearValueCount = msaaSamples >= 2 ? 5 : 3;
    info.pClearValues = clearValues;
    vkCmdBeginRenderPass(commandBuffers[currentFrame], &info, VK_SUBPASS_CONTENTS_INLINE);
    mainPassActive = true;
    mainPassRecorded = true;
}

void VulkanRenderer::EndFrame()
{
    if (!frameInProgress) {
        ORVEK_LOG_WARN(RENDER, "EndFrame called without matching BeginFrame");
        return;
    }
    VkCommandBuffer commandBuffer = commandBuffers[currentFrame];
    // Tests whether the pass was begun at all, not whether it is open now, so a pass already
    // closed during the frame is not begun a second time.
    if (!mainPassRecorded) {
        // Only the main pass moves the image to the present layout; a frame that drew nothing still clears.
        BeginMainRenderPass();
    }
    if (mainPassActive) {
        vkCmdEndRenderPass(commandBuffer);
        mainPassActive = false;
    }
    currentEncoder.reset();
    // Placed after the render pass because image copies are not allowed inside one, and before the
    // command buffer is closed because the copy is recorded into it.
    const bool capturing = frameCapture.RecordIfRequested(context.get(), *swapchain, commandBuffer, imageIndex,
                                                          currentFrame, inFlightFences);
    if (vkEndCommandBuffer(commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to record command buffer");
        // Start the next frame from a clean buffer instead of refusing every later frame.
        vkResetCommandBuffer(commandBuffer, 0);
        AbandonFrame();
        if (capturing) {
            ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: the captured frame could not be recorded");
            frameCapture.Drop();
        }
        return;
    }
    if (!SubmitCommandBuffer() && capturing) {
        // The copy never reaches the GPU, so the buffer can go at once.
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: the captured frame was not submitted");
        frameCapture.Drop();
    }
    frameInProgress = false;

    // Applied after the frame has been submitted, so the swapchain does not change under a frame
    // being recorded. An early return above leaves the request pending for the next EndFrame.
    if (vsyncChangePending) {
        vsyncChangePending = false;
        if (swapchain) {
            // Compared before the setter runs, while the old setting can still be read. On a
            // change, the fences noted per image no longer describe the swapchain's images and are
            // reset.
            const bool changes = swapchain->vsyncEnabled != vsyncRequested;
            swapchain->SetVSyncEnabled(vsyncRequested);
            if (changes) {
                ResetImagesInFlight();
            }
        }
    }
}

bool VulkanRenderer::SubmitCommandBuffer()
{
    // Every wait is kept: the list grows with the requests instead of dropping those past a fixed size.
    std::vector<VkSemaphore> waitSemaphores;
    // Runs parallel to waitSemaphores: entry i names the stages held back by semaphore i, so the
    // two must always grow together.
    std::vector<VkPipelineStageFlags> waitStages;
    waitSemaphores.reserve(2 + extraWaitSemaphores.size());
    waitStages.reserve(2 + extraWaitSemaphores.size());
    waitSemaphores.push_back(imageAvailableSemaphores[currentFrame]);
    waitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Graphics work that reads indirect arguments or vertex data holds until the compute
    // submission has finished. Without one there is no semaphore and no extra wait.
    if (const VkSemaphore computeFinished = computeCommands.TakeFinishedSemaphore(currentFrame);
        computeFinished != VK_NULL_HANDLE) {
        waitSemaphores.push_back(computeFinished);
        waitStages.push_back(VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT);
    }
    for (const auto& [semaphore, stages] : extraWaitSemaphores) {
        waitSemaphores.push_back(semaphore);
        waitStages.push_back(stages);
    }
    extraWaitSemaphores.clear();

    VkSubmitInfo submit{};

    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = static_cast<uint32_t>(waitSemaphores.size());
    submit.pWaitSemaphores = waitSemaphores.data();
    submit.pWaitDstStageMask = waitStages.data();
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffers[currentFrame];
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &renderFinishedSemaphores[currentFrame];

    // Reset as late as possible: from here on either the submission signals the fence or
    // ReplaceFence swaps it.
    vkResetFences(context->device, 1, &inFlightFences[currentFrame]);
    const VkResult submitResult = vkQueueSubmit(context->graphicsQueue, 1, &submit, inFlightFences[currentFrame]);
    const FrameResultAction submitAction = ClassifyFrameResult(FrameStage::Submit, submitResult, resizePending);
    LogFrameAction(submitAction, submitResult);
    if (submitAction.markDeviceLost) {
        deviceLost.exchange(true);
    }
    if (!submitAction.proceed) {
        // Nothing will signal the fence; a signalled replacement keeps every later wait from hanging.
        gpuTimestamps.MarkSubmitted(currentFrame, false);
        ReplaceFence(currentFrame);
        return false;
    }
    gpuTimestamps.MarkSubmitted(currentFrame, true);

    VkPresentInfoKHR present{};

    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    // Presentation waits on the GPU for rendering to finish, so the CPU does not block here.
    present.pWaitSemaphores = &renderFinishedSemaphores[currentFrame];
    present.swapchainCount = 1;
    present.pSwapchains = &swapchain->swapchain;
    present.pImageIndices = &imageIndex;
    const VkResult presentResult = vkQueuePresentKHR(context->presentQueue, &present);
    const FrameResultAction presentAction = ClassifyFrameResult(FrameStage::Present, presentResult, resizePending);
    LogFrameAction(presentAction, presentResult);
    if (presentAction.markDeviceLost) {
        deviceLost.exchange(true);
    }
    // Switches between the two slots, 0 to 1 and 1 to 0, and works only for two frames in flight.
    // It happens even when presenting failed, because the submitted work still occupies the slot;
    // a failed submission returns earlier and keeps it.
    currentFrame = 1 - currentFrame;
    if (presentAction.rebuildSwapchain && !IsDeviceLost()) {
        // The rebuild happens right now, so an older request is settled by it. The flag is cleared
        // first, since a zero size sets it again.
        resizePending = false;
        OnWindowResize(window->GetWidth(), window->GetHeight());
    }
    return true;
}

void VulkanRenderer::RequestFrameCapture() { frameCapture.Request(); }

// Null handles are passed on when the renderer is not initialized or already shut down.
std::vector<uint8_t> VulkanRenderer::TakeCapturedFrame(uint32_t& width, uint32_t& height)
{
    return frameCapture.Take(context ? context->device : VK_NULL_HANDLE, swapchain.get(), inFlightFences, width,
                             height);
}

void VulkanRenderer::RequestVSyncChange(bool enabled)
{
    vsyncChangePending = true;
    vsyncRequested = enabled;
}

// Ignored outside a frame, when the command buffer is not recording.
void VulkanRenderer::WriteGpuTimestamp(uint32_t pair, bool end)
{
    if (frameInProgress) {
        gpuTimestamps.Write(commandBuffers[currentFrame], currentFrame, pair, end);
    }
}

void VulkanRenderer::ComputeGpuTimes(const uint64_t (&results)[kTimestampQueries * 2], float timestampPeriod,
                                     float (&ioTimesMs)[kTimerPairs])
{
    VulkanGpuTimestamps::ComputeTimes(results, timestampPeriod, ioTimesMs);
}

// The compute calls use the same slot index as graphics, so recording and submitting must be
// finished before EndFrame moves to the other slot.
bool VulkanRenderer::BeginComputeCommandBuffer() { return computeCommands.Begin(currentFrame); }

VkCommandBuffer VulkanRenderer::GetCurrentComputeCommandBuffer() const { return computeCommands.Get(currentFrame); }

void VulkanRenderer::EndComputeCommandBuffer() { computeCommands.End(currentFrame); }

// Call it before EndFrame, which collects the finished semaphore for the graphics submission of
// the same slot.
void VulkanRenderer::SubmitCompute()
{
    if (!computeCommands.IsAvailable()) {
        return;
    }
    const VkResult result = computeCommands.Submit(context->computeQueue, currentFrame);
    const FrameResultAction action = ClassifyFrameResult(FrameStage::ComputeSubmit, result, resizePending);
    LogFrameAction(action, result);
    if (action.markDeviceLost) {
        deviceLost.exchange(true);
    }
    // Marked only when the submission went through, because a graphics wait on a semaphore that
    // nothing signals would never end.
    if (action.proceed) {
        computeCommands.MarkSubmitted();
    }
}

// The entry lasts for one graphics submission, or until the frame is abandoned, so a semaphore
// needed in every frame must be added each time.
void VulkanRenderer::AddWaitSemaphore(VkSemaphore semaphore, VkPipelineStageFlags stages)
{
    if (semaphore != VK_NULL_HANDLE) {
        extraWaitSemaphores.emplace_back(semaphore, stages);
    }
}

} // namespace Orvek::Renderer
