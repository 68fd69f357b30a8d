#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "Effects/EffectRenderer.h"
#include "Effects/SpriteBatchPlan.h"

namespace Orvek::Effects {

class SpriteTextureAtlas;

/// The set a sprite batch draws with: set 0 of the view with the batch's base colour (and normal map) in
/// bindings 3 and 6. Null falls back to the view's own set.
using SpriteTextureBinder = std::function<VkDescriptorSet(const std::string& textureKey, const std::string& normalKey)>;

/// What one view hands the sprite renderer.
struct SpriteView {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkDescriptorSet viewSet = VK_NULL_HANDLE; ///< the view's main set
    uint32_t frameIndex = 0;                  ///< frame in flight: picks the instance region
    uint32_t width = 0;                       ///< 0 x 0 takes the swapchain's extent
    uint32_t height = 0;
    VkViewport viewport{}; ///< used when its width is non-zero, else the full width x height
    bool lit = false;      ///< the lit pipeline when it built
    EffectPass pass = EffectPass::Main;
};

/// Draws the frame's visible sprites as instanced quads: drop shadows first, then the sprites in draw order,
/// one draw per run of equal textures. Every batch of a frame writes its own part of the frame's instance
/// region, so no draw reads another's instances and no frame in flight sees the next frame's.
class SpriteBatchRenderer final : public EffectRenderer {
public:
    static constexpr uint32_t kInstanceCapacity = 16384; ///< per frame in flight, over all views and batches
    static constexpr uint32_t kBatchLimit = 8192;        ///< instances of one draw

    /// The atlas whose regions sprites draw from (not owned); null draws every sprite with its own texture.
    void SetAtlas(const SpriteTextureAtlas* atlas) { m_Atlas = atlas; }
    /// The world matrices of parented sprites; without one they draw at their local transform.
    void SetWorldMatrixFunction(WorldMatrixFunction function) { m_WorldMatrix = std::move(function); }
    /// Once per frame, before its first view: the frame's instance region is free again.
    void BeginFrame(uint32_t frameIndex);
    /// Records the sprites of the frame into the view's pass; returns the draws recorded.
    uint32_t Render(const SpriteView& view, std::span<const SpriteSource> sprites, const SpriteTextureBinder& binder);

    /// The plan of the last Render, for tests and statistics.
    const SpriteFramePlan& GetLastPlan() const { return m_Plan; }
    bool HasLitPipeline() const { return Pipeline(EffectPass::Main, 1) != nullptr; }

protected:
    const char* Name() const override { return "SpriteBatchRenderer"; }
    std::vector<ShaderPair> ShaderPairs() const override;
    const VkPipelineVertexInputStateCreateInfo* VertexInput() const override;
    uint64_t InstanceBufferSize() const override;

private:
    const SpriteTextureAtlas* m_Atlas = nullptr;
    WorldMatrixFunction m_WorldMatrix;
    SpriteFramePlan m_Plan;
    uint32_t m_Frame = 0;
    uint32_t m_FrameUsed = 0; ///< instances of m_Frame's region written by earlier views
    bool m_WarnedThisFrame = false;
    VkVertexInputBindingDescription m_Bindings[2]{};
    VkVertexInputAttributeDescription m_Attributes[8]{};
    VkPipelineVertexInputStateCreateInfo m_VertexInput{};
};

} // namespace Orvek::Effects
