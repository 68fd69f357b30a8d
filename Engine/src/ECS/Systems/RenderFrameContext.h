#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ECS/Entity.h"
#include "ECS/Systems/Passes/ScenePass.h"
#include "Math/Vector4.h"

namespace Orvek::Renderer {
class AsyncComputeScheduler;
class BindlessResourceManager;
class RenderCamera;
class Texture;
class VulkanBuffer;
class VulkanRenderer;
} // namespace Orvek::Renderer

namespace Orvek::ECS {

class BoneArena;
class EntityGPUBufferStore;
class SceneTextureCache;
class SceneTransforms;
class SceneGather;
class SplitScreenViews;

/// The materials handed out for writing since the material build last looked at them (see kNotesWrites): the
/// render system collects them before each gather, the build looks at them and empties them.
struct MaterialWriteNotes {
    std::vector<Entity> entities;
    bool all = true; ///< any material may have been written: the build looks at every one
};

/// The render system's objects a frame is recorded with, gathered by the render system once per frame: the
/// draw code reaches the rest of the system through these alone. Nothing is owned.
struct SceneFrameResources {
    using BufferList = std::vector<std::unique_ptr<Renderer::VulkanBuffer>>;

    Renderer::VulkanRenderer* renderer = nullptr;
    const SceneGather* gather = nullptr; ///< what the passes read of the World this frame
    SceneTransforms* transforms = nullptr;
    EntityGPUBufferStore* entities = nullptr;
    SceneTextureCache* textures = nullptr;
    Renderer::BindlessResourceManager* bindless = nullptr;       ///< null without the bindless table
    Renderer::Texture* whiteTexture = nullptr;                   ///< the fallback of every image binding
    Renderer::RenderCamera* camera = nullptr;                    ///< the main view's camera
    SceneMode sceneMode = SceneMode::Unlit;                      ///< what the scene holds, as last counted
    const SplitScreenViews* splitScreen = nullptr;               ///< extra views; none draws the single view
    BoneArena* bones = nullptr;                                  ///< this frame's skinned bones; null without
    BufferList* materialBuffers = nullptr;                       ///< per frame in flight; grown by the material build
    const std::vector<VkDescriptorSet>* frameSets = nullptr;     ///< main sets per frame in flight
    const std::vector<VkDescriptorSet>* offscreenSets = nullptr; ///< main sets per off-screen slot and frame
    const BufferList* frameUniforms = nullptr;
    const BufferList* frameLighting = nullptr;
    const BufferList* offscreenUniforms = nullptr;
    const BufferList* offscreenLighting = nullptr;
    // Local shadow records per main set and per off-screen set; null while shadows are off.
    const BufferList* frameShadowData = nullptr;
    const BufferList* offscreenShadowData = nullptr;
    bool jitter = false; ///< temporal anti-aliasing or an upscaler: the camera is jittered
    /// Set while an upscaler exists: the jitter is sized by its render size at this quality, not the swapchain's.
    std::optional<uint32_t> jitterUpscalerQuality;
    Math::Vector4 wind;                           ///< wind vector and wind time for the swaying shaders; 0 for none
    bool* materialsDirty = nullptr;               ///< raised by component changes, cleared by the material build
    MaterialWriteNotes* materialWrites = nullptr; ///< emptied by the material build
    const ScenePassList* passes = nullptr;        ///< every pass, in the system's order
    bool shadows = false;                         ///< shadows are on: the shadow passes record
    bool gpuDriven = false;                       ///< the GPU-driven draws run (not skipped, culling available)
    bool skipClusteredLights = false;             ///< the player's switch: no light assignment
    Renderer::AsyncComputeScheduler* asyncCompute = nullptr; ///< the compute queue's scheduler; null without one

    /// The pass of type T among the frame's passes; null when there is none.
    template <typename T>
    T* FindPass() const
    {
        return passes != nullptr ? FindScenePass<T>(*passes) : nullptr;
    }
};

/// What one view of one frame is recorded with: the render system makes one for the whole screen, each
/// split-screen viewport and each off-screen target, and every pass that records into the view reads its
/// frame state from it alone.
struct RenderFrameContext {
    using BufferList = SceneFrameResources::BufferList;

    const SceneFrameResources* scene = nullptr;     ///< the frame's objects
    uint32_t frameIndex = 0;                        ///< frame in flight
    uint32_t setIndex = 0;                          ///< into the sets and buffers below (frame, or slot + frame x 4)
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE; ///< the frame's graphics command buffer, inside the view's pass
    const std::vector<VkDescriptorSet>* descriptorSets = nullptr; ///< per-frame or off-screen main sets
    const BufferList* uniformBuffers = nullptr;                   ///< camera records, parallel to the sets
    const BufferList* lightingBuffers = nullptr;                  ///< lighting records, parallel to the sets
    const BufferList* shadowDataBuffers = nullptr;                ///< local shadow records, parallel to the sets
    Renderer::RenderCamera* camera = nullptr;                     ///< not owned; null draws nothing camera-bound
    VkViewport viewport{};
    VkRect2D scissor{};
    uint32_t materialStride = 0;     ///< a draw's dynamic offset is its material record's index times this
    uint32_t untexturedMaterial = 0; ///< a record without textures, for draws of many untextured objects
    bool offscreen = false;          ///< a split-screen view or a render target (off-screen set slot)
    bool target = false;             ///< an off-screen render target: its own pipelines, no sprite textures

    /// The dynamic offset of a material record.
    uint32_t MaterialOffset(uint32_t materialIndex) const { return materialIndex * materialStride; }
    /// The view's main set, or null when it has none.
    VkDescriptorSet ActiveSet() const
    {
        return descriptorSets != nullptr && setIndex < descriptorSets->size() ? (*descriptorSets)[setIndex]
                                                                              : VK_NULL_HANDLE;
    }
    /// The view's camera, lighting or local shadow buffer; null when absent.
    Renderer::VulkanBuffer* UniformBuffer() const { return At(uniformBuffers); }
    Renderer::VulkanBuffer* LightingBuffer() const { return At(lightingBuffers); }
    Renderer::VulkanBuffer* ShadowDataBuffer() const { return At(shadowDataBuffers); }

private:
    Renderer::VulkanBuffer* At(const BufferList* list) const
    {
        return list != nullptr && setIndex < list->size() ? (*list)[setIndex].get() : nullptr;
    }
};

} // namespace Orvek::ECS
