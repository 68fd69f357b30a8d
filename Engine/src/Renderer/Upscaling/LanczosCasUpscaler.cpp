/*
 * Records a two-step compute upscale on a shared UpscalerChain. Initialize stores the sizes,
 * builds the images and then both pipelines, and undoes a partial build through Shutdown. Dispatch
 * records Lanczos and then CAS, and does nothing until the chain is marked initialized. With a
 * null context, Initialize returns false and Shutdown returns at once.
 */
#include "Renderer/Upscaling/LanczosCasUpscaler.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

// The call is qualified because virtual dispatch in a destructor cannot reach a derived override.
LanczosCasUpscaler::~LanczosCasUpscaler() { LanczosCasUpscaler::Shutdown(); }

bool LanczosCasUpscaler::Initialize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth,
                                    uint32_t displayHeight, uint32_t /*quality*/)
{
    if (m_Chain.initialized) {
        return true;
    }
    if (m_Chain.context == nullptr) {
        return false;
    }
    // AcceptSizes must come first: CreateImages takes its extents from the sizes stored in the
    // chain.
    if (!m_Chain.AcceptSizes(renderWidth, renderHeight, displayWidth, displayHeight) || !CreateImages()) {
        ORVEK_LOG_WARN(RENDER, "%s: Failed to create images", m_Chain.prefix);
        Shutdown();
        return false;
    }
    if (!CreateComputePipelines()) {
        ORVEK_LOG_WARN(RENDER, "%s: Failed to create compute pipelines", m_Chain.prefix);
        Shutdown();
        return false;
    }
    m_Chain.initialized = true;
    m_Chain.historyReset = true;
    LogInitialized();
    return true;
}

void LanczosCasUpscaler::Resize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth,
                                uint32_t displayHeight)
{
    // Release zeroes the stored sizes, so after a failed Initialize the same request no longer
    // matches and is tried again.
    if (renderWidth == m_Chain.renderWidth && renderHeight == m_Chain.renderHeight &&
        displayWidth == m_Chain.displayWidth && displayHeight == m_Chain.displayHeight) {
        return;
    }
    Shutdown();
    Initialize(renderWidth, renderHeight, displayWidth, displayHeight, 2);
}

bool LanczosCasUpscaler::CreateImages() { return m_Chain.CreateImages(nullptr, 0); }

bool LanczosCasUpscaler::CreateComputePipelines()
{
    if (!m_Chain.BuildPass("upscale_lanczos.comp", sizeof(UpscalePush), m_Chain.lanczos) ||
        !m_Chain.BuildPass("upscale_cas.comp", sizeof(SharpenPush), m_Chain.cas)) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "%s: Compute pipelines created (Lanczos + CAS fallback)", m_Chain.prefix);
    return true;
}

void LanczosCasUpscaler::Dispatch(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs)
{
    if (!m_Chain.initialized || commandBuffer == VK_NULL_HANDLE || inputs.colour == VK_NULL_HANDLE) {
        return;
    }
    m_Chain.RecordUpscale(commandBuffer, m_Chain.lanczos, inputs.colour);
    // CAS samples the intermediate image that Lanczos has just written, so the two calls cannot be
    // swapped.
    m_Chain.RecordSharpen(commandBuffer, m_Chain.cas, inputs.sharpness);
    m_Chain.historyReset = false;
}

void LanczosCasUpscaler::Shutdown()
{
    if (m_Chain.context == nullptr) {
        return;
    }
    // Submitted command buffers may still use the chain's objects, so the wait comes before the
    // release.
    WaitContextIdle(m_Chain.context);
    m_Chain.Release();
}

} // namespace Orvek::Renderer
