#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "ECS/Systems/Passes/RayTracedEffects.h"
#include "ECS/Systems/Passes/RayTracingResolve.h"

namespace Orvek::Renderer {
class RTEffectPass;
class RTShadows;
class VulkanContext;
struct RTFrameParams;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

struct RTSetContents;

/// What every traced effect is started with.
struct RTEffectStart {
    Renderer::VulkanContext* context = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    VkDescriptorSetLayout sharedLayout = VK_NULL_HANDLE; ///< the shared set's layout
};

/// Where a traced effect is recorded beside the radiance caches and released beside the acceleration structures.
enum class RTEffectGroup : uint8_t {
    BeforeCaches, ///< recorded before the caches, released before the structures
    AfterCaches,  ///< recorded after the caches, released after the structures
};

/// One traced effect of the list: its name, its group, its place in its group's release (lowest first), and how
/// it is made and started; null (its WARN logged) when it cannot start.
struct RTEffectRow {
    const char* name;
    RTEffectGroup group;
    uint8_t releaseRank;
    std::unique_ptr<Renderer::RTEffectPass> (*start)(const RTEffectStart& start);
};

/// The traced effects in the order they are started, and within their groups recorded each frame.
std::span<const RTEffectRow> RTEffectRows();

/// The traced effects that started, in row order, each recorded through its own Dispatch. The path tracer is
/// not one of them: it traces alone, in its own mode.
class RTEffectList {
public:
    RTEffectList();
    ~RTEffectList();
    RTEffectList(const RTEffectList&) = delete;
    RTEffectList& operator=(const RTEffectList&) = delete;

    /// Starts each row in order; one that cannot start is left out.
    void Start(const RTEffectStart& start, std::span<const RTEffectRow> rows = RTEffectRows());
    /// Destroys the effects before the caches by their ranks, runs releaseStructures (when given), then destroys
    /// the effects after the caches by theirs.
    void Release(const std::function<void()>& releaseStructures = {});
    /// Records the effects before the caches in row order, runs recordCaches (when given), then records the
    /// effects after the caches; each effect checks itself that it is enabled.
    void Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const Renderer::RTFrameParams& params,
                  const std::function<void()>& recordCaches = {}) const;

    /// The effects that started, in order.
    std::span<const std::unique_ptr<Renderer::RTEffectPass>> Ordered() const { return m_Ordered; }
    /// The started effect of type Pass; null when it did not start.
    template <typename Pass>
    Pass* Find() const
    {
        for (const std::unique_ptr<Renderer::RTEffectPass>& pass : m_Ordered) {
            if (auto* found = dynamic_cast<Pass*>(pass.get())) {
                return found;
            }
        }
        return nullptr;
    }
    Renderer::RTShadows* Shadows() const { return m_Shadows; }
    /// The effects after the shadows, for their settings and the frame block.
    const RTEffectPasses& Passes() const { return m_Passes; }
    /// The output views of the named effects into contents; an absent effect leaves its placeholder.
    void FillSetContents(RTSetContents& contents) const;
    /// The output images of the effects, in order.
    std::vector<VkImage> OutputImages() const;
    /// The outputs the resolve reuses, denoises and composites.
    RTEffectOutputs Outputs() const;

private:
    /// The group and release rank of each started effect, beside it.
    struct Placing {
        RTEffectGroup group;
        uint8_t releaseRank;
    };
    void ReleaseGroup(RTEffectGroup group);
    void DispatchGroup(RTEffectGroup group, VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet,
                       const Renderer::RTFrameParams& params) const;

    std::vector<std::unique_ptr<Renderer::RTEffectPass>> m_Ordered;
    std::vector<Placing> m_Placings;
    Renderer::RTShadows* m_Shadows = nullptr;
    RTEffectPasses m_Passes;
};

} // namespace Orvek::ECS
