#include "Renderer/Vulkan/VulkanRenderer.h"

#include <vulkan/vulkan.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>

#include "Logging/Logger.h"
#include "Platform/MessageBox.h"
#include "Platform/Window.h"
#include "Renderer/AsyncComputeScheduler.h"
#include "Renderer/Vulkan/FrameResult.h"
#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanBindGroupManager.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanBufferManager.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanPipelineManager.h"
#include "Renderer/Vulkan/VulkanRenderEncoder.h"
#include "Renderer/Vulkan/VulkanShaderManager.h"
#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Renderer/Vulkan/VulkanTextureManager.h"

namespace Orvek::Renderer {
namespace {

constexpr const char* kStartupErrorTitle = "QELT - Startup Error";
constexpr VkFormat kVelocityFormat = VK_FORMAT_R16G16_SFLOAT;

float Smooth(float previous, std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const float ms =
        static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000.0f;
    return 0.1f * ms + 0.9f * previous;
}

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
    if (!context->Initialize()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to initialize Vulkan context");
        context->Shutdown();
        context.reset();
        return false;
    }

    GLFWwindow* nativeWindow = window != nullptr ? window->GetNativeWindow() : nullptr;
    const VkResult surfaceResult = nativeWindow != nullptr
                                       ? glfwCreateWindowSurface(context->instance, nativeWindow, nullptr, &surface)
                                       : VK_ERROR_INITIALIZATION_FAILED;
    if (surfaceResult != VK_SUCCESS) {
        surface = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create window surface: %d", static_cast<int>(surfaceResult));
        ORVEK_LOG_ERROR(RENDER, "Failed to create Vulkan surface");
        Platform::ShowErrorMessageBox(kStartupErrorTitle,
                                      "Failed to create a Vulkan rendering surface.\n\nThis may indicate a GPU driver "
                                      "issue.\n\nCheck 'orvek.log' for details.");
        return false;
    }

    const int32_t presentFamily = context->FindPresentQueueFamily(surface);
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
    CreateComputeResources();

    context->SetDeviceWaitIdleCallback([this]() { WaitIdle(); });

    bufferManager = std::make_unique<VulkanBufferManager>(context.get());
    textureManager = std::make_unique<VulkanTextureManager>(context.get());
    shaderManager = std::make_unique<VulkanShaderManager>(context.get());
    pipelineManager = std::make_unique<VulkanPipelineManager>(context.get(), shaderManager.get());
    pipelineManager->SetRenderPass(renderPass);
    pipelineManager->SetSampleCount(static_cast<VkSampleCountFlagBits>(msaaSamples));
    bindGroupManager =
        std::make_unique<VulkanBindGroupManager>(context.get(), bufferManager.get(), textureManager.get());

    ORVEK_LOG_INFO(RENDER, "Vulkan renderer initialized successfully");
    return true;
}

bool VulkanRenderer::CreateRenderPass()
{
    const VkFormat colorFormat = swapchain->imageFormat;
    const VkFormat depthFormat = swapchain->depthFormat;
    std::vector<VkAttachmentDescription> attachments;
    VkAttachmentReference colorRefs[2] = {{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
                                          {1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    VkAttachmentReference resolveRefs[2] = {{3, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
                                            {4, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    VkAttachmentReference depthRef{2, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    const bool msaa = msaaSamples >= 2;
    if (!msaa) {
        attachments = {DescribeAttachment(colorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR),
                       DescribeAttachment(kVelocityFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
                       DescribeAttachment(depthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                                          VK_ATTACHMENT_STORE_OP_DONT_CARE,
                                          VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};
    } else {
        const auto samples = static_cast<VkSampleCountFlagBits>(msaaSamples);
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

bool VulkanRenderer::CreateCommandPool()
{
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
    imageAvailableSemaphores.assign(kFramesInFlight, VK_NULL_HANDLE);
    renderFinishedSemaphores.assign(kFramesInFlight, VK_NULL_HANDLE);
    inFlightFences.assign(kFramesInFlight, VK_NULL_HANDLE);
    imagesInFlight.assign(swapchain->images.size(), VK_NULL_HANDLE);

    VkSemaphoreCreateInfo semaphoreInfo{};

    semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    for (size_t i = 0; i < kFramesInFlight; ++i) {
        if (vkCreateSemaphore(context->device, &semaphoreInfo, nullptr, &imageAvailableSemaphores[i]) != VK_SUCCESS ||
            vkCreateSemaphore(context->device, &semaphoreInfo, nullptr, &renderFinishedSemaphores[i]) != VK_SUCCESS ||
            vkCreateFence(context->device, &fenceInfo, nullptr, &inFlightFences[i]) != VK_SUCCESS) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create sync objects for frame %zu", i);
            return false;
        }
    }

    if (context->timestampPeriod > 0.0f) {
        for (uint32_t i = 0; i < kFramesInFlight; ++i) {
            VkQueryPoolCreateInfo queryInfo{};
            queryInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
            queryInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
            queryInfo.queryCount = kTimestampQueries;
            if (vkCreateQueryPool(context->device, &queryInfo, nullptr, &timestampQueryPools[i]) != VK_SUCCESS) {
                timestampQueryPools[i] = VK_NULL_HANDLE;
                ORVEK_LOG_WARN(RENDER, "Failed to create timestamp query pool %u — GPU timing disabled", i);
            }
        }
    }
    return true;
}

bool VulkanRenderer::CreateComputeResources()
{
    if (!AsyncComputeScheduler::HasDedicatedComputeQueue(context->graphicsQueueFamily, context->computeQueueFamily)) {
        ORVEK_LOG_INFO(RENDER, "No dedicated compute queue — compute work uses graphics queue");
        return false;
    }
    if (CreateFamilyCommandPool(context->device, context->computeQueueFamily,
                                VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT, computeCommandPool) != VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "Failed to create compute command pool");
        return false;
    }
    if (AllocatePrimaryCommandBuffers(context->device, computeCommandPool, kFramesInFlight, computeCommandBuffers) !=
        VK_SUCCESS) {
        ORVEK_LOG_WARN(RENDER, "Failed to allocate compute command buffers");
        DestroyComputeResources();
        return false;
    }
    if (const uint32_t made = CreateBinarySemaphores(context->device, kFramesInFlight, computeFinishedSemaphores);
        made < kFramesInFlight) {
        ORVEK_LOG_WARN(RENDER, "Failed to create compute semaphore %u", made);
        DestroyComputeResources();
        return false;
    }
    if (const uint32_t made = CreateBinarySemaphores(context->device, kFramesInFlight, graphicsToComputeSemaphores);
        made < kFramesInFlight) {
        ORVEK_LOG_WARN(RENDER, "Failed to create graphics→compute semaphore %u", made);
        DestroyComputeResources();
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Async compute resources initialized (queue family %u)", context->computeQueueFamily);
    return true;
}

void VulkanRenderer::DestroyComputeResources()
{
    if (!context || context->device == VK_NULL_HANDLE) {
        return;
    }
    DestroySemaphores(context->device, computeFinishedSemaphores);
    DestroySemaphores(context->device, graphicsToComputeSemaphores);
    computeCommandBuffers.clear();
    if (computeCommandPool != VK_NULL_HANDLE) {
        vkDestroyCommandPool(context->device, computeCommandPool, nullptr);
        computeCommandPool = VK_NULL_HANDLE;
    }
}

void VulkanRenderer::DestroySyncObjects()
{
    VkDevice device = context->device;
    for (uint32_t i = 0; i < kFramesInFlight; ++i) {
        if (timestampQueryPools[i] != VK_NULL_HANDLE) {
            vkDestroyQueryPool(device, timestampQueryPools[i], nullptr);
            timestampQueryPools[i] = VK_NULL_HANDLE;
        }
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

void VulkanRenderer::Shutdown()
{
    if (!context) {
        return;
    }
    context->SetDeviceWaitIdleCallback({});
    if (context->device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(context->device);
    }
    currentEncoder.reset();
    captureBuffer.reset();
    captureRequested = false;
    bindGroupManager.reset();
    pipelineManager.reset();
    shaderManager.reset();
    textureManager.reset();
    bufferManager.reset();
    if (context->device != VK_NULL_HANDLE) {
        DestroyComputeResources();
        DestroySyncObjects();
        if (commandPool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(context->device, commandPool, nullptr);
            commandPool = VK_NULL_HANDLE;
        }
        commandBuffers.clear();
        if (renderPass != VK_NULL_HANDLE) {
            vkDestroyRenderPass(context->device, renderPass, nullptr);
            renderPass = VK_NULL_HANDLE;
        }
    }
    swapchain.reset();
    if (surface != VK_NULL_HANDLE && context->instance != VK_NULL_HANDLE) {
        vkDestroySurfaceKHR(context->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
    }
    context->Shutdown();
    context.reset();
    frameInProgress = false;
    mainPassActive = false;
}

uint32_t VulkanRenderer::GetSwapchainWidth() const { return swapchain ? swapchain->extent.width : 0; }

uint32_t VulkanRenderer::GetSwapchainHeight() const { return swapchain ? swapchain->extent.height : 0; }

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

IRenderEncoder* VulkanRenderer::BeginRenderPass(const RenderPassDesc& description)
{
    if (description.colorTarget != 0 || description.depthTarget != 0) {
        return nullptr;
    }
    if (!mainPassActive) {
        BeginMainRenderPass();
    }
    currentEncoder.reset();
    if (currentFrame >= commandBuffers.size()) {
        return nullptr;
    }
    currentEncoder =
        std::make_unique<VulkanRenderEncoder>(context.get(), commandBuffers[currentFrame], pipelineManager.get(),
                                              bufferManager.get(), bindGroupManager.get());
    return currentEncoder.get();
}

void VulkanRenderer::EndRenderPass(IRenderEncoder* encoder)
{
    if (encoder != nullptr && encoder == currentEncoder.get()) {
        currentEncoder.reset();
    }
}

void VulkanRenderer::OnWindowResize(uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0) {
        resizePending = true;
        return;
    }
    if (!swapchain) {
        return;
    }
    WaitIdle();
    frameInProgress = false;
    mainPassActive = false;
    swapchain->Recreate(width, height, true);
    ResetImagesInFlight();
    resizePending = false;
    ORVEK_LOG_INFO(RENDER, "Window resized to %ux%u", width, height);
}

void VulkanRenderer::ResetImagesInFlight()
{
    imagesInFlight.assign(swapchain ? swapchain->images.size() : 0, VK_NULL_HANDLE);
}

bool VulkanRenderer::SetMSAASamples(int32_t samples)
{
    if (samples == msaaSamples) {
        return true;
    }
    if (!context || !swapchain) {
        return false;
    }
    const int32_t maxSamples = context->GetMaxUsableSampleCount();
    if (samples > 1 && maxSamples < samples) {
        ORVEK_LOG_WARN(RENDER, "MSAA %dx requested but hardware only supports up to %dx", samples, maxSamples);
        return false;
    }
    WaitIdle();
    frameInProgress = false;
    mainPassActive = false;
    msaaSamples = samples;
    swapchain->SetMSAASamples(samples);
    // The framebuffers must not be rebuilt for the pass that is about to be replaced.
    swapchain->renderPass = VK_NULL_HANDLE;
    if (!swapchain->Recreate(swapchain->extent.width, swapchain->extent.height, true)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate swapchain for MSAA change");
        msaaSamples = 1;
        swapchain->SetMSAASamples(1);
        swapchain->Recreate(swapchain->extent.width, swapchain->extent.height, true);
        RecreateRenderPass();
        ResetImagesInFlight();
        return false;
    }
    RecreateRenderPass();
    ResetImagesInFlight();
    currentFrame = 0;
    frameInProgress = false;
    mainPassActive = false;
    ORVEK_LOG_INFO(RENDER, "MSAA %s (%dx samples)", samples < 2 ? "disabled" : "enabled", samples);
    return true;
}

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
    swapchain->renderPass = renderPass;
    swapchain->RecreateFramebuffers();
    if (pipelineManager) {
        pipelineManager->RebuildForRenderPass(renderPass, static_cast<VkSampleCountFlagBits>(msaaSamples));
    }
    NotifyRenderPassChanged();
    return true;
}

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
    if (timestampQueryPools[currentFrame] != VK_NULL_HANDLE) {
        vkCmdResetQueryPool(commandBuffer, timestampQueryPools[currentFrame], 0, kTimestampQueries);
    }
    frameInProgress = true;
    ++frameSerial;
    mainPassActive = false;
    mainPassRecorded = false;
    return true;
}

bool VulkanRenderer::AcquireNextImage()
{
    VkDevice device = context->device;
    const auto fenceStart = std::chrono::steady_clock::now();
    vkWaitForFences(device, 1, &inFlightFences[currentFrame], VK_TRUE, UINT64_MAX);
    fenceWaitMs = Smooth(fenceWaitMs, fenceStart);
    // The frame's previous submission has finished, so its timestamps can be read now.
    ReadGpuTimings(currentFrame);

    if (resizePending) {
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
    RecordColorImageBarrier(commandBuffer, swapchain->images[imageIndex], 0, 1, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    if (vkEndCommandBuffer(commandBuffer) != VK_SUCCESS) {
        vkResetCommandBuffer(commandBuffer, 0);
        AbandonFrame();
        resizePending = true;
        return;
    }
    resizePending = true;
    SubmitCommandBuffer();
}

void VulkanRenderer::AbandonFrame()
{
    VkDevice device = context->device;
    frameInProgress = false;
    mainPassActive = false;
    computeSubmitted = false;
    extraWaitSemaphores.clear();
    timestampsSubmitted[currentFrame] = false;
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &imageAvailableSemaphores[currentFrame];
    submit.pWaitDstStageMask = &waitStage;
    vkResetFences(device, 1, &inFlightFences[currentFrame]);
    if (vkQueueSubmit(context->graphicsQueue, 1, &submit, inFlightFences[currentFrame]) != VK_SUCCESS) {
        ReplaceFence(currentFrame);
    }
    // The acquired image is never presented; a rebuild releases it.
    resizePending = true;
}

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
    for (VkFence& imageFence : imagesInFlight) {
        if (imageFence == old) {
            imageFence = VK_NULL_HANDLE;
        }
    }
    vkDestroyFence(device, old, nullptr);
    inFlightFences[frame] = replacement;
}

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
    VkClearValue clearValues[5]{};
    clearValues[0].color = {{0.06f, 0.06f, 0.06f, 1.0f}};
    clearValues[1].color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    clearValues[2].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass;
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
    if (!mainPassRecorded) {
        // Only the main pass moves the image to the present layout; a frame that drew nothing still clears.
        BeginMainRenderPass();
    }
    if (mainPassActive) {
        vkCmdEndRenderPass(commandBuffer);
        mainPassActive = false;
    }
    currentEncoder.reset();
    const bool capturing = captureRequested && RecordFrameCapture(commandBuffer);
    captureRequested = false;
    if (vkEndCommandBuffer(commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to record command buffer");
        // Start the next frame from a clean buffer instead of refusing every later frame.
        vkResetCommandBuffer(commandBuffer, 0);
        AbandonFrame();
        if (capturing) {
            ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: the captured frame could not be recorded");
            captureBuffer.reset();
        }
        return;
    }
    if (!SubmitCommandBuffer() && capturing) {
        // The copy never reaches the GPU, so the buffer can go at once.
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: the captured frame was not submitted");
        captureBuffer.reset();
    }
    frameInProgress = false;

    if (vsyncChangePending) {
        vsyncChangePending = false;
        if (swapchain) {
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
    std::vector<VkPipelineStageFlags> waitStages;
    waitSemaphores.reserve(2 + extraWaitSemaphores.size());
    waitStages.reserve(2 + extraWaitSemaphores.size());
    waitSemaphores.push_back(imageAvailableSemaphores[currentFrame]);
    waitStages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    if (computeSubmitted) {
        waitSemaphores.push_back(computeFinishedSemaphores[currentFrame]);
        waitStages.push_back(VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT);
        computeSubmitted = false;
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

    vkResetFences(context->device, 1, &inFlightFences[currentFrame]);
    const VkResult submitResult = vkQueueSubmit(context->graphicsQueue, 1, &submit, inFlightFences[currentFrame]);
    const FrameResultAction submitAction = ClassifyFrameResult(FrameStage::Submit, submitResult, resizePending);
    LogFrameAction(submitAction, submitResult);
    if (submitAction.markDeviceLost) {
        deviceLost.exchange(true);
    }
    if (!submitAction.proceed) {
        // Nothing will signal the fence; a signalled replacement keeps every later wait from hanging.
        timestampsSubmitted[currentFrame] = false;
        ReplaceFence(currentFrame);
        return false;
    }
    timestampsSubmitted[currentFrame] = timestampQueryPools[currentFrame] != VK_NULL_HANDLE;

    VkPresentInfoKHR present{};

    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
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
    currentFrame = 1 - currentFrame;
    if (presentAction.rebuildSwapchain && !IsDeviceLost()) {
        resizePending = false;
        OnWindowResize(window->GetWidth(), window->GetHeight());
    }
    return true;
}

void VulkanRenderer::RequestFrameCapture() { captureRequested = true; }

bool VulkanRenderer::RecordFrameCapture(VkCommandBuffer commandBuffer)
{
    if (!swapchain->SupportsReadBack()) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: swapchain images cannot be read back (no transfer-source usage)");
        return false;
    }
    const VkFormat format = swapchain->imageFormat;
    if (!IsRGBA8Convertible(format)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot capture swapchain format %d", static_cast<int>(format));
        return false;
    }
    if (captureBuffer) {
        // The capture being replaced may still be copied by the other frame in flight.
        vkWaitForFences(context->device, 1, &inFlightFences[captureFrame], VK_TRUE, UINT64_MAX);
        captureBuffer.reset();
    }
    const VkExtent2D extent = swapchain->extent;
    auto buffer = std::make_unique<VulkanBuffer>(context.get());
    if (!buffer->Create(uint64_t(extent.width) * extent.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true)) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: failed to create the frame capture buffer");
        return false;
    }

    // The main pass has ended: the image is in the present layout with its colour writes done.
    VkImage image = swapchain->images[imageIndex];
    RecordColorImageBarrier(commandBuffer, image, 0, 1, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                            VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                            VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
    RecordImageToBufferCopy(commandBuffer, image, extent, buffer->GetBuffer());
    // Present waits on the frame's semaphore, so only the layout change has to follow the copy.
    RecordColorImageBarrier(commandBuffer, image, 0, 1, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                            VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);

    captureBuffer = std::move(buffer);
    captureExtent = extent;
    captureFormat = format;
    captureFrame = currentFrame;
    return true;
}

std::vector<uint8_t> VulkanRenderer::TakeCapturedFrame(uint32_t& width, uint32_t& height)
{
    width = 0;
    height = 0;
    if (!captureBuffer) {
        if (captureRequested) {
            ORVEK_LOG_WARN(RENDER, "VulkanRenderer: frame capture requested but no frame has ended since");
        } else if (swapchain && !swapchain->SupportsReadBack()) {
            ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: swapchain images cannot be read back (no transfer-source usage)");
        } else {
            ORVEK_LOG_WARN(RENDER, "VulkanRenderer: no frame capture was recorded");
        }
        return {};
    }
    // Taken or failed, the capture is gone after this call.
    const std::unique_ptr<VulkanBuffer> buffer = std::move(captureBuffer);
    const VkResult waited = vkWaitForFences(context->device, 1, &inFlightFences[captureFrame], VK_TRUE, UINT64_MAX);
    if (waited != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: waiting for the captured frame failed: %d", static_cast<int>(waited));
        return {};
    }
    const auto* texels = static_cast<const uint8_t*>(buffer->Map());
    if (texels == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot map the frame capture buffer");
        return {};
    }
    std::vector<uint8_t> pixels =
        ConvertToRGBA8(texels, size_t(captureExtent.width) * captureExtent.height, captureFormat);
    buffer->Unmap();
    if (pixels.empty()) {
        ORVEK_LOG_ERROR(RENDER, "VulkanRenderer: cannot convert swapchain format %d", static_cast<int>(captureFormat));
        return {};
    }
    width = captureExtent.width;
    height = captureExtent.height;
    return pixels;
}

void VulkanRenderer::RequestVSyncChange(bool enabled)
{
    vsyncChangePending = true;
    vsyncRequested = enabled;
}

void VulkanRenderer::WriteGpuTimestamp(uint32_t pair, bool end)
{
    if (!frameInProgress || pair >= kTimerPairs || timestampQueryPools[currentFrame] == VK_NULL_HANDLE) {
        return;
    }
    vkCmdWriteTimestamp(commandBuffers[currentFrame],
                        end ? VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                        timestampQueryPools[currentFrame], pair * 2 + (end ? 1 : 0));
}

void VulkanRenderer::ComputeGpuTimes(const uint64_t (&results)[kTimestampQueries * 2], float timestampPeriod,
                                     float (&ioTimesMs)[kTimerPairs])
{
    for (uint32_t pair = 0; pair < kTimerPairs; ++pair) {
        const uint64_t begin = results[pair * 4 + 0];
        const uint64_t beginAvailable = results[pair * 4 + 1];
        const uint64_t end = results[pair * 4 + 2];
        const uint64_t endAvailable = results[pair * 4 + 3];
        if (beginAvailable == 0 || endAvailable == 0) {
            continue;
        }
        ioTimesMs[pair] =
            end > begin ? static_cast<float>(static_cast<double>(end - begin) * timestampPeriod / 1000000.0) : 0.0f;
    }
}

void VulkanRenderer::ReadGpuTimings(uint32_t frame)
{
    VkQueryPool pool = timestampQueryPools[frame];
    if (pool == VK_NULL_HANDLE || !timestampsSubmitted[frame]) {
        return;
    }
    // Each query comes with its availability, so pairs that were written are read even when others were not.
    uint64_t results[kTimestampQueries * 2] = {};
    const VkResult result =
        vkGetQueryPoolResults(context->device, pool, 0, kTimestampQueries, sizeof(results), results,
                              2 * sizeof(uint64_t), VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    if (result != VK_SUCCESS && result != VK_NOT_READY) {
        return;
    }
    for (uint32_t i = 0; i < kTimestampQueries; ++i) {
        if (results[i * 2 + 1] != 0) {
            timestamps[i] = results[i * 2];
        }
    }
    ComputeGpuTimes(results, context->timestampPeriod, gpuTimesMs);
}

bool VulkanRenderer::BeginComputeCommandBuffer()
{
    if (computeCommandPool == VK_NULL_HANDLE || currentFrame >= computeCommandBuffers.size()) {
        return false;
    }
    VkCommandBuffer commandBuffer = computeCommandBuffers[currentFrame];
    vkResetCommandBuffer(commandBuffer, 0);
    if (BeginOneTimeCommandBuffer(commandBuffer) != VK_SUCCESS) {
        return false;
    }
    computeRecording = true;
    return true;
}

VkCommandBuffer VulkanRenderer::GetCurrentComputeCommandBuffer() const
{
    if (computeCommandPool == VK_NULL_HANDLE || currentFrame >= computeCommandBuffers.size()) {
        return VK_NULL_HANDLE;
    }
    return computeCommandBuffers[currentFrame];
}

void VulkanRenderer::EndComputeCommandBuffer()
{
    if (computeCommandPool == VK_NULL_HANDLE || !computeRecording) {
        return;
    }
    vkEndCommandBuffer(computeCommandBuffers[currentFrame]);
    computeRecording = false;
}

void VulkanRenderer::SubmitCompute()
{
    if (computeCommandPool == VK_NULL_HANDLE || currentFrame >= computeCommandBuffers.size()) {
        return;
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &computeCommandBuffers[currentFrame];
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &computeFinishedSemaphores[currentFrame];
    const VkResult result = vkQueueSubmit(context->computeQueue, 1, &submit, VK_NULL_HANDLE);
    const FrameResultAction action = ClassifyFrameResult(FrameStage::ComputeSubmit, result, resizePending);
    LogFrameAction(action, result);
    if (action.markDeviceLost) {
        deviceLost.exchange(true);
    }
    if (action.proceed) {
        computeSubmitted = true;
    }
}

void VulkanRenderer::AddWaitSemaphore(VkSemaphore semaphore, VkPipelineStageFlags stages)
{
    if (semaphore != VK_NULL_HANDLE) {
        extraWaitSemaphores.emplace_back(semaphore, stages);
    }
}

} // namespace Orvek::Renderer
