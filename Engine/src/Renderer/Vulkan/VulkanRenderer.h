#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "Renderer/IRenderBackend.h"
#include "Renderer/Vulkan/PresentConnection.h"
#include "Renderer/Vulkan/VulkanComputeCommands.h"
#include "Renderer/Vulkan/VulkanFrameCapture.h"
#include "Renderer/Vulkan/VulkanGpuTimestamps.h"

namespace Orvek {
class Window;
}

namespace Orvek::Renderer {

class VulkanContext;
class VulkanSwapchain;
class VulkanBufferManager;
class VulkanTextureManager;
class VulkanShaderManager;
class VulkanPipelineManager;
class VulkanBindGroupManager;
class VulkanRenderEncoder;
class VulkanBuffer;

/// The Vulkan render back-end: window surface, swapchain, main render pass, two frames in flight and the
/// handle-based resource managers. One per player, created on its window.
class VulkanRenderer final : public IRenderBackend {
public:
    /// Timestamp queries per frame: four (begin, end) pairs.
    static constexpr uint32_t kTimestampQueries = VulkanGpuTimestamps::kQueries;
    static constexpr uint32_t kTimerPairs = VulkanGpuTimestamps::kPairs;

    /// Called after the main render pass was replaced (MSAA change), with the new pass and sample count;
    /// owners of pipelines rebuild theirs for it.
    using RenderPassChangedCallback = std::function<void(VkRenderPass renderPass, int32_t samples)>;

    VulkanRenderer();
    ~VulkanRenderer() override;
    VulkanRenderer(const VulkanRenderer&) = delete;
    VulkanRenderer& operator=(const VulkanRenderer&) = delete;

    /// The real start-up on the player's window (not owned). On failure the renderer stays for Shutdown.
    bool Initialize(Window* window);

    // IRenderBackend
    /// Always fails: the renderer needs a window.
    bool Initialize(uint32_t width, uint32_t height) override;
    void Shutdown() override;
    void BeginFrame() override { BeginFrameVulkan(); }
    void EndFrame() override;
    void Present() override {}
    void Resize(uint32_t width, uint32_t height) override { OnWindowResize(width, height); }
    const char* GetBackendName() const override { return "Vulkan"; }
    RenderBackendCapabilities GetCapabilities() const override { return {}; }
    RenderBackendLimits GetLimits() const override { return {}; }
    uint32_t GetCurrentFrame() const override { return currentFrame; }
    uint32_t GetFramesInFlight() const override { return kFramesInFlight; }
    uint32_t GetSwapchainWidth() const override;
    uint32_t GetSwapchainHeight() const override;
    /// Waits for both frames in flight (not a full device idle); the context's wait-idle runs this.
    void WaitIdle() override;
    IGPUBufferManager* GetBufferManager() override;
    IGPUTextureManager* GetTextureManager() override;
    IGPUPipelineManager* GetPipelineManager() override;
    IGPUShaderManager* GetShaderManager() override;
    IGPUBindGroupManager* GetBindGroupManager() override;
    IRenderEncoder* BeginRenderPass(const RenderPassDesc& description) override;
    void EndRenderPass(IRenderEncoder* encoder) override;

    /// Waits for the frame's fence and acquires an image; true when the frame may be recorded.
    bool BeginFrameVulkan();
    /// Opens the main pass in the current command buffer.
    void BeginMainRenderPass();
    /// The current frame's primary command buffer, or null.
    VkCommandBuffer GetCurrentCommandBuffer() const;
    /// Applied at the end of the current or next EndFrame; the last request wins.
    void RequestVSyncChange(bool enabled);
    /// A zero size (minimised window) only marks the rebuild as pending.
    void OnWindowResize(uint32_t width, uint32_t height);
    /// Sets the MSAA sample count and rebuilds swapchain and render pass; false when unsupported or failed.
    bool SetMSAASamples(int32_t samples);
    /// Replaces the main render pass and rebuilds the framebuffers and the managed pipelines for it.
    bool RecreateRenderPass();
    /// Rebuild at the start of the next frame (framebuffer-size callback).
    void MarkResizePending() { resizePending = true; }
    bool IsDeviceLost() const { return deviceLost.load(std::memory_order_relaxed); }
    /// Registers a listener for render-pass replacement; it lives as long as the renderer.
    void AddRenderPassChangedCallback(RenderPassChangedCallback callback);

    /// Copies the swapchain image out at the next EndFrame (the frame being recorded, else the next one),
    /// after the main pass and before present. A capture not yet taken is replaced.
    void RequestFrameCapture();
    /// The captured frame as width x height R,G,B,A bytes, rows top to bottom (stored values, so sRGB-encoded
    /// on an sRGB swapchain); waits for that frame on the GPU and releases the capture. Empty (logged) when
    /// no capture was recorded, the swapchain cannot be read back, or on failure; the size is then 0 x 0.
    std::vector<uint8_t> TakeCapturedFrame(uint32_t& width, uint32_t& height);

    // Compute command buffer on a dedicated compute queue; without one these do nothing.
    bool BeginComputeCommandBuffer();
    VkCommandBuffer GetCurrentComputeCommandBuffer() const;
    void EndComputeCommandBuffer();
    void SubmitCompute();
    /// The next graphics submission also waits on semaphore at stages; null is ignored.
    void AddWaitSemaphore(VkSemaphore semaphore, VkPipelineStageFlags stages);

    /// Writes the begin (top of pipe) or end (bottom of pipe) timestamp of a timer pair into the current
    /// frame's command buffer. Pairs: 0 shadows, 1 main scene, 2 ray-traced effects.
    void WriteGpuTimestamp(uint32_t pair, bool end);
    /// Milliseconds of the timer pair from the latest frame whose timestamps were available; 0 until then.
    float GetGpuTimeMs(uint32_t pair) const { return gpuTimestamps.GetMs(pair); }
    float GetFenceWaitMs() const { return fenceWaitMs; }
    float GetAcquireMs() const { return acquireMs; }
    uint32_t GetImageIndex() const { return imageIndex; }
    bool IsFrameInProgress() const { return frameInProgress; }
    /// Counts the frames begun so far; tells recorders that a new frame started.
    uint64_t GetFrameSerial() const { return frameSerial; }
    bool IsMainPassActive() const { return mainPassActive; }

    /// Durations of four timer pairs from 8 (value, availability) query results; a pair keeps its previous
    /// value unless both of its queries are available and end lies after begin.
    static void ComputeGpuTimes(const uint64_t (&results)[kTimestampQueries * 2], float timestampPeriod,
                                float (&ioTimesMs)[kTimerPairs]);

    Window* window = nullptr;
    std::unique_ptr<VulkanContext> context;
    std::unique_ptr<VulkanSwapchain> swapchain;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    PresentConnection presentConnection; ///< the X connection surface presents on, when it has its own
    VkRenderPass renderPass = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    std::vector<VkCommandBuffer> commandBuffers;
    std::vector<VkSemaphore> imageAvailableSemaphores;
    std::vector<VkSemaphore> renderFinishedSemaphores;
    std::vector<VkFence> inFlightFences;
    std::vector<VkFence> imagesInFlight; ///< fence of the frame that last rendered image i; not owned
    uint32_t currentFrame = 0;
    uint32_t imageIndex = 0;
    float fenceWaitMs = 0.0f;
    float acquireMs = 0.0f;
    bool frameInProgress = false;
    uint64_t frameSerial = 0;
    bool mainPassActive = false;
    bool resizePending = false;
    std::atomic<bool> deviceLost{false};
    bool vsyncChangePending = false;
    bool vsyncRequested = false;
    VulkanComputeCommands computeCommands; ///< empty without a dedicated compute queue
    std::vector<std::pair<VkSemaphore, VkPipelineStageFlags>> extraWaitSemaphores;
    int32_t msaaSamples = 1;
    VulkanGpuTimestamps gpuTimestamps;
    std::unique_ptr<VulkanBufferManager> bufferManager;
    std::unique_ptr<VulkanTextureManager> textureManager;
    std::unique_ptr<VulkanShaderManager> shaderManager;
    std::unique_ptr<VulkanPipelineManager> pipelineManager;
    std::unique_ptr<VulkanBindGroupManager> bindGroupManager;
    std::unique_ptr<VulkanRenderEncoder> currentEncoder;

private:
    bool CreateRenderPass();
    bool CreateCommandPool();
    bool CreateCommandBuffers();
    bool CreateSyncObjects();
    void DestroySyncObjects();
    bool AcquireNextImage();
    /// False when the graphics submission failed (nothing will run, nothing is presented).
    bool SubmitCommandBuffer();
    /// Gives back a frame whose recording or submission failed: the acquired image's semaphore is waited
    /// on by an empty submission that signals the frame's fence, so no later wait hangs on it.
    void AbandonFrame();
    /// Replaces an unsignalled fence (its submission failed) with a signalled one.
    void ReplaceFence(uint32_t frame);
    /// Presents the acquired image untouched (moved to the present layout) when it has no framebuffer,
    /// and asks for a rebuild.
    void PresentBlankFrame();
    void ResetImagesInFlight();
    void NotifyRenderPassChanged();

    std::vector<RenderPassChangedCallback> renderPassChangedCallbacks;
    bool mainPassRecorded = false; ///< the main pass was begun in the current frame
    VulkanFrameCapture frameCapture;
};

} // namespace Orvek::Renderer
