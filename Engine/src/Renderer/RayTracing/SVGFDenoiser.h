#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/RayTracing/IDenoiser.h"
#include "Renderer/Vulkan/FramesInFlight.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

/// The push block every pass of the filter reads (32 bytes).
struct SVGFPushConstants {
    int32_t stepSize = 0;
    float temporalAlpha = 0.05f;
    float sigmaDepth = 1.0f;
    float sigmaNormal = 128.0f;
    float sigmaLuminance = 4.0f;
    int32_t iteration = 0;
    int32_t flags = 0; ///< bit 0 visibility signal, bit 1 history valid
    int32_t pad = 0;
};
static_assert(sizeof(SVGFPushConstants) == 32);

/// Spatiotemporal variance-guided filtering on the GPU: a temporal pass against the signal's reprojected history,
/// a variance pass over the luminance moments and a number of edge-avoiding a-trous wavelet steps, then a copy
/// of the result into the output view. Each signal (keyed by its output view) keeps its own history, moments and
/// descriptor sets; the variance, ping and pong images are shared, since each call rewrites them whole.
class SVGFDenoiser : public IDenoiser {
public:
    explicit SVGFDenoiser(VulkanContext* context);
    ~SVGFDenoiser() override;
    SVGFDenoiser(const SVGFDenoiser&) = delete;
    SVGFDenoiser& operator=(const SVGFDenoiser&) = delete;

    /// Layouts, the five pipelines, the shared images and the sets; false (logged) when any is missing. A second
    /// call on an initialised denoiser changes nothing.
    bool Initialize(uint32_t width, uint32_t height) override;
    /// A new size waits for the device, remakes every image and starts every history again.
    void Resize(uint32_t width, uint32_t height) override;
    void DenoiseVisibility(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                           const RTSampledView& normal, const RTSampledView& motion, VkImageView output) override;
    void DenoiseRadiance(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                         const RTSampledView& normal, const RTSampledView& motion, VkImageView output) override;
    /// Every signal's next call starts from its current input.
    void ResetHistory() override;
    void Shutdown() override;

    /// Wavelet steps, kept within 0..kMaxIterations (WARN once when a value outside is asked for).
    void SetIterations(int32_t iterations);
    /// Weight of the current frame, kept within 0..1; a value that is not finite keeps the current one.
    void SetTemporalAlpha(float alpha);
    int32_t GetIterations() const { return m_Iterations; }
    float GetTemporalAlpha() const { return m_TemporalAlpha; }
    bool IsInitialized() const { return m_Initialized; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }
    /// Whether the signal written to output has a history yet.
    bool HasHistory(VkImageView output) const;
    size_t GetSignalCount() const { return m_Signals.size(); }

    static constexpr int32_t kMaxIterations = 16;
    static constexpr uint32_t kMaxSignals = 8;

private:
    struct Signal {
        explicit Signal(VulkanContext* context) : history(context), moments(context) {}
        VkImageView output = VK_NULL_HANDLE;
        VulkanImage history;
        VulkanImage moments;
        bool historyValid = false;
        std::array<VkDescriptorSet, kFramesInFlight> sets{};
        uint32_t nextSet = 0;
    };

    bool CreateComputePipelines();
    bool CreateImages();
    void DestroyImages();
    bool CreateSignalImages(Signal& signal) const;
    /// The signal of output, made on its first call; null when no more fit or its images cannot be made.
    Signal* SignalFor(VkImageView output);
    void RunPasses(VkCommandBuffer commandBuffer, const RTSampledView& input, const RTSampledView& depth,
                   const RTSampledView& normal, const RTSampledView& motion, VkImageView output, bool visibility);
    void WriteSet(VkDescriptorSet set, const Signal& signal, const RTSampledView& input, const RTSampledView& depth,
                  const RTSampledView& normal, const RTSampledView& motion) const;

    VulkanContext* m_Context;
    float m_TemporalAlpha = 0.05f;
    int32_t m_Iterations = 5;
    float m_SigmaDepth = 1.0f;
    float m_SigmaNormal = 128.0f;
    float m_SigmaLuminance = 4.0f;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;

    ComputePassObjects m_Objects; ///< set layout, pipeline layout and pool shared by the passes
    VulkanOwned<VkPipeline> m_Temporal;
    VulkanOwned<VkPipeline> m_Variance;
    VulkanOwned<VkPipeline> m_Wavelet;
    VulkanOwned<VkPipeline> m_CopyVisibility; ///< into an R16_SFLOAT output
    VulkanOwned<VkPipeline> m_CopyRadiance;   ///< into an R16G16B16A16_SFLOAT output
    VulkanSampler m_Sampler;
    VulkanImage m_VarianceImage;
    VulkanImage m_PingImage;
    VulkanImage m_PongImage;
    std::vector<VkDescriptorSet> m_FreeSets;
    std::vector<std::unique_ptr<Signal>> m_Signals;
    bool m_WarnedIterations = false;
    bool m_WarnedSignals = false;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
