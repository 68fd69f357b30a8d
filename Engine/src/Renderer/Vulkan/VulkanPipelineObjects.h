#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace Orvek::Renderer {

/// The set layouts, pipeline layouts, pools, sets, framebuffers and compute pipelines a pass makes, each from
/// what only the pass knows. Each returns null on failure (with the result in outResult when given) and logs
/// nothing: the pass logs in its own words.

/// One binding of a set layout: one descriptor of type for stages.
VkDescriptorSetLayoutBinding SetBinding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages);

VkDescriptorSetLayout CreateSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                                      VkResult* outResult = nullptr);
/// A layout of setLayouts (set 0 first) and pushRanges (none when empty).
VkPipelineLayout CreatePipelineLayout(VkDevice device, const std::vector<VkDescriptorSetLayout>& setLayouts,
                                      const std::vector<VkPushConstantRange>& pushRanges,
                                      VkResult* outResult = nullptr);
/// A pool for maxSets sets holding sizes in all.
VkDescriptorPool CreateDescriptorPool(VkDevice device, uint32_t maxSets, const std::vector<VkDescriptorPoolSize>& sizes,
                                      VkDescriptorPoolCreateFlags flags = 0, VkResult* outResult = nullptr);
/// One set of layout from pool.
VkDescriptorSet AllocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                                      VkResult* outResult = nullptr);
/// A framebuffer of attachments (in the pass's order) of width x height, one layer.
VkFramebuffer CreateFramebuffer(VkDevice device, VkRenderPass renderPass,
                                std::initializer_list<VkImageView> attachments, uint32_t width, uint32_t height,
                                VkResult* outResult = nullptr);
/// The compute pipeline running module's "main" with layout.
VkPipeline CreateComputePipeline(VkDevice device, VkShaderModule module, VkPipelineLayout layout,
                                 VkResult* outResult = nullptr);

} // namespace Orvek::Renderer
