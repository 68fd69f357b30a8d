#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Renderer/Vulkan/VulkanOwned.h"

namespace Orvek::Renderer {

class VulkanContext;

/// What a binding of a compute pass's one set holds.
enum class ComputeBindingKind : uint8_t {
    StorageBuffer = 0,
    UniformBuffer = 1,
    StorageImage = 2,
    SampledImage = 3,
    Sampler = 4,
    CombinedImageSampler = 5,
};

/// One binding of a compute pass's set: one descriptor, compute stage only.
struct ComputeBinding {
    uint32_t binding = 0;
    ComputeBindingKind kind = ComputeBindingKind::StorageBuffer;
};

/// The descriptor type a binding kind gives.
VkDescriptorType DescriptorTypeOf(ComputeBindingKind kind);
/// The pool sizes one set of these bindings needs: a count per descriptor type in use, storage buffers first,
/// then uniform buffers, storage images, sampled images, samplers and combined image samplers.
std::vector<VkDescriptorPoolSize> ComputePoolSizes(const std::vector<ComputeBinding>& bindings);

/// The layouts, pool and sets of a compute pass whose sets all share one layout.
struct ComputeSetObjects {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
};

/// How a compute pass's set-up names its failures: "<owner>: Failed to create <name>descriptor set layout"
/// (pipeline layout, descriptor pool) and "<owner>: Failed to allocate <name>descriptor set", each followed by
/// ": <VkResult>" when withResult is set.
struct ComputeSetMessages {
    const char* owner = "";
    const char* name = ""; ///< with its trailing space, or empty
    bool withResult = false;
};

/// Creates the set layout of bindings (compute stage), a pipeline layout of that one set with pushBytes of
/// compute push constants (0: none), a pool with room for one set per entry of sets, and those sets. On a
/// failure it logs the step's message, leaves that handle null and what came before for the caller to destroy,
/// and returns false.
bool CreateComputeSets(VkDevice device, const std::vector<ComputeBinding>& bindings, uint32_t pushBytes,
                       const std::vector<VkDescriptorSet*>& sets, const ComputeSetMessages& messages,
                       ComputeSetObjects& out);

/// A compute pass's layouts, pool and pipeline, owned: each is destroyed once, on Reset (pipeline, pipeline
/// layout, set layout, pool) or with the owner. Destroying does not wait for the device.
struct ComputePassObjects {
    VulkanOwned<VkPipeline> pipeline;
    VulkanOwned<VkPipelineLayout> pipelineLayout;
    VulkanOwned<VkDescriptorSetLayout> setLayout;
    VulkanOwned<VkDescriptorPool> pool;

    /// CreateComputeSets on the context's device, keeping what it made (also on failure).
    bool CreateSets(VulkanContext* context, const std::vector<ComputeBinding>& bindings, uint32_t pushBytes,
                    const std::vector<VkDescriptorSet*>& sets, const ComputeSetMessages& messages);
    /// Loads the compiled compute shader shaderFile (LoadComputeShader) and builds the pipeline of it on
    /// pipelineLayout. Returns the path it was loaded from, or empty (nothing logged, no pipeline) when it is
    /// found nowhere; when Vulkan refuses the pipeline stays null and outResult says why.
    std::string CreatePipeline(VulkanContext* context, const std::string& shaderFile, VkResult& outResult);
    void Reset();
};

/// A compute pass of one set layout built from a binding list and a compiled shader file found on disk. The
/// owner keeps it as a member, writes the sets after Create and calls Destroy with the device; whether the pass
/// can run is told by the pipeline handle, not by Create's result. A pass may ask for several sets of its
/// layout (one per volume parity, say); descriptorSet is the first of them.
struct ComputePipelineSetup {
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE; ///< the one set layout, no push constants
    VkPipeline pipeline = VK_NULL_HANDLE;             ///< null while the shader file is missing
    VkDescriptorPool descriptorPool = VK_NULL_HANDLE; ///< room for exactly the sets asked for
    VkDescriptorSet descriptorSet = VK_NULL_HANDLE;
    std::vector<VkDescriptorSet> descriptorSets; ///< every set, descriptorSet first; empty without a pool

    /// Builds layouts, pipeline, pool and set from shaderName + ".spv" (for example "volumetric_fog.comp"),
    /// loaded by LoadComputeShader. No file at all is a warning and true with only the
    /// layouts made; a Vulkan failure is false, leaving what was made for Destroy. setCount sets of the layout
    /// are allocated from a pool sized for them.
    bool Create(VulkanContext* context, const std::vector<ComputeBinding>& bindings, const char* shaderName,
                uint32_t setCount = 1);
    /// Binds the pipeline and set setIndex as set 0 and records the dispatch; nothing without a pipeline.
    void Dispatch(VkCommandBuffer commandBuffer, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ,
                  uint32_t setIndex = 0) const;
    /// Releases whatever exists (pipeline, layout, pool, set layout) and nulls every handle; safe to repeat.
    void Destroy(VkDevice device);
    /// Writes one buffer descriptor (offset 0, range bytes) into the set; nothing without a set.
    void WriteBufferDescriptor(VkDevice device, uint32_t binding, VkBuffer buffer, VkDeviceSize range,
                               VkDescriptorType type, uint32_t setIndex = 0) const;
    /// Writes one storage image (sampler null) or combined image sampler into set setIndex; nothing without
    /// the set or the view.
    void WriteImageDescriptor(VkDevice device, uint32_t binding, VkImageView view, VkSampler sampler,
                              VkImageLayout layout, uint32_t setIndex = 0) const;
};

/// One global barrier from shader writes to shader reads between the given stages.
void ComputeMemoryBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags sourceStages,
                          VkPipelineStageFlags destinationStages);

} // namespace Orvek::Renderer
