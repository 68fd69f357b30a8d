/*
 * Builds and records compute passes that use one shared descriptor set. Create makes the layout,
 * finds the embedded SPIR-V and makes the pipeline, noting the step where it stopped;
 * CreateLoggedRTComputePass turns that step into a log line. Record binds, pushes and dispatches a
 * finished pass, and RecordComputeWriteBarrier is recorded after it when later work depends on its
 * writes.
 */
#include "Renderer/RayTracing/RTComputePipeline.h"

#include <vector>

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTShaderCode.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanShader.h"

namespace Orvek::Renderer {

bool RTComputePipeline::Create(VulkanContext* context, VkDescriptorSetLayout sharedLayout, const char* shaderName,
                               uint32_t pushBytes)
{
    // Lets Create be called again on a pass that already holds a pipeline.
    Destroy();
    m_PushBytes = pushBytes;
    m_FailedStep = Step::None;
    m_Result = VK_SUCCESS;
    const VkDevice device = DeviceOf(context);
    std::vector<VkPushConstantRange> ranges;
    // Vulkan does not allow a push constant range of size 0, so a pass without push data gets no
    // range.
    if (pushBytes > 0) {
        ranges.push_back({VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes});
    }
    // Without a device no call is made and m_Result stays VK_SUCCESS; the return value and the
    // failed step are what tell of the failure.
    m_Layout.Reset(context, device != VK_NULL_HANDLE ? CreatePipelineLayout(device, {sharedLayout}, ranges, &m_Result)
                                                     : VK_NULL_HANDLE);
    if (!m_Layout) {
        m_FailedStep = Step::Layout;
        return false;
    }
    const EmbeddedShader* code = FindEmbeddedRTShader(shaderName != nullptr ? shaderName : "");
    VulkanShader module(context);
    // The null test comes first because the load reads through code. An unknown shader name and a
    // rejected module both count as the Module step.
    if (code == nullptr || !module.LoadFromSPIRV(code->words, code->sizeBytes) ||
        module.GetModule() == VK_NULL_HANDLE) {
        m_FailedStep = Step::Module;
        // The layout stays held until Destroy or the next Create; Record does nothing meanwhile,
        // as there is no pipeline.
        return false;
    }
    m_Pipeline.Reset(context, CreateComputePipeline(device, module.GetModule(), m_Layout.Get(), &m_Result));
    // The module goes with `module` whether or not the pipeline was made.
    if (!m_Pipeline) {
        m_FailedStep = Step::Pipeline;
        return false;
    }
    return true;
}

void RTComputePipeline::Destroy()
{
    m_Pipeline.Reset();
    m_Layout.Reset();
}

void RTComputePipeline::Record(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const void* push,
                               uint32_t groupsX, uint32_t groupsY, uint32_t groupsZ) const
{
    if (!m_Pipeline) {
        return;
    }
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Pipeline.Get());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_COMPUTE, m_Layout.Get(), 0, 1, &sharedSet, 0,
                            nullptr);
    // push must point to at least the m_PushBytes bytes given to Create, since that many are read.
    if (m_PushBytes > 0 && push != nullptr) {
        vkCmdPushConstants(commandBuffer, m_Layout.Get(), VK_SHADER_STAGE_COMPUTE_BIT, 0, m_PushBytes, push);
    }
    // A zero count in any direction skips only the dispatch; the bindings and push constants are
    // still recorded.
    if (groupsX > 0 && groupsY > 0 && groupsZ > 0) {
        vkCmdDispatch(commandBuffer, groupsX, groupsY, groupsZ);
    }
}

void RecordComputeWriteBarrier(VkCommandBuffer commandBuffer, VkPipelineStageFlags dstStages, VkAccessFlags dstAccess)
{
    // A global memory barrier names no image, so it covers all compute shader writes recorded
    // earlier but cannot change an image layout.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, dstStages, 0, 1, &barrier, 0, nullptr, 0,
                         nullptr);
}

bool CreateLoggedRTComputePass(RTComputePipeline& pass, VulkanContext* context, VkDescriptorSetLayout sharedLayout,
                               const char* shaderName, uint32_t pushBytes, const char* owner, const char* name,
                               bool moduleResult)
{
    if (pass.Create(context, sharedLayout, shaderName, pushBytes)) {
        return true;
    }
    switch (pass.GetFailedStep()) {
    case RTComputePipeline::Step::Layout:
        ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %s pipeline layout", owner, name);
        break;
    case RTComputePipeline::Step::Module:
        if (moduleResult) {
            ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %s shader module (VkResult=%d)", owner, name,
                            static_cast<int>(pass.GetResult()));
        } else {
            ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %s shader module", owner, name);
        }
        break;
    // Step::Pipeline arrives here, being the one remaining way for Create to fail.
    default: ORVEK_LOG_ERROR(RENDER, "%s: Failed to create %s compute pipeline", owner, name); break;
    }
    return false;
}

} // namespace Orvek::Renderer
