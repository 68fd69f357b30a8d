/*
 * Builds and tears down the Vulkan objects behind the renderer and hands out encoders for the main
 * pass. Initialize works in dependency order: context, surface, present queue, swapchain, render
 * pass, framebuffers, command buffers, sync objects and finally the resource managers. Shutdown
 * waits for the device and releases them from the dependants down to the instance, and it copes
 * with a start-up that stopped half way. The per-frame vectors filled here are indexed by
 * currentFrame, while imagesInFlight is indexed by swapchain image.
 */
#include "Renderer/Vulkan/VulkanRenderer.h"

#include <vulkan/vulkan.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "Logging/Logger.h"
#include "Platform/MessageBox.h"
#include "Platform/Window.h"
#include "Renderer/Vulkan/VulkanBindGroupManager.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanRenderEncoder.h"
#include "Renderer/Vulkan/VulkanShaderManager.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Renderer/Vulkan/VulkanTextureManager.h"

namespace Orvek::Renderer {

VulkanRenderer::VulkanRenderer() = default;

VulkanRenderer::~VulkanRenderer() { Shutdown(); }

bool VulkanRenderer::Initialize(uint32_t, uint32_t)
{
    ORVEK_LOG_ERROR(RENDER, "VulkanRenderer::Initialize(u32,u32) is not supported — use Initialize(Window*)");
    return false;
}

bool VulkanRenderer::Initialize(Window* inWindow)
{
    window = inWindow;
    ORVEK_LOG_INFO(RENDER, "Initializing Vulkan renderer...");

    if (context) {
        context->Shutdown();
    }
    context = std::make_unique<VulkanContext>();
    // A failed context is dropped at once, so a later Shutdown finds no context and returns
    // immediately. The failures further down keep the context, because Shutdown needs its device
    // and instance to release what was already built.
    if (!context->Initialize()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to initialize Vulkan context");
        context->Shutdown();
        context.reset();
        return false;
    }

    GLFWwindow* nativeWindow = window != nullptr ? window->GetNativeWindow() : nullptr;
    // Stays in force when there is no native window, so a null window takes the same error path as
    // a failed surface call. Past that check, window is known to be non-null.
    VkResult surfaceResult = VK_ERROR_INITIALIZATION_FAILED;
    if (nativeWindow != nullptr) {
        surfaceResult = presentConnection.CreateSurface(context->instance, nativeWindow, surface);
        // Only a missing extension leads to the GLFW fallback; any other error from the renderer's
        // own connection is reported as it is.
        if (surfaceResult == VK_ERROR_EXTENSION_NOT_PRESENT) {
            surfaceResult = glfwCreateWindowSurface(context->instance, nativeWindow, nullptr, &surface);
        }
    }
    if (surfaceResult != VK_SUCCESS) {
        // A failed call may leave the handle unspecified, and Shutdown destroys any surface that
        // is not null.
        surface = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create window surface: %d", static_cast<int>(surfaceResult));
        ORVEK_LOG_ERROR(RENDER, "Failed to create Vulkan surface");
        Platform::ShowErrorMessageBox(kStartupErrorTitle,
                                      "Failed to create a Vulkan rendering surface.\n\nThis may indicate a GPU driver "
                                      "issue.\n\nCheck 'orvek.log' for details.");
        return false;
    }

    const int32_t presentFamily = context->FindPresentQueueFamily(surface);
    // The sign is tested before the casts below, since -1 as uint32_t would become 4294967295 and
    // look like a family index.
    if (presentFamily < 0) {
        ORVEK_LOG_ERROR(RENDER, "No present queue family found");
        Platform::ShowErrorMessageBox(kStartupErrorTitle,
                                      "Your GPU does not support presenting to a window.\n\nPlease update your GPU "
                                      "drivers and try again.\n\nCheck 'orvek.log' for details.");
        return false;
    }
    if (static_cast<uint32_t>(presentFamily) != context->graphicsQueueFamily) {
        context->SetPresentQueueFamily(static_cast<uint32_t>(presentFamily));
    }

    swapchain = std::make_unique<VulkanSwapchain>(context.get());
    swapchain->SetMSAASamples(msaaSamples);
    // The swapchain is initialized before the render pass exists. Framebuffers need both, so they
    // are built only after the pass has been handed over below.
    if (!swapchain->Initialize(surface, window->GetWidth(), window->GetHeight())) {
        ORVEK_LOG_ERROR(RENDER, "Failed to initialize swapchain");
        return false;
    }
    if (!CreateRenderPass()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create render pass");
        return false;
    }
    swapchain->renderPass = renderPass;
    swapchain->RecreateFramebuffers();
    if (!CreateCommandPool() || !CreateCommandBuffers()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create command buffers");
        return false;
    }
    if (!CreateSyncObjects()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create sync objects");
        return false;
    }
    computeCommands.Create(context.get(), kFramesInFlight);

    // The callback captures this, so Shutdown clears it before anything is destroyed.
    context->SetDeviceWaitIdleCallback([this]() { WaitIdle(); });

    bufferManager = std::make_unique<VulkanBufferManager>(context.get());
    textureManager = std::make_unique<VulkanTextureManager>(context.get());
    shaderManager = std::make_unique<VulkanShaderManager>(context.get());
    // The pipeline manager receives the shader manager, and the bind group manager receives the
    // buffer and texture managers, all as raw pointers. Those must be created first and destroyed
    // last.
    pipelineManager = std::make_unique<VulkanPipelineManager>(context.get(), shaderManager.get());
    pipelineManager->SetRenderPass(renderPass);
    // The cast works because each VkSampleCountFlagBits value equals its sample count: 4 samples
    // is VK_SAMPLE_COUNT_4_BIT, which is 4.
    pipelineManager->SetSampleCount(static_cast<VkSampleCountFlagBits>(msaaSamples));
    bindGroupManager =
        std::make_unique<VulkanBindGroupManager>(context.get(), bufferManager.get(), textureManager.get());

    ORVEK_LOG_INFO(RENDER, "Vulkan renderer initialized successfully");
    return true;
}

bool VulkanRenderer::CreateCommandPool()
{
    // The reset flag lets each command buffer be reset on its own. Without it, neither
    // vkResetCommandBuffer nor beginning a used buffer again would be allowed, and the frame loop
    // reuses its buffers every time their slot comes round.
    const VkResult result = CreateFamilyCommandPool(context->device, context->graphicsQueueFamily,
                                                    VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT, commandPool);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create command pool: %d", static_cast<int>(result));
        return false;
    }
    return true;
}

bool VulkanRenderer::CreateCommandBuffers()
{
    const VkResult result =
        AllocatePrimaryCommandBuffers(context->device, commandPool, kFramesInFlight, commandBuffers);
    if (result != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate command buffers: %d", static_cast<int>(result));
        return false;
    }
    return true;
}

bool VulkanRenderer::CreateSyncObjects()
{
    // All handles start as null, so a failure part way through the loop leaves nulls behind it. If
    // the second frame's fence fails, for example, DestroySyncObjects still frees the first
    // frame's objects and skips that fence.
    imageAvailableSemaphores.assign(kFramesInFlight, VK_NULL_HANDLE);
    renderFinishedSemaphores.assign(kFramesInFlight, VK_NULL_HANDLE);
    inFlightFences.assign(kFramesInFlight, VK_NULL_HANDLE);
    // Sized by swapchain images, not by frames in flight, so the swapchain must already exist.
    // Null means that no frame has rendered to the image yet.
    imagesInFlight.assign(swapchain->images.size(), VK_NULL_HANDLE);

    VkSemaphoreCreateInfo semaphoreInfo{};

    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // Created signalled because each frame starts by waiting for its slot's fence; an unsignalled
    // one would block the very first frame forever.
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        if (vkCreateSemaphore(context->device, &semaphoreInfo, nullptr, &imageAvailableSemaphores[i]) != VK_SUCCESS ||
            vkCreateSemaphore(context->device, &semaphoreInfo, nullptr, &renderFinishedSemaphores[i]) != VK_SUCCESS ||
            vkCreateFence(context->device, &fenceInfo, nullptr, &inFlightFences[i]) != VK_SUCCESS) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create sync objects for frame %zu", i);
            return false;
        }
    }

    gpuTimestamps.Create(context->device, context->timestampPeriod);
    return true;
}

// The size checks matter when start-up failed before CreateSyncObjects and the vectors are still
// empty. The caller must make sure the GPU has finished with these objects. imagesInFlight is only
// cleared, as its fences belong to inFlightFences.
void VulkanRenderer::DestroySyncObjects()
{
    VkDevice device = context->device;
    gpuTimestamps.Destroy(device);
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        if (i < imageAvailableSemaphores.size() && imageAvailableSemaphores[i] != VK_NULL_HANDLE) {
            vkDestroySemaphore(device, imageAvailableSemaphores[i], nullptr);
        }
        if (i < renderFinishedSemaphores.size() && renderFinishedSemaphores[i] != VK_NULL_HANDLE) {
            vkDestroySemaphore(device, renderFinishedSemaphores[i], nullptr);
        }
        if (i < inFlightFences.size() && inFlightFences[i] != VK_NULL_HANDLE) {
            vkDestroyFence(device, inFlightFences[i], nullptr);
        }
    }
    imageAvailableSemaphores.clear();
    renderFinishedSemaphores.clear();
    inFlightFences.clear();
    imagesInFlight.clear();
}

// Runs from the destructor too; a second call does nothing because the context is gone by then.
void VulkanRenderer::Shutdown()
{
    if (!context) {
        return;
    }
    context->SetDeviceWaitIdleCallback({});
    if (context->device != VK_NULL_HANDLE) {
        // A full device idle also covers compute and present work, which the frame fences do not
        // track.
        vkDeviceWaitIdle(context->device);
    }
    // Everything that may hold device objects goes while the device still exists, with users ahead
    // of what they point to.
    currentEncoder.reset();
    frameCapture.Reset();
    bindGroupManager.reset();
    pipelineManager.reset();
    shaderManager.reset();
    textureManager.reset();
    bufferManager.reset();
    if (context->device != VK_NULL_HANDLE) {
        computeCommands.Destroy(context->device);
        DestroySyncObjects();
        if (commandPool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(context->device, commandPool, nullptr);
            commandPool = VK_NULL_HANDLE;
        }
        // Destroying the pool has already freed the buffers, so only the stale handles are
        // dropped.
        commandBuffers.clear();
        if (renderPass != VK_NULL_HANDLE) {
            vkDestroyRenderPass(context->device, renderPass, nullptr);
            renderPass = VK_NULL_HANDLE;
        }
    }
    // Vulkan requires the swapchain to be destroyed before its surface, and the surface before the
    // instance. The present connection closes after the surface that uses it.
    swapchain.reset();
    if (surface != VK_NULL_HANDLE && context->instance != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(context->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
    }
    presentConnection.Close();
    context->Shutdown();
    context.reset();
    frameInProgress = false;
    mainPassActive = false;
}

uint32_t VulkanRenderer::GetSwapchainWidth() const { return swapchain ? swapchain->extent.width : 0; }

uint32_t VulkanRenderer::GetSwapchainHeight() const { return swapchain ? swapchain->extent.height : 0; }

// Waits without a timeout until all frame fences are signalled. The empty check is needed because
// vkWaitForFences requires at least one fence.
void VulkanRenderer::WaitIdle()
{
    if (!context || context->device == VK_NULL_HANDLE || inFlightFences.empty()) {
        return;
    }
    vkWaitForFences(context->device, static_cast<uint32_t>(inFlightFences.size()), inFlightFences.data(), VK_TRUE,
                    UINT64_MAX);
}

IGPUBufferManager* VulkanRenderer::GetBufferManager() { return bufferManager.get(); }

IGPUTextureManager* VulkanRenderer::GetTextureManager() { return textureManager.get(); }

IGPUPipelineManager* VulkanRenderer::GetPipelineManager() { return pipelineManager.get(); }

IGPUShaderManager* VulkanRenderer::GetShaderManager() { return shaderManager.get(); }

IGPUBindGroupManager* VulkanRenderer::GetBindGroupManager() { return bindGroupManager.get(); }

// Serves the swapchain's main pass only: a non-zero colour or depth target yields null, so callers
// must check the result. The pass is opened on first use, and later calls in the same frame
// continue in it with a new encoder.
IRenderEncoder* VulkanRenderer::BeginRenderPass(const RenderPassDesc& description)
{
    if (description.colorTarget != 0 || description.depthTarget != 0) {
        return nullptr;
    }
    if (!mainPassActive) {
        BeginMainRenderPass();
    }
    // Destroys the previous encoder, so a pointer returned by an earlier call is invalid from here
    // on.
    currentEncoder.reset();
    if (currentFrame >= commandBuffers.size()) {
        return nullptr;
    }
    currentEncoder =
        std::make_unique<VulkanRenderEncoder>(context.get(), commandBuffers[currentFrame], pipelineManager.get(),
                                              bufferManager.get(), bindGroupManager.get());
    return currentEncoder.get();
}

// Ends the encoder, not the Vulkan render pass, which stays open until EndFrame so that several
// begin and end pairs can share it. A pointer other than the current encoder is ignored.
void VulkanRenderer::EndRenderPass(IRenderEncoder* encoder)
{
    if (encoder != nullptr && encoder == currentEncoder.get()) {
        currentEncoder.reset();
    }
}

} // namespace Orvek::Renderer
