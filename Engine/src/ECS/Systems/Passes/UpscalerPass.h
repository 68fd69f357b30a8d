#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ECS/Systems/Passes/ScenePass.h"
#include "Renderer/Upscaling/UpscalerType.h"

namespace Orvek::Renderer {
class IUpscaler;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

/// The temporal upscaler the settings choose for the swapchain's size. The
/// settings may choose it before the system starts, so it is made at once, on the renderer's context. It records
/// nothing: the main pass draws at the swapchain's size, so there is no smaller picture to upscale, and the
/// upscaler only sizes the camera's jitter.
class UpscalerPass : public IScenePass {
public:
    /// renderer is not owned; null (or one without a context) starts no upscaler.
    explicit UpscalerPass(const Renderer::VulkanRenderer* renderer);
    ~UpscalerPass() override;
    UpscalerPass(const UpscalerPass&) = delete;
    UpscalerPass& operator=(const UpscalerPass&) = delete;

    /// Nothing when quality is the current one; otherwise stores it, and an upscaler in use is resized to the
    /// render size of the new quality (one left without images is dropped and the type set to None, logged).
    void SetUpscalerQuality(uint32_t quality);
    /// Nothing when type is the current one; otherwise replaces the upscaler by one of type (none for None or a
    /// type without a name) at the render size of the current quality; one that cannot run leaves None (logged).
    void SetUpscalerType(Renderer::UpscalerType type);
    /// The type in effect: None exactly when there is no upscaler.
    Renderer::UpscalerType Type() const { return m_Type; }
    /// The quality stored, kept without an upscaler for the next one.
    uint32_t Quality() const { return m_Quality; }
    /// The upscaler of Type(); null for None.
    const Renderer::IUpscaler* GetUpscaler() const { return m_Upscaler.get(); }
    /// The quality whose render size the jitter moves by; empty without an upscaler (the swapchain's pixels).
    std::optional<uint32_t> JitterQuality() const;

    /// Its dispatches are compute work, outside any render pass.
    ScenePassStage Stage() const override { return ScenePassStage::Compute; }
    PassCounts Record(const ScenePassFrame& frame) override;
    /// Releases the upscaler and leaves None; safe to repeat, and before the system starts.
    void Shutdown() override;

private:
    /// Drops the upscaler and leaves None.
    void Drop();

    const Renderer::VulkanRenderer* m_Renderer;
    std::unique_ptr<Renderer::IUpscaler> m_Upscaler; ///< of m_Type; null for None
    Renderer::UpscalerType m_Type = Renderer::UpscalerType::None;
    uint32_t m_Quality = 2; ///< 0..3
};

} // namespace Orvek::ECS
