#pragma once

#include <cstdint>

#include "Renderer/GPUHandle.h"

namespace Orvek::Renderer {

class IGPUBufferManager;
class IGPUTextureManager;
class IGPUPipelineManager;
class IGPUShaderManager;
class IGPUBindGroupManager;
class IRenderEncoder;

/// What a back-end can do; the Vulkan back-end reports fixed values.
struct RenderBackendCapabilities {
    bool graphics = true;
    bool compute = false;
    bool rayTracing = false;
    bool meshShaders = false;
    bool variableRateShading = false;
    bool bindless = false;
    bool timelineSemaphores = false;
    uint32_t maxTextureSize = 16384;
    uint8_t maxFramesInFlight = 3;
};

/// Device limits as the back-end reports them; the Vulkan back-end reports fixed values.
struct RenderBackendLimits {
    bool textureCompressionBC = true;
    bool anisotropicFiltering = true;
    bool textureCompressionASTC = false;
    bool multiDrawIndirect = true;
    bool drawIndirectFirstInstance = true;
    bool independentBlend = true;
    bool geometryShaders = false;
    bool tessellation = true;
    bool sparseBinding = false;
    bool conservativeRasterization = false;
    bool shaderFloat16 = false;
    bool depthClamp = true;
    bool fillModeNonSolid = true;
    bool wideLines = true;
    bool samplerMirrorClampToEdge = true;
    bool shaderInt64 = true;
    uint32_t maxPushConstantBytes = 128;
    uint32_t maxBoundBindGroups = 4;
    uint32_t maxTextureDimension2D = 16384;
    uint32_t maxStorageBufferRange = 134217728;
    uint32_t maxUniformBufferRange = 65536;
    uint32_t maxVertexAttributes = 32;
    uint32_t maxColorAttachments = 8;
    uint32_t maxSampleCount = 8;
    uint32_t maxComputeWorkGroupInvocations = 1024;
    uint8_t maxFramesInFlight = 3;
    uint8_t maxMipLevels = 8;
};

/// A render pass request; the Vulkan back-end offers only the main swapchain pass, so a request naming
/// its own colour or depth target is refused.
struct RenderPassDesc {
    uint32_t colorTarget = 0; ///< 0 means the swapchain
    uint32_t depthTarget = 0; ///< 0 means the swapchain depth
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float clearDepth = 1.0f;
    bool clearColorTarget = true;
    bool clearDepthTarget = true;
};

/// The rendering back-end of the engine; VulkanRenderer is its only implementation.
class IRenderBackend {
public:
    virtual ~IRenderBackend() = default;
    virtual bool Initialize(uint32_t width, uint32_t height) = 0;
    virtual void Shutdown() = 0;
    virtual void BeginFrame() = 0;
    /// Ends the main pass, submits and presents.
    virtual void EndFrame() = 0;
    virtual void Present() = 0;
    virtual void Resize(uint32_t width, uint32_t height) = 0;
    virtual const char* GetBackendName() const = 0;
    virtual RenderBackendCapabilities GetCapabilities() const = 0;
    virtual RenderBackendLimits GetLimits() const = 0;
    virtual uint32_t GetCurrentFrame() const = 0;
    virtual uint32_t GetFramesInFlight() const = 0;
    /// 0 when there is no swapchain.
    virtual uint32_t GetSwapchainWidth() const = 0;
    virtual uint32_t GetSwapchainHeight() const = 0;
    /// Waits until the frames in flight have finished on the GPU.
    virtual void WaitIdle() = 0;
    /// The managers stay owned by the back-end.
    virtual IGPUBufferManager* GetBufferManager() = 0;
    virtual IGPUTextureManager* GetTextureManager() = 0;
    virtual IGPUPipelineManager* GetPipelineManager() = 0;
    virtual IGPUShaderManager* GetShaderManager() = 0;
    virtual IGPUBindGroupManager* GetBindGroupManager() = 0;
    /// An encoder for the current frame, owned by the back-end until EndRenderPass or the next call; null when
    /// the description is refused.
    virtual IRenderEncoder* BeginRenderPass(const RenderPassDesc& description) = 0;
    virtual void EndRenderPass(IRenderEncoder* encoder) = 0;
};

} // namespace Orvek::Renderer
