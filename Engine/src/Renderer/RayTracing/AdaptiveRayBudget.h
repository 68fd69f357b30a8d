#pragma once

#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"

namespace Orvek::Renderer {

class VulkanContext;

/// An adaptive per-pixel ray count held in two images. Nothing builds one yet; only its release exists.
class AdaptiveRayBudget {
public:
    explicit AdaptiveRayBudget(VulkanContext* context);
    ~AdaptiveRayBudget();
    AdaptiveRayBudget(const AdaptiveRayBudget&) = delete;
    AdaptiveRayBudget& operator=(const AdaptiveRayBudget&) = delete;

    /// Releases both images and the sampler; logs once when it was initialised.
    void Shutdown();

    bool IsInitialized() const { return m_Initialized; }

private:
    [[maybe_unused]] VulkanContext* m_Context; ///< what a later build makes its objects on
    VulkanImage m_Images[2];
    VulkanSampler m_Sampler;
    bool m_Initialized = false;
};

} // namespace Orvek::Renderer
