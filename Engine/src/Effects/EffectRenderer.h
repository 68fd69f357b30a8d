#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Vulkan/FramesInFlight.h"

namespace Orvek::Renderer {
class VulkanBuffer;
class VulkanContext;
class VulkanPipeline;
class VulkanRenderer;
class VulkanShader;
struct PipelineConfig;
} // namespace Orvek::Renderer

namespace Orvek::Effects {

/// The render passes an effect draws in: each has its own pipelines, so drawing into a render target never
/// replaces the main pass's.
enum class EffectPass : uint32_t { Main = 0, Offscreen = 1 };

/// What an effect renderer builds from; nothing is owned.
struct EffectSetup {
    Renderer::VulkanRenderer* renderer = nullptr;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE; ///< set 0 of the main mesh pipeline
    Renderer::ShaderLookup shaders;                   ///< the built-in shaders; empty takes the program's own
};

/// What one view hands an effect renderer that draws with the view's own set.
struct EffectView {
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkDescriptorSet viewSet = VK_NULL_HANDLE; ///< the view's main set
    uint32_t frameIndex = 0;                  ///< frame in flight
    uint32_t width = 0;                       ///< 0 x 0 takes the swapchain's extent
    uint32_t height = 0;
    VkViewport viewport{}; ///< used when its width is non-zero, else the full width x height
    EffectPass pass = EffectPass::Main;
};

/// Which frame-in-flight region of an instance buffer the current frame's instances go to, and whether they
/// have been gathered into it yet: every view of a frame draws the same instances, gathered once.
class FrameInstanceRegion {
public:
    /// Once per frame, before its first view: the frame's region is gathered again.
    void BeginFrame(uint32_t frameIndex)
    {
        m_Frame = frameIndex % Renderer::kFramesInFlight;
        m_Gathered = false;
    }
    /// Moves to frameIndex's region when the frame is a new one; the byte offset of that region, each region
    /// regionBytes long.
    uint64_t Enter(uint32_t frameIndex, uint64_t regionBytes)
    {
        if (frameIndex % Renderer::kFramesInFlight != m_Frame) {
            BeginFrame(frameIndex);
        }
        return static_cast<uint64_t>(m_Frame) * regionBytes;
    }
    bool IsGathered() const { return m_Gathered; }
    void MarkGathered() { m_Gathered = true; }

private:
    uint32_t m_Frame = 0;
    bool m_Gathered = false;
};

/// The base of the effect renderers: a unit quad, a host-visible instance buffer of the renderer's size, one
/// pipeline per shader pair and pass, hot reload from GLSL and shutdown. A renderer names its shader pairs, its
/// vertex input and its instance size, and draws with Pipeline().
class EffectRenderer {
public:
    /// One pipeline of the renderer: its GLSL sources, built in under the same names, and how its failures
    /// name it.
    struct ShaderPair {
        const char* vertex;
        const char* fragment;
        const char* shaderLabel = "";   ///< "grass " gives "Failed to load grass vertex shader"
        const char* pipelineLabel = ""; ///< "grass " gives "Failed to create grass pipeline"
        bool compileNamesFile = true;   ///< compile failures name the file, else "vertex shader" / "fragment shader"
        /// For a pair the renderer can start without: warned (after the class name) when it starts so.
        const char* missingWarning = nullptr;
    };
    /// The quad vertex at binding 0: position and uv, two floats each.
    struct QuadVertex {
        float position[2];
        float uv[2];
    };

    EffectRenderer();
    virtual ~EffectRenderer();
    EffectRenderer(const EffectRenderer&) = delete;
    EffectRenderer& operator=(const EffectRenderer&) = delete;

    /// Builds buffers and the main pass's pipelines; true at once when already initialised. False (logged)
    /// when the first pipeline or a buffer is missing; the owner then destroys the renderer.
    bool Initialize(const EffectSetup& setup);
    /// Builds the off-screen pass's pipelines on renderPass (drops them for none); the main ones stay.
    void RecreateForRenderPass(VkRenderPass renderPass, VkDescriptorSetLayout setLayout, uint32_t colorAttachments);
    /// Recompiles every pair from directory's GLSL and rebuilds the pipelines of both passes from it. False
    /// without a change when a file is missing (silent) or does not compile (logged).
    bool ReloadShaders(const std::string& directory, VkDescriptorSetLayout setLayout);
    /// Releases every GPU object after the device is idle; nothing when not initialised.
    void Shutdown();

    bool IsInitialized() const { return m_Initialized; }
    /// The pipeline of pair in pass; null when it failed to build.
    const Renderer::VulkanPipeline* Pipeline(EffectPass pass, size_t pair = 0) const;
    Renderer::VulkanBuffer* InstanceBuffer() const { return m_InstanceBuffer.get(); }

protected:
    /// Binds a main-layout set at set 0. Its bones binding is dynamic; effects draw unskinned, at offset 0,
    /// which holds identities.
    static void BindMainSet(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkDescriptorSet set)
    {
        const uint32_t boneOffset = 0;
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, layout, 0, 1, &set, 1, &boneOffset);
    }
    /// The class name that begins every message.
    virtual const char* Name() const = 0;
    virtual std::vector<ShaderPair> ShaderPairs() const = 0;
    /// Binding 0 is the quad vertex; the renderer adds binding 1 and its attributes.
    virtual const VkPipelineVertexInputStateCreateInfo* VertexInput() const = 0;
    virtual uint64_t InstanceBufferSize() const = 0;
    /// Whether Initialize fails when the pair's pipeline did not build; pair 0 failing always fails it.
    virtual bool RequiresPair(size_t pair) const { return pair == 0; }
    /// False for a renderer that draws a mesh of its own: no quad and no instance buffer are made.
    virtual bool UsesQuad() const { return true; }
    /// Builds the renderer's own mesh in Initialize; false fails it.
    virtual bool CreateMesh() { return true; }
    /// Releases the renderer's own mesh in Shutdown, after the device is idle.
    virtual void ReleaseMesh() {}
    /// Changes the quad pipeline state (depth write, blending) before each pipeline is built.
    virtual void AdjustPipeline(Renderer::PipelineConfig& /*config*/) const {}
    Renderer::VulkanContext* Context() const { return m_Context; }

    Renderer::VulkanRenderer* Renderer() const { return m_Renderer; }
    void BindQuad(VkCommandBuffer commandBuffer, VkDeviceSize instanceOffset) const;
    /// The extent of the swapchain, for viewports of 0 x 0.
    VkExtent2D SwapchainExtent() const;
    /// Sets the view's viewport and scissor; false (nothing set) when its extent has a zero side.
    bool SetViewport(const EffectView& view) const;
    /// Copies a frame's instances into the instance buffer at offset; false, with nothing copied, when the buffer
    /// cannot be mapped.
    bool UploadInstances(const void* instances, size_t bytes, VkDeviceSize offset) const;
    /// Records one instanced draw of count quads whose instances start at instanceOffset, with pipeline, the main
    /// set and the push block; returns the draws recorded, 0 when neither the view nor the swapchain has a size.
    uint32_t DrawQuadInstances(const EffectView& view, const Renderer::VulkanPipeline& pipeline, const void* push,
                               uint32_t pushSize, VkDeviceSize instanceOffset, uint32_t count) const;

private:
    struct PassState {
        VkRenderPass renderPass = VK_NULL_HANDLE;
        uint32_t colorAttachments = 0;
        int32_t samples = 1;
        std::vector<std::unique_ptr<Renderer::VulkanPipeline>> pipelines; ///< one per shader pair
    };

    bool CreateQuadBuffers();
    bool CreateInstanceBuffer();
    /// Builds every pair's pipeline in state from the installed modules.
    void BuildPipelines(PassState& state, VkDescriptorSetLayout setLayout);
    void WaitIdle() const;
    void Release();

    Renderer::VulkanRenderer* m_Renderer = nullptr;
    Renderer::VulkanContext* m_Context = nullptr;
    VkDescriptorSetLayout m_SetLayout = VK_NULL_HANDLE;
    std::unique_ptr<Renderer::VulkanBuffer> m_QuadVertices;
    std::unique_ptr<Renderer::VulkanBuffer> m_QuadIndices;
    std::unique_ptr<Renderer::VulkanBuffer> m_InstanceBuffer;
    std::vector<std::array<std::unique_ptr<Renderer::VulkanShader>, 2>> m_Modules; ///< vertex, fragment per pair
    Renderer::ShaderLookup m_Shaders;
    std::array<PassState, 2> m_Passes;
    bool m_Initialized = false;
};

} // namespace Orvek::Effects
