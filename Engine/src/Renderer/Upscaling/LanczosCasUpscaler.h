#pragma once

#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Upscaling/UpscalerChain.h"

namespace Orvek::Renderer {

/// The two-pass upscaler chain (Lanczos, then CAS) that the DLSS and XeSS upscalers share; they differ in their
/// names, their support rule and their start-up line.
class LanczosCasUpscaler : public IUpscaler {
public:
    ~LanczosCasUpscaler() override;
    LanczosCasUpscaler(const LanczosCasUpscaler&) = delete;
    LanczosCasUpscaler& operator=(const LanczosCasUpscaler&) = delete;

    bool Initialize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight,
                    uint32_t quality) override;
    void Resize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight) override;
    /// Lanczos from the colour into the intermediate image, then CAS into the output.
    void Dispatch(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs) override;
    void ResetHistory() override { m_Chain.historyReset = true; }
    void Shutdown() override;
    VkImageView GetOutputImageView() const override { return m_Chain.outputImage.GetView(); }

    /// The intermediate and output images, the sampler and their move to the general layout.
    bool CreateImages();
    /// The Lanczos (32 push bytes) and CAS (16) passes, both required.
    bool CreateComputePipelines();

    const UpscalerChain& Chain() const { return m_Chain; }

protected:
    /// prefix starts the failure lines ("DLSS", "XeSS").
    LanczosCasUpscaler(VulkanContext* context, const char* prefix) : m_Chain(context, prefix) {}
    /// Logs the line of a successful Initialize.
    virtual void LogInitialized() const = 0;

    UpscalerChain m_Chain;
};

} // namespace Orvek::Renderer
