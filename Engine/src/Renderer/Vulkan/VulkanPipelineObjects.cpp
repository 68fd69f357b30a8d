/*
 * Creates the small Vulkan objects a pass needs by filling a zeroed create-info from the
 * arguments, making the Vulkan call and reducing its outcome to a handle or null. The shared
 * helper Made does that last step and hands out the VkResult on request. Objects build on one
 * another: bindings form a set layout, set layouts go into a pipeline layout and into set
 * allocation from a pool, and a compute pipeline needs the pipeline layout. No state is kept here,
 * so the caller owns what it gets and must destroy it.
 */
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::Renderer {

namespace {

/// The handle a create call filled, or null when it failed; its result goes to outResult when asked for.
template <class Handle>
Handle Made(VkResult result, const Handle& handle, VkResult* outResult)
{
    // Written on success too, so a caller may read it without looking at the handle first.
    if (outResult != nullptr) {
        *outResult = result;
    }
    return result == VK_SUCCESS ? handle : VK_NULL_HANDLE;
}

} // namespace

VkDescriptorSetLayoutBinding SetBinding(uint32_t binding, VkDescriptorType type, VkShaderStageFlags stages)
{
    // The 1 is the descriptor count, so arrays of descriptors need a binding built by hand. The
    // null means no immutable samplers: samplers come from descriptor writes.
    return {binding, type, 1, stages, nullptr};
}

VkDescriptorSetLayout CreateSetLayout(VkDevice device, const std::vector<VkDescriptorSetLayoutBinding>& bindings,
                                      VkResult* outResult)
{
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    // An empty list is valid and gives a layout without bindings.
    info.pBindings = bindings.empty() ? nullptr : bindings.data();
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    const VkResult result = vkCreateDescriptorSetLayout(device, &info, nullptr, &layout);
    return Made(result, layout, outResult);
}

VkPipelineLayout CreatePipelineLayout(VkDevice device, const std::vector<VkDescriptorSetLayout>& setLayouts,
                                      const std::vector<VkPushConstantRange>& pushRanges, VkResult* outResult)
{
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // The position in the vector becomes the set number the shaders use: {A, B} puts A at set 0
    // and B at set 1.
    info.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushRanges.size());
    info.pPushConstantRanges = pushRanges.empty() ? nullptr : pushRanges.data();
    VkPipelineLayout layout = VK_NULL_HANDLE;
    const VkResult result = vkCreatePipelineLayout(device, &info, nullptr, &layout);
    return Made(result, layout, outResult);
}

// The sizes are totals for the whole pool, not per set: three sets with two uniform buffers each
// need a count of 6. With flags 0, sets cannot be freed one by one; they go back when the pool is
// reset or destroyed.
VkDescriptorPool CreateDescriptorPool(VkDevice device, uint32_t maxSets, const std::vector<VkDescriptorPoolSize>& sizes,
                                      VkDescriptorPoolCreateFlags flags, VkResult* outResult)
{
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.flags = flags;
    info.maxSets = maxSets;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.empty() ? nullptr : sizes.data();
    VkDescriptorPool pool = VK_NULL_HANDLE;
    const VkResult result = vkCreateDescriptorPool(device, &info, nullptr, &pool);
    return Made(result, pool, outResult);
}

VkDescriptorSet AllocateDescriptorSet(VkDevice device, VkDescriptorPool pool, VkDescriptorSetLayout layout,
                                      VkResult* outResult)
{
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = pool;
    info.descriptorSetCount = 1;
    // Pointing at the parameter is enough, since Vulkan reads the layout handle only during the
    // call. The new set's descriptors are undefined until written, and the set dies with its pool.
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    const VkResult result = vkAllocateDescriptorSets(device, &info, &set);
    return Made(result, set, outResult);
}

VkFramebuffer CreateFramebuffer(VkDevice device, VkRenderPass renderPass,
                                std::initializer_list<VkImageView> attachments, uint32_t width, uint32_t height,
                                VkResult* outResult)
{
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    // The list's backing array lives until the caller's full expression ends, which covers this
    // call. Entry n serves attachment n of the render pass, so order and count must match it.
    info.pAttachments = attachments.begin();
    info.width = width;
    info.height = height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    const VkResult result = vkCreateFramebuffer(device, &info, nullptr, &framebuffer);
    return Made(result, framebuffer, outResult);
}

// The module is needed only while the pipeline is being created; the caller still owns it and may
// destroy it afterwards.
VkPipeline CreateComputePipeline(VkDevice device, VkShaderModule module, VkPipelineLayout layout, VkResult* outResult)
{
    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    info.stage.module = module;
    info.stage.pName = "main";
    info.layout = layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    const VkResult result = vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline);
    return Made(result, pipeline, outResult);
}

} // namespace Orvek::Renderer
