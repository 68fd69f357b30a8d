/*
 * Creates a ray-tracing pipeline and the shader binding table through which a trace finds its
 * shaders. Create loads the modules, builds the pipeline from stages and groups, then calls
 * BuildSBT, which copies the group handles into one buffer laid out as ray generation, miss and
 * hit. The four regions point into that buffer by device address, so they are valid only while
 * m_Table lives. Groups must come in the same order: one ray generation, then the misses, then the
 * hits.
 */
#include "Renderer/RayTracing/RTPipeline.h"

#include <algorithm>
#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanOwned.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

namespace {

uint64_t AlignUp(uint64_t value, uint64_t alignment)
{
    // Rounds up by division, so the alignment need not be a power of two: 70 to 64 gives 133 / 64
    // = 2, times 64 = 128. An alignment of 0 leaves the value alone.
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

} // namespace

SBTLayout ComputeSBTLayout(uint32_t handleSize, uint32_t handleAlignment, uint32_t baseAlignment,
                           const std::vector<RTShaderGroupDesc>& groups)
{
    SBTLayout layout;
    layout.alignedHandle = AlignUp(handleSize, handleAlignment);
    bool first = true;
    for (const RTShaderGroupDesc& group : groups) {
        // The first group of type 0 is the ray generation and is not counted; later ones of that
        // type all count as miss shaders, so callable groups have no place in this layout.
        if (group.type == 0) {
            if (!first) {
                ++layout.missCount;
            }
            first = false;
        } else if (group.type == 1 || group.type == 2) {
            ++layout.hitCount;
        }
    }
    layout.rayGenSize = AlignUp(layout.alignedHandle, baseAlignment);
    // Each region starts on a base-aligned address, so its size is padded: three 32-byte handles
    // take 96 bytes and become 128 with a base alignment of 64. At least one record is reserved
    // even when there is no such group, so the region is never empty.
    layout.missSize = AlignUp(layout.alignedHandle * std::max(layout.missCount, 1u), baseAlignment);
    layout.hitSize = AlignUp(layout.alignedHandle * std::max(layout.hitCount, 1u), baseAlignment);
    return layout;
}

RTPipeline::RTPipeline(VulkanContext* context)
    : m_Context(context), m_Functions(RayTracingFunctions::Load(context != nullptr ? context->device : VK_NULL_HANDLE))
{
}

RTPipeline::~RTPipeline() { Destroy(); }

bool RTPipeline::Create(const std::vector<RTShaderStageDesc>& stages, const std::vector<RTShaderGroupDesc>& groups,
                        VkDescriptorSetLayout /*setLayout*/, VkPipelineLayout pipelineLayout,
                        uint32_t maxRecursionDepth)
{
    if (m_Functions.createRayTracingPipelines == nullptr) {
        ORVEK_LOG_ERROR(RENDER, "vkCreateRayTracingPipelinesKHR not available");
        return false;
    }
    // Borrowed from the caller; Destroy does not release it.
    m_Layout = pipelineLayout;
    m_Modules.clear();
    std::vector<VkPipelineShaderStageCreateInfo> stageInfos;
    for (size_t i = 0; i < stages.size(); ++i) {
        auto module = std::make_unique<VulkanShader>(m_Context);
        if (!module->LoadFromSPIRV(stages[i].code, stages[i].codeSize)) {
            ORVEK_LOG_ERROR(RENDER, "Failed to create RT shader module %zu", i);
            return false;
        }
        m_Modules.push_back(std::move(module));
        VkPipelineShaderStageCreateInfo stage{};
        stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        stage.stage = static_cast<VkShaderStageFlagBits>(stages[i].stage);
        // stageInfos holds only the raw handle, so m_Modules must keep the shader objects alive
        // until the pipeline has been created.
        stage.module = m_Modules.back()->GetModule();
        stage.pName = stages[i].entryPoint;
        stageInfos.push_back(stage);
    }
    std::vector<VkRayTracingShaderGroupCreateInfoKHR> groupInfos;
    for (const RTShaderGroupDesc& group : groups) {
        VkRayTracingShaderGroupCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_RAY_TRACING_SHADER_GROUP_CREATE_INFO_KHR;
        info.type = static_cast<VkRayTracingShaderGroupTypeKHR>(group.type);
        info.generalShader = group.generalShader;
        info.closestHitShader = group.closestHitShader;
        info.anyHitShader = group.anyHitShader;
        info.intersectionShader = group.intersectionShader;
        groupInfos.push_back(info);
    }
    VkResult result = VK_SUCCESS;
    m_Pipeline = CreateRayTracingPipeline(m_Context->device, m_Functions, stageInfos, groupInfos, pipelineLayout,
                                          maxRecursionDepth, &result);
    if (m_Pipeline == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create RT pipeline: %d", static_cast<int>(result));
        return false;
    }
    // Vulkan no longer needs the modules once the pipeline exists.
    m_Modules.clear();
    if (!BuildSBT(groups)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to build SBT");
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "RT pipeline created: %zu stages, %zu groups, maxRecursion=%u", stages.size(), groups.size(),
                   maxRecursionDepth);
    return true;
}

bool RTPipeline::BuildSBT(const std::vector<RTShaderGroupDesc>& groups)
{
    if (m_Functions.getShaderGroupHandles == nullptr || m_Pipeline == VK_NULL_HANDLE) {
        return false;
    }
    const RayTracingPipelineLimits limits = QueryRayTracingLimits(m_Context->physicalDevice);
    const SBTLayout layout = ComputeSBTLayout(limits.handleSize, limits.handleAlignment, limits.baseAlignment, groups);
    const auto groupCount = static_cast<uint32_t>(groups.size());
    // Vulkan returns the handles packed at handleSize, while the table spaces them at
    // alignedHandle, so they are copied one by one instead of as a block.
    std::vector<uint8_t> handles(static_cast<size_t>(groupCount) * limits.handleSize);
    if (m_Functions.getShaderGroupHandles(m_Context->device, m_Pipeline, 0, groupCount, handles.size(),
                                          handles.data()) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to get RT shader group handles");
        return false;
    }
    // The table's address must be a multiple of the base alignment, which an allocation need not be: the
    // buffer has that much slack and the table starts at the first aligned byte.
    const uint64_t slack = limits.baseAlignment;
    auto table = std::make_unique<VulkanBuffer>(m_Context);
    if (!table->Create(layout.Size() + slack,
                       VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR | VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT,
                       true)) {
        return false;
    }
    auto* bytes = static_cast<uint8_t*>(table->Map());
    const uint64_t base = table->GetDeviceAddress();
    if (bytes == nullptr || base == 0) {
        return false;
    }
    // A buffer at address 4112 with base alignment 64 gives 4160 - 4112 = 48. The result is always
    // below the alignment, so the slack covers it.
    const uint64_t start = AlignUp(base, limits.baseAlignment) - base;
    std::memset(bytes, 0, static_cast<size_t>(layout.Size() + slack));
    // The mapped pointer and the device address must shift by the same start, or the regions would
    // not match the bytes written.
    uint8_t* origin = bytes + start;
    if (groupCount > 0) {
        std::memcpy(origin, handles.data(), limits.handleSize);
    }
    // Handle 0 is the ray generation, so miss i is handle 1 + i. The check against groupCount
    // keeps the read inside handles.
    for (uint32_t miss = 0; miss < layout.missCount && 1 + miss < groupCount; ++miss) {
        std::memcpy(origin + layout.MissOffset(miss), handles.data() + (1 + miss) * limits.handleSize,
                    limits.handleSize);
    }
    // Hits follow the misses: with the groups ray generation, miss, hit, the first hit is handle 1
    // + 1 + 0 = 2.
    for (uint32_t hit = 0; hit < layout.hitCount && 1 + layout.missCount + hit < groupCount; ++hit) {
        std::memcpy(origin + layout.HitOffset(hit), handles.data() + (1 + layout.missCount + hit) * limits.handleSize,
                    limits.handleSize);
    }
    const uint64_t address = base + start;
    // Vulkan requires the ray-generation region's stride to equal its size, unlike the miss and
    // hit regions, which step by one aligned handle.
    m_RayGen = {address, layout.rayGenSize, layout.rayGenSize};
    m_Miss = {address + layout.rayGenSize, layout.alignedHandle, layout.missSize};
    m_Hit = {address + layout.rayGenSize + layout.missSize, layout.alignedHandle, layout.hitSize};
    // An empty region, as the table holds no callable shaders.
    m_Callable = {};
    // Handed to the member only after each step has succeeded; until then an early return frees
    // the buffer.
    m_Table = std::move(table);
    return true;
}

void RTPipeline::Destroy()
{
    const VkDevice device = m_Context != nullptr ? m_Context->device : VK_NULL_HANDLE;
    m_Modules.clear();
    m_Table.reset();
    DestroyVulkanObject(device, m_Pipeline);
    // Clearing the handle and the regions lets Destroy run again, as it does when RTEffectPass
    // calls it and the destructor follows.
    m_Pipeline = VK_NULL_HANDLE;
    m_RayGen = m_Miss = m_Hit = m_Callable = {};
}

} // namespace Orvek::Renderer
