/*
 * Runs one ray-traced effect that writes a screen-sized image, with the shaders, format and log
 * texts taken from a description. Initialize fetches the trace command, then makes the image, the
 * layout and the pipeline in that order, and sets m_Initialized only when all of them succeed.
 * Dispatch checks that flag and hands over to Trace, which records the commands. What a failed
 * Initialize already made stays until the destructor.
 */
#include "Renderer/RayTracing/RTEffectPass.h"

#include "Logging/Logger.h"
#include "Renderer/RayTracing/RTPipeline.h"
#include "Renderer/RayTracing/RTShaderCode.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::Renderer {

namespace {

RTShaderStageDesc StageOf(uint32_t stage, const char* name)
{
    const EmbeddedShader* shader = FindEmbeddedRTShader(name != nullptr ? name : "");
    RTShaderStageDesc desc;
    desc.stage = stage;
    // A shader that is not found raises no error here; null code and size 0 go on to
    // RTPipeline::Create, which loads the module.
    desc.code = shader != nullptr ? shader->words : nullptr;
    desc.codeSize = shader != nullptr ? shader->sizeBytes : 0;
    return desc;
}

} // namespace

RTEffectPass::RTEffectPass(VulkanContext* context, const RTEffectPassDesc& desc)
    : m_Context(context), m_Desc(desc), m_Output(context)
{
}

RTEffectPass::~RTEffectPass()
{
    // The pipeline goes before the layout it was created with.
    if (m_Pipeline) {
        m_Pipeline->Destroy();
    }
    m_Pipeline.reset();
    DestroyOutputImage();
    m_Layout.Reset();
}

bool RTEffectPass::Initialize(uint32_t width, uint32_t height, VkDescriptorSetLayout sharedLayout)
{
    if (m_Initialized) {
        return true;
    }
    m_Width = width;
    m_Height = height;
    const VkDevice device = DeviceOf(m_Context);
    // This is an extension command, so its address is fetched from the device instead of being
    // linked.
    m_TraceRays = device != VK_NULL_HANDLE
                      ? reinterpret_cast<PFN_vkCmdTraceRaysKHR>(vkGetDeviceProcAddr(device, "vkCmdTraceRaysKHR"))
                      : nullptr;
    if (m_TraceRays == nullptr) {
        if (m_Desc.missingTrace != nullptr) {
            ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.missingTrace);
        }
        return false;
    }
    // A pass without its image would be bound and traced with a null view.
    if (!CreateOutputImage()) {
        return false;
    }
    VkResult result = VK_SUCCESS;
    m_Layout.Reset(m_Context, CreatePipelineLayout(device, {sharedLayout}, {}, &result));
    if (!m_Layout) {
        if (m_Desc.layoutFailure != nullptr) {
            ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.layoutFailure);
        }
        return false;
    }
    m_Pipeline = std::make_unique<RTPipeline>(m_Context);
    const std::vector<RTShaderStageDesc> stages = {StageOf(VK_SHADER_STAGE_RAYGEN_BIT_KHR, m_Desc.rayGen),
                                                   StageOf(VK_SHADER_STAGE_MISS_BIT_KHR, m_Desc.miss),
                                                   StageOf(VK_SHADER_STAGE_CLOSEST_HIT_BIT_KHR, m_Desc.closestHit)};
    // Shader numbers in the groups are indices into stages: 0 ray generation, 1 miss, 2 closest
    // hit. Reordering stages means changing them too.
    RTShaderGroupDesc hit;
    hit.type = 1;
    hit.closestHitShader = 2;
    RTShaderGroupDesc rayGen;
    rayGen.generalShader = 0;
    RTShaderGroupDesc miss;
    miss.generalShader = 1;
    // The order matters: RTPipeline::BuildSBT takes handle 0 as ray generation, the next ones as
    // miss and the rest as hit.
    const std::vector<RTShaderGroupDesc> groups = {rayGen, miss, hit};
    if (!m_Pipeline->Create(stages, groups, sharedLayout, m_Layout.Get(), RecursionDepth())) {
        ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.pipelineFailure);
        return false;
    }
    m_Initialized = true;
    LogInitialized();
    return true;
}

// The description's text is itself the format string, so it must hold exactly two %u, for width
// and height.
void RTEffectPass::LogInitialized() const { ORVEK_LOG_INFO(RENDER, m_Desc.initialized, m_Width, m_Height); }

bool RTEffectPass::CreateOutputImage()
{
    ImageDesc desc;
    desc.format = m_Desc.outputFormat;
    desc.width = m_Width;
    desc.height = m_Height;
    // Transfer: the owner clears it once before the first trace.
    desc.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (m_Width > 0 && m_Height > 0 && m_Output.Create(desc)) {
        return true;
    }
    // A zero size never reaches Create, so there is no failed step to ask for; 0 x 1080 is
    // reported with the image message.
    switch (m_Width == 0 || m_Height == 0 ? ImageCreateStep::Image : m_Output.GetFailedStep()) {
    case ImageCreateStep::MemoryType:
    case ImageCreateStep::Allocation:
    case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.memoryFailure); break;
    case ImageCreateStep::View:
    case ImageCreateStep::LayerView: ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.viewFailure); break;
    default: ORVEK_LOG_ERROR(RENDER, "%s", m_Desc.imageFailure); break;
    }
    m_Output.Destroy();
    return false;
}

void RTEffectPass::DestroyOutputImage() { m_Output.Destroy(); }

// The frame parameters are unused here, but the method is virtual, so a derived pass may read them
// before it calls Trace.
void RTEffectPass::Dispatch(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet, const RTFrameParams& /*params*/)
{
    if (m_Initialized && enabled && m_TraceRays != nullptr) {
        Trace(commandBuffer, sharedSet);
    }
}

// Has no checks of its own, so a derived pass must make sure Initialize succeeded before calling
// it. It records no barrier either: the caller orders access to the output image and puts it in
// the right layout.
void RTEffectPass::Trace(VkCommandBuffer commandBuffer, VkDescriptorSet sharedSet) const
{
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, m_Pipeline->GetPipeline());
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_RAY_TRACING_KHR, m_Layout.Get(), 0, 1, &sharedSet, 0,
                            nullptr);
    m_TraceRays(commandBuffer, &m_Pipeline->GetRayGenRegion(), &m_Pipeline->GetMissRegion(),
                &m_Pipeline->GetHitRegion(), &m_Pipeline->GetCallableRegion(), m_Width, m_Height, 1);
}

} // namespace Orvek::Renderer
