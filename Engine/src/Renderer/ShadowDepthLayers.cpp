/*
 * Builds and drives layered depth images for shadow maps: the view and projection matrices, the
 * image description, the render pass, the comparison sampler and the layout the image starts in.
 * Create chains these steps and leaves the layers in the read-only depth layout. Begin then opens
 * a pass on one layer, and the pass returns that layer to the same layout for sampling. The free
 * functions take their inputs as parameters and keep no state, so they also work without a
 * ShadowDepthLayers object.
 */
#include "Renderer/ShadowDepthLayers.h"

#include "Logging/Logger.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"

namespace Orvek::Renderer {

namespace {
constexpr VkFormat kShadowDepthFormat = VK_FORMAT_D32_SFLOAT;
// ShadowPerspective maps this distance to depth 0, so a light's range must be larger than it.
constexpr float kNearPlane = 0.1f;
} // namespace

// The rows are the side, upward and backward axes, and the last column moves the eye to the
// origin. With the eye at (0, 0, 5) looking along (0, 0, -1), view(2, 3) is -5, so the world
// origin lands at z = -5, five units ahead. up must not be parallel to direction, or the cross
// product has no length to normalise. upward needs no normalising, being the cross product of two
// perpendicular unit vectors. The bottom row keeps what Matrix4 starts with.
Math::Matrix4 ShadowLookAt(const Math::Vector3& eye, const Math::Vector3& direction, const Math::Vector3& up)
{
    const Math::Vector3 forward = direction;
    const Math::Vector3 side = forward.Cross(up).Normalized();
    const Math::Vector3 upward = side.Cross(forward);
    Math::Matrix4 view;
    view(0, 0) = side.x;
    view(0, 1) = side.y;
    view(0, 2) = side.z;
    view(1, 0) = upward.x;
    view(1, 1) = upward.y;
    view(1, 2) = upward.z;
    view(2, 0) = -forward.x;
    view(2, 1) = -forward.y;
    view(2, 2) = -forward.z;
    view(0, 3) = -side.Dot(eye);
    view(1, 3) = -upward.Dot(eye);
    view(2, 3) = forward.Dot(eye);
    return view;
}

// Clip w becomes -z, the distance ahead of the light. With range 10, the third row holds about
// -1.0101 and -0.10101: at z = -0.1 the depth is 0 / 0.1 = 0, and at z = -10 it is 10 / 10 = 1. A
// range equal to the near plane would divide by zero.
Math::Matrix4 ShadowPerspective(float focal, float range)
{
    Math::Matrix4 projection;
    projection(0, 0) = focal;
    projection(1, 1) = focal;
    projection(2, 2) = range / (kNearPlane - range);
    projection(3, 2) = -1.0f;
    projection(2, 3) = -(range * kNearPlane) / (range - kNearPlane);
    projection(3, 3) = 0.0f;
    return projection;
}

bool ShadowDepthLayers::Create(VulkanContext* context, const ShadowDepthLayout& layout,
                               const ShadowDepthMessages& messages)
{
    m_Context = context;
    m_Layout = layout;
    // The chain stops at the first false. Its order matters: framebuffers need both the render
    // pass and the image's layer views, and the start step needs the finished image.
    return CreateImage(messages) && CreateRenderPass(messages) && CreateFramebuffers(messages) &&
           CreateSampler(messages) &&
           StartShadowDepth(m_Context, m_Image.GetImage(), m_Layout.layers, m_Layout.start, messages.clear);
}

ImageDesc ShadowDepthImage(ImageShape shape, uint32_t resolution, uint32_t layers)
{
    ImageDesc desc;
    desc.shape = shape;
    desc.format = kShadowDepthFormat;
    desc.width = resolution;
    desc.height = resolution;
    desc.layers = layers;
    // Transfer-destination so creation can clear it to "lit" before anything samples it.
    desc.usage =
        VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // The array view is what shaders sample, while the single-layer views back the framebuffers,
    // one for each layer.
    desc.arrayView = true;
    desc.layerViews = true;
    return desc;
}

bool ShadowDepthLayers::CreateImage(const ShadowDepthMessages& messages)
{
    if (m_Image.Create(m_Context, ShadowDepthImage(m_Layout.shape, m_Layout.resolution, m_Layout.layers))) {
        return true;
    }
    // The layerView message is itself the format string and receives a number, so it must contain
    // one matching integer conversion. The other messages here go through "%s", where a percent
    // sign is plain text.
    switch (m_Image.GetFailedStep()) {
    case ImageCreateStep::MemoryType: ORVEK_LOG_ERROR(RENDER, "%s", messages.memoryType); break;
    case ImageCreateStep::Allocation:
    case ImageCreateStep::Binding: ORVEK_LOG_ERROR(RENDER, "%s", messages.allocation); break;
    case ImageCreateStep::View: ORVEK_LOG_ERROR(RENDER, "%s", messages.arrayView); break;
    case ImageCreateStep::LayerView: ORVEK_LOG_ERROR(RENDER, messages.layerView, m_Image.GetLayerViewCount()); break;
    default: ORVEK_LOG_ERROR(RENDER, "%s", messages.image); break;
    }
    return false;
}

VkRenderPass CreateShadowDepthRenderPass(VkDevice device, bool keepOutsideArea, bool loadArea)
{
    VkAttachmentDescription depth{};
    depth.format = kShadowDepthFormat;
    depth.samples = VK_SAMPLE_COUNT_1_BIT;
    // Loading needs both flags, because contents are not preserved when the initial layout is
    // UNDEFINED; loadArea alone therefore still clears.
    depth.loadOp = keepOutsideArea && loadArea ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // From UNDEFINED the whole layer's contents may go, not only the render area's.
    depth.initialLayout = keepOutsideArea ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    // Equal to the initial layout of the keeping variant, so such a pass can follow any earlier
    // pass on the same layer without a barrier for the layout.
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    VkAttachmentReference reference{0, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.pDepthStencilAttachment = &reference;
    // The first dependency holds back depth tests and writes until earlier fragment shaders have
    // finished sampling the map. The second makes the new depth visible to fragment shaders that
    // sample it afterwards.
    VkSubpassDependency dependencies[2]{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    // Reads too, for a pass that loads the depth it keeps; the same in every variant, which keeps them compatible.
    dependencies[0].dstAccessMask =
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[1].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &depth;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    if (vkCreateRenderPass(device, &info, nullptr, &renderPass) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    return renderPass;
}

SamplerDesc ShadowComparisonSampler()
{
    SamplerDesc desc;
    desc.magFilter = VK_FILTER_LINEAR;
    desc.minFilter = VK_FILTER_LINEAR;
    desc.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    desc.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    desc.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    desc.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
    // Outside the map the comparison reads depth 1: lit.
    desc.compareEnable = true;
    // The reference depth is compared with the stored one: 0.5 against a stored 0.7 passes and is
    // lit, while 0.8 fails and is in shadow.
    desc.compareOp = VK_COMPARE_OP_LESS_OR_EQUAL;
    desc.minLod = 0.0f;
    desc.maxLod = 1.0f;
    desc.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
    return desc;
}

bool StartShadowDepth(VulkanContext* context, VkImage image, uint32_t layers, ShadowDepthStart start, const char* label)
{
    OneTimeCommands commands(context);
    if (!commands.Begin(label)) {
        return false;
    }
    const VkCommandBuffer cb = commands.GetCommandBuffer();
    // Covers mip level 0 of all the layers, so one barrier or clear handles the whole image.
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, layers};
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = range;
    // UNDEFINED is valid as the old layout of a new image and lets its contents be dropped, which
    // is fine as there is nothing to keep.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (start == ShadowDepthStart::Cleared) {
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                             nullptr, 1, &barrier);
        const VkClearDepthStencilValue clear{1.0f, 0};
        vkCmdClearDepthStencilImage(cb, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &clear, 1, &range);
        // The same barrier structure is reused below, now starting from the clear's layout and
        // write. When the clear is skipped, it keeps UNDEFINED and an empty source access mask, as
        // there is no earlier write to wait for.
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    }
    // Undefined: the layout alone, which the descriptors name. A clear writes every page of the image, and on a
    // software device first touching the shadow maps' memory took longer than the rest of the renderer's start.
    barrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(
        cb, start == ShadowDepthStart::Cleared ? VK_PIPELINE_STAGE_TRANSFER_BIT : VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    return commands.SubmitAndWait();
}

bool ShadowDepthLayers::CreateRenderPass(const ShadowDepthMessages& messages)
{
    // With both flags left false the pass clears, and starts from UNDEFINED, so beginning a layer
    // discards its former depth.
    m_RenderPass.Reset(m_Context, CreateShadowDepthRenderPass(m_Context->device));
    if (!m_RenderPass) {
        ORVEK_LOG_ERROR(RENDER, "%s", messages.renderPass);
        return false;
    }
    return true;
}

bool ShadowDepthLayers::CreateFramebuffers(const ShadowDepthMessages& messages)
{
    // Framebuffers are appended in layer order, so the index in the vector is the layer number
    // GetFramebuffer looks up.
    m_Framebuffers.clear();
    for (uint32_t i = 0; i < m_Layout.layers; ++i) {
        m_Framebuffers.emplace_back(m_Context,
                                    CreateFramebuffer(m_Context->device, m_RenderPass.Get(), {m_Image.GetLayerView(i)},
                                                      m_Layout.resolution, m_Layout.resolution));
        // The failed entry stays in the vector as a null handle, which Begin treats like a layer
        // past the end.
        if (!m_Framebuffers.back()) {
            ORVEK_LOG_ERROR(RENDER, messages.framebuffer, i);
            return false;
        }
    }
    return true;
}

bool ShadowDepthLayers::CreateSampler(const ShadowDepthMessages& messages)
{
    if (!m_Sampler.Create(m_Context, ShadowComparisonSampler())) {
        ORVEK_LOG_ERROR(RENDER, "%s", messages.sampler);
        return false;
    }
    return true;
}

// The framebuffers are listed ahead of the render pass and image they were made from.
void ShadowDepthLayers::Destroy() { ReleaseAfterIdle(m_Context, m_Framebuffers, m_RenderPass, m_Sampler, m_Image); }

// Leaves the render pass open for the caller to record draws and end it. When the layer has no
// framebuffer nothing is recorded, so no pass is open afterwards.
void ShadowDepthLayers::Begin(VkCommandBuffer commandBuffer, uint32_t layer) const
{
    const VkFramebuffer framebuffer = GetFramebuffer(layer);
    if (framebuffer == VK_NULL_HANDLE) {
        return;
    }
    VkClearValue clear{};
    clear.depthStencil = {1.0f, 0};
    const uint32_t size = m_Layout.resolution;
    VkRenderPassBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = m_RenderPass.Get();
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {size, size}};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    vkCmdBeginRenderPass(commandBuffer, &begin, VK_SUBPASS_CONTENTS_INLINE);
    // Viewport and scissor are set as dynamic state, which the pipelines drawing here must declare
    // for these values to apply. The 0 to 1 depth range passes the projection's depth through
    // unchanged.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(size), static_cast<float>(size), 0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, {size, size}};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

} // namespace Orvek::Renderer
