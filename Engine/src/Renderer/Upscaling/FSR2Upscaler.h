#pragma once

#include <array>
#include <cstdint>

#include "Renderer/Upscaling/IUpscaler.h"
#include "Renderer/Upscaling/UpscalerChain.h"

namespace Orvek::Renderer {

/// The upscaler offered under the FSR 2 name, built from the engine's own compute passes: an edge-adaptive
/// (EASU) or Lanczos upscale, a temporal accumulation over two history images, and RCAS or CAS sharpening.
/// EASU, RCAS and the temporal pass are optional: without their shader files the chain falls back.
class FSR2Upscaler final : public IUpscaler {
public:
    /// Push constants of the temporal pass.
    struct TemporalPush {
        uint32_t outputWidth = 0;
        uint32_t outputHeight = 0;
        uint32_t inputWidth = 0;
        uint32_t inputHeight = 0;
        float feedbackMin = 0.88f; ///< history weight under fast motion
        float feedbackMax = 0.97f; ///< history weight when still
        float sharpness = 0.1f;
        uint32_t historyValid = 0; ///< 0: the pass writes the current colour alone into the new history
    };
    static_assert(sizeof(TemporalPush) == 32);

    /// context is not owned and may be null (then nothing initialises).
    explicit FSR2Upscaler(VulkanContext* context) : m_Chain(context, "FSR 2") {}
    ~FSR2Upscaler() override;
    FSR2Upscaler(const FSR2Upscaler&) = delete;
    FSR2Upscaler& operator=(const FSR2Upscaler&) = delete;

    bool Initialize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight,
                    uint32_t quality) override;
    void Resize(uint32_t renderWidth, uint32_t renderHeight, uint32_t displayWidth, uint32_t displayHeight) override;
    /// Upscale, temporal accumulation (when the pass, both history images and motion vectors exist and neither
    /// this dispatch nor the upscaler asks for a reset), sharpen.
    void Dispatch(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs) override;
    void ResetHistory() override;
    void Shutdown() override;
    UpscalerType GetType() const override { return UpscalerType::FSR2; }
    const char* GetName() const override { return "FSR 2 (Built-in)"; }
    bool IsSupported() const override { return true; }
    VkImageView GetOutputImageView() const override { return m_Chain.outputImage.GetView(); }

    /// The intermediate, output and history images, the sampler and their move to the general layout.
    bool CreateImages();
    /// Lanczos and CAS (required), then EASU, RCAS and the temporal pass (each logged when missing).
    bool CreateComputePipelines();
    /// Blends the intermediate image with history 1 - historyIndex into history historyIndex, copies that back
    /// into the intermediate image and flips historyIndex; nothing without the pass or history.
    void DispatchTemporal(VkCommandBuffer commandBuffer, const UpscaleInputs& inputs);

    const UpscalerChain& Chain() const { return m_Chain; }
    bool HasEasu() const { return m_Easu.IsPresent(); }
    bool HasRcas() const { return m_Rcas.IsPresent(); }
    bool HasTemporal() const { return m_Temporal.IsPresent(); }
    bool IsHistoryValid() const { return m_HistoryValid; }
    uint32_t GetHistoryIndex() const { return m_HistoryIndex; }
    VkImage GetHistoryImage(uint32_t i) const { return m_HistoryImages[i].GetImage(); }
    /// The display-size working image that the sharpen pass reads.
    VkImage GetIntermediateImage() const { return m_Chain.intermediateImage.GetImage(); }

private:
    bool CreateTemporalPass();

    UpscalerChain m_Chain;
    bool m_HistoryValid = false;
    /// Whether a temporal pass has written history since the last start, reset or reset dispatch; until then
    /// the history images hold nothing the next pass may read.
    bool m_HistoryWritten = false;
    std::array<UpscalerImage, 2> m_HistoryImages;
    uint32_t m_HistoryIndex = 0;
    UpscalerComputePass m_Easu;
    UpscalerComputePass m_Rcas;
    UpscalerComputePass m_Temporal;
};

} // namespace Orvek::Renderer
