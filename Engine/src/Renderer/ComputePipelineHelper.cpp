/*
 * Builds the Vulkan objects a compute pass needs from a list of bindings and records its
 * dispatches. There are two routes: CreateComputeSets with ComputePassObjects, whose members own
 * the handles and release them on Reset, and ComputePipelineSetup, which keeps raw handles until
 * Destroy is called. Both derive the layout and the pool sizes from the same binding list, so the
 * two can't disagree. Both build in the same order, from set layout to pipeline layout, and
 * allocate sets only after their pool exists.
 */
#include "Renderer/ComputePipelineHelper.h"

#include <algorithm>
#include <array>
#include <string>

#include "Logging/Logger.h"
#include "Renderer/ComputeShaderFiles.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

/// The pool's order of descriptor types.
constexpr std::array<ComputeBindingKind, 6> kKindOrder = {
    ComputeBindingKind::StorageBuffer, ComputeBindingKind::UniformBuffer, ComputeBindingKind::StorageImage,
    ComputeBindingKind::SampledImage,  ComputeBindingKind::Sampler,       ComputeBindingKind::CombinedImageSampler};

} // namespace

// The switch has no default, so a compiler can warn when a new kind is not handled. The final
// return serves only values outside the enumeration.
VkDescriptorType DescriptorTypeOf(ComputeBindingKind kind)
{
    switch (kind) {
    case ComputeBindingKind::StorageBuffer: return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    case ComputeBindingKind::UniformBuffer: return VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    case ComputeBindingKind::StorageImage: return VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    case ComputeBindingKind::SampledImage: return VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    case ComputeBindingKind::Sampler: return VK_DESCRIPTOR_TYPE_SAMPLER;
    case ComputeBindingKind::CombinedImageSampler: return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    }
    return VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// Counts the descriptors for one set; callers multiply by their number of sets. Two storage
// buffers and a sampler, listed in any order, give {storage buffer, 2} and {sampler, 1}. A new
// kind must also be added to kKindOrder, or the pool would have no room for it.
std::vector<VkDescriptorPoolSize> ComputePoolSizes(const std::vector<ComputeBinding>& bindings)
{
    std::vector<VkDescriptorPoolSize> sizes;
    for (const ComputeBindingKind kind : kKindOrder) {
        uint32_t count = 0;
        for (const ComputeBinding& binding : bindings) {
            count += binding.kind == kind ? 1 : 0;
        }
        // Kinds that aren't used are left out because Vulkan does not accept a pool size with a
        // count of 0.
        if (count > 0) {
            sizes.push_back({DescriptorTypeOf(kind), count});
        }
    }
    return sizes;
}

namespace {

/// "<owner>: Failed to <verb> <name><object>", with ": <result>" when the messages ask for it.
void LogComputeSetFailure(const ComputeSetMessages& messages, const char* verb, const char* object, VkResult result)
{
    if (messages.withResult) {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to %s %s%s: %d", messages.owner, verb, messages.name, object,
                        static_cast<int>(result));
    } else {
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to %s %s%s", messages.owner, verb, messages.name, object);
    }
}

} // namespace

namespace {

std::vector<VkDescriptorSetLayoutBinding> LayoutBindings(const std::vector<ComputeBinding>& bindings)
{
    std::vector<VkDescriptorSetLayoutBinding> layoutBindings;
    layoutBindings.reserve(bindings.size());
    for (const ComputeBinding& binding : bindings) {
        layoutBindings.push_back(
            SetBinding(binding.binding, DescriptorTypeOf(binding.kind), VK_SHADER_STAGE_COMPUTE_BIT));
    }
    return layoutBindings;
}

std::vector<VkPushConstantRange> PushRanges(uint32_t pushBytes)
{
    // Vulkan rejects an empty push constant range, so 0 bytes means no range at all. Any other
    // size has to be a multiple of 4.
    if (pushBytes == 0) {
        return {};
    }
    return {{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes}};
}

} // namespace

// Stops at the first failure and leaves in out whatever was made before it. The caller owns those
// handles in either case and must release them. Nothing is destroyed here.
bool CreateComputeSets(VkDevice device, const std::vector<ComputeBinding>& bindings, uint32_t pushBytes,
                       const std::vector<VkDescriptorSet*>& sets, const ComputeSetMessages& messages,
                       ComputeSetObjects& out)
{
    VkResult result = VK_SUCCESS;
    out.setLayout = CreateSetLayout(device, LayoutBindings(bindings), &result);
    if (result != VK_SUCCESS) {
        LogComputeSetFailure(messages, "create", "descriptor set layout", result);
        return false;
    }
    out.pipelineLayout = CreatePipelineLayout(device, {out.setLayout}, PushRanges(pushBytes), &result);
    if (result != VK_SUCCESS) {
        LogComputeSetFailure(messages, "create", "pipeline layout", result);
        return false;
    }
    std::vector<VkDescriptorPoolSize> poolSizes = ComputePoolSizes(bindings);
    for (VkDescriptorPoolSize& size : poolSizes) {
        // The sizes so far are for one set: 2 storage buffers and 3 sets need 6 descriptors.
        size.descriptorCount *= static_cast<uint32_t>(sets.size());
    }
    out.pool = CreateDescriptorPool(device, static_cast<uint32_t>(sets.size()), poolSizes, 0, &result);
    if (result != VK_SUCCESS) {
        LogComputeSetFailure(messages, "create", "descriptor pool", result);
        return false;
    }
    // Handles are written through the caller's pointers, so those variables must outlive this
    // call. If one allocation fails, the earlier ones already hold sets that belong to out.pool.
    for (VkDescriptorSet* set : sets) {
        *set = AllocateDescriptorSet(device, out.pool, out.setLayout, &result);
        if (result != VK_SUCCESS) {
            LogComputeSetFailure(messages, "allocate", "descriptor set", result);
            return false;
        }
    }
    return true;
}

// Needs a valid context. It resets first, which also drops the pipeline, so CreatePipeline has to
// be called after this and again whenever the sets are rebuilt.
bool ComputePassObjects::CreateSets(VulkanContext* context, const std::vector<ComputeBinding>& bindings,
                                    uint32_t pushBytes, const std::vector<VkDescriptorSet*>& sets,
                                    const ComputeSetMessages& messages)
{
    Reset();
    ComputeSetObjects made;
    const bool created = CreateComputeSets(context->device, bindings, pushBytes, sets, messages, made);
    // The handles are taken over even when creation failed, so that a partial result is released
    // by the next Reset.
    setLayout.Reset(context, made.setLayout);
    pipelineLayout.Reset(context, made.pipelineLayout);
    pool.Reset(context, made.pool);
    return created;
}

// Callers have to check two things: an empty path means the shader was not loaded, and outResult
// then still says VK_SUCCESS; a path together with another result means Vulkan refused the
// pipeline. The old pipeline is dropped first, so neither case leaves it in use.
std::string ComputePassObjects::CreatePipeline(VulkanContext* context, const std::string& shaderFile,
                                               VkResult& outResult)
{
    pipeline.Reset();
    outResult = VK_SUCCESS;
    VulkanShader shader(context);
    const std::string path = LoadComputeShader(shader, shaderFile);
    if (!path.empty()) {
        pipeline.Reset(context,
                       CreateComputePipeline(context->device, shader.GetModule(), pipelineLayout.Get(), &outResult));
    }
    return path;
}

// Destroying the pool frees its sets, so the set handles that CreateSets stored for the caller are
// invalid from here on.
void ComputePassObjects::Reset()
{
    pipeline.Reset();
    pipelineLayout.Reset();
    setLayout.Reset();
    pool.Reset();
}

// A false return leaves the objects made so far in the members, and Destroy releases them. Call
// Destroy before creating again too, since the handles are overwritten and new sets are appended
// to the old list.
bool ComputePipelineSetup::Create(VulkanContext* context, const std::vector<ComputeBinding>& bindings,
                                  const char* shaderName, uint32_t setCount)
{
    // At least one set is made, which is what lets descriptorSets.front() be taken below.
    setCount = std::max(setCount, 1u);
    if (context == nullptr || context->device == VK_NULL_HANDLE || shaderName == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: no device for '%s'", shaderName ? shaderName : "");
        return false;
    }
    const VkDevice device = context->device;

    setLayout = CreateSetLayout(device, LayoutBindings(bindings));
    if (setLayout == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: failed to create desc layout for '%s'", shaderName);
        return false;
    }
    pipelineLayout = CreatePipelineLayout(device, {setLayout}, {});
    if (pipelineLayout == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: failed to create pipeline layout for '%s'", shaderName);
        return false;
    }

    // The shader is optional: only the warning below reports it missing.
    VulkanShader shader(context);
    // The name is given without its last extension: "blur.comp" loads "blur.comp.spv".
    if (LoadComputeShader(shader, std::string(shaderName) + ".spv").empty()) {
        ORVEK_LOG_WARN(RENDER, "ComputePipelineHelper: shader '%s' not found (will load at runtime)", shaderName);
        // Success here means layouts only: there is no pipeline, pool or set. Dispatch and the
        // descriptor writers then return early because descriptorSets is empty.
        return true;
    }

    pipeline = CreateComputePipeline(device, shader.GetModule(), pipelineLayout);
    // A finished pipeline no longer needs the shader module, so it is released before the result
    // is even checked.
    shader.Destroy();
    if (pipeline == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: failed to create pipeline for '%s'", shaderName);
        return false;
    }
    std::vector<VkDescriptorPoolSize> poolSizes = ComputePoolSizes(bindings);
    for (VkDescriptorPoolSize& size : poolSizes) {
        // Every set uses the same layout, so the pool needs setCount times the descriptors of one.
        size.descriptorCount *= setCount;
    }
    descriptorPool = CreateDescriptorPool(device, setCount, poolSizes);
    if (descriptorPool == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: failed to create desc pool for '%s'", shaderName);
        return false;
    }
    for (uint32_t index = 0; index < setCount; ++index) {
        const VkDescriptorSet set = AllocateDescriptorSet(device, descriptorPool, setLayout);
        if (set == VK_NULL_HANDLE) {
            ORVEK_LOG_ERROR(RENDER, "ComputePipelineHelper: failed to allocate desc set for '%s'", shaderName);
            return false;
        }
        descriptorSets.push_back(set);
    }
    // descriptorSet is a shortcut to set 0 and not an allocation of its own.
    descriptorSet = descriptorSets.front();
    ORVEK_LOG_INFO(RENDER, "ComputePipelineHelper: created pipeline for '%s' (%zu bindings)", shaderName,
                   bindings.size());
    return true;
}

// Records the bind and the dispatch but no barrier. A caller whose later work reads the results
// must add one, for example with ComputeMemoryBarrier.
void ComputePipelineSetup::Dispatch(VkCommandBuffer commandBuffer, uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ,
                                    uint32_t setIndex) const
{
    // Also covers a setup whose shader was missing, so callers can dispatch without checking and
    // simply get no work.
    if (pipeline == VK_NULL_HANDLE || commandBuffer == VK_NULL_HANDLE || setIndex >= descriptorSets.size()) {
        return;
    }
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, pipelineLayout, 0, 1,
                            &descriptorSets[setIndex], 0, nullptr);
    vkCmdDispatch(commandBuffer, groupsX, groupsY, groupsZ);
}

// The GPU must be done with these objects. Every handle is nulled afterwards, so a second call
// destroys nothing twice. With a null device the handles are only cleared.
void ComputePipelineSetup::Destroy(VkDevice device)
{
    if (device != VK_NULL_HANDLE) {
        if (pipeline != VK_NULL_HANDLE) {
            vkDestroyPipeline(device, pipeline, nullptr);
        }
        if (pipelineLayout != VK_NULL_HANDLE) {
            vkDestroyPipelineLayout(device, pipelineLayout, nullptr);
        }
        // The pool frees the set with itself.
        if (descriptorPool != VK_NULL_HANDLE) {
            vkDestroyDescriptorPool(device, descriptorPool, nullptr);
        }
        if (setLayout != VK_NULL_HANDLE) {
            vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
        }
    }
    pipeline = VK_NULL_HANDLE;
    pipelineLayout = VK_NULL_HANDLE;
    descriptorPool = VK_NULL_HANDLE;
    descriptorSet = VK_NULL_HANDLE;
    descriptorSets.clear();
    setLayout = VK_NULL_HANDLE;
}

// The set must not be in use by pending GPU work while it is written, and type must be the one the
// layout declared for this binding.
void ComputePipelineSetup::WriteBufferDescriptor(VkDevice device, uint32_t binding, VkBuffer buffer, VkDeviceSize range,
                                                 VkDescriptorType type, uint32_t setIndex) const
{
    if (device == VK_NULL_HANDLE || setIndex >= descriptorSets.size() || buffer == VK_NULL_HANDLE) {
        return;
    }
    VkDescriptorBufferInfo info{};
    info.buffer = buffer;
    // The descriptor starts at the beginning of the buffer, so range counts from byte 0.
    info.offset = 0;
    info.range = range;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSets[setIndex];
    write.dstBinding = binding;
    write.descriptorCount = 1;
    write.descriptorType = type;
    write.pBufferInfo = &info;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

// The layout passed in must be the one the image is in when the shader runs, which for a storage
// image is normally the general layout.
void ComputePipelineSetup::WriteImageDescriptor(VkDevice device, uint32_t binding, VkImageView view, VkSampler sampler,
                                                VkImageLayout layout, uint32_t setIndex) const
{
    if (device == VK_NULL_HANDLE || setIndex >= descriptorSets.size() || view == VK_NULL_HANDLE) {
        return;
    }
    VkDescriptorImageInfo info{};
    info.sampler = sampler;
    info.imageView = view;
    info.imageLayout = layout;
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = descriptorSets[setIndex];
    write.dstBinding = binding;
    write.descriptorCount = 1;
    // The sampler alone chooses the type: with one the binding is a combined image sampler,
    // without one a storage image. Bindings declared as a separate sampled image or sampler can't
    // be written through this method.
    write.descriptorType =
        sampler != VK_NULL_HANDLE ? VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    write.pImageInfo = &info;
    vkUpdateDescriptorSets(device, 1, &write, 0, nullptr);
}

// A global barrier: it covers all buffers and images but changes no image layout, for which
// MoveComputeImage exists. It makes shader writes visible to shader reads only, so a reader such
// as an indirect dispatch needs a barrier with its own access bits.
void ComputeMemoryBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags sourceStages,
                          VkPipelineStageFlags destinationStages)
{
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, sourceStages, destinationStages, 0, 1, &barrier, 0, nullptr, 0, nullptr);
}

} // namespace Orvek::Renderer
