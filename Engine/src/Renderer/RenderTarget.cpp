/*
 * Owns an offscreen colour and depth image that a scene is drawn into, sampled from and read back
 * to the CPU. Create builds the images, a main pass with depth, a colour-only post-process pass
 * and a sampler, then registers the colour view as a texture if a hook is set. Begin and End
 * bracket the main pass and move the colour image between attachment and shader-readable layouts.
 * CaptureToPixels relies on the layout End leaves, so it must come after that work has been
 * submitted. Destroy waits for the GPU and returns the object to its empty state.
 */
#include "Renderer/RenderTarget.h"

#include <cstring>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanFrameObjects.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Renderer/Vulkan/VulkanPipelineObjects.h"
#include "Renderer/Vulkan/VulkanRenderer.h"

namespace Orvek::Renderer {
namespace {

// Four bytes per pixel: CaptureToPixels sizes its buffer by that and passes this format to the
// pixel conversion, so a change here must be carried through there.
constexpr VkFormat kColorFormat = VK_FORMAT_B8G8R8A8_UNORM;
constexpr VkFormat kTargetDepthFormat = VK_FORMAT_D32_SFLOAT;

// The target's colour image has a single level.
void ImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout oldLayout, VkImageLayout newLayout,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage)
{
    RecordColorImageBarrier(commandBuffer, image, 0, 1, oldLayout, newLayout, srcAccess, dstAccess, srcStage, dstStage);
}

// A missing memory type is reported as a failed allocation.
constexpr AttachmentMessages kImageMessages{
    "Failed to create render target %s image", "Failed to allocate render target %s memory",
    "Failed to allocate render target %s memory", "Failed to bind render target %s image memory",
    "Failed to create render target %s image view"};

// Shared by both passes, which therefore both clear the colour image instead of loading it. The
// image stays in the attachment layout throughout, leaving layout changes to the barriers in Begin
// and End.
VkAttachmentDescription ColorAttachment()
{
    return DescribeAttachment(kColorFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                              VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
}

// Temporary objects of one read-back, released on every path.
struct Readback {
    // Borrowed, and set before any other handle because the destructor passes it to every release
    // call.
    VkDevice device = VK_NULL_HANDLE;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;

    // Handles still null are skipped, so this works from whichever step the read-back stopped at.
    // The command buffer goes before its pool, and the buffer before the memory bound to it.
    ~Readback()
    {
        if (commandBuffer != VK_NULL_HANDLE) {
            vkFreeCommandBuffers(device, pool, 1, &commandBuffer);
        }
        if (buffer != VK_NULL_HANDLE) {
            vkDestroyBuffer(device, buffer, nullptr);
        }
        if (memory != VK_NULL_HANDLE) {
            vkFreeMemory(device, memory, nullptr);
        }
        if (pool != VK_NULL_HANDLE) {
            vkDestroyCommandPool(device, pool, nullptr);
        }
    }
};

} // namespace

// Also fine after an explicit Destroy, which leaves null handles and a null context behind.
RenderTarget::~RenderTarget() { Destroy(); }

// Call it on an empty target or after Destroy, since handles already held are not released here.
// After a failure, the pieces built so far stay in the members until Destroy runs.
bool RenderTarget::Create(VulkanRenderer* inRenderer, uint32_t inWidth, uint32_t inHeight)
{
    if (inRenderer == nullptr || inRenderer->context == nullptr || inWidth == 0 || inHeight == 0) {
        ORVEK_LOG_ERROR(RENDER, "Invalid parameters for RenderTarget::Create");
        return false;
    }
    // The helpers below read context, width and height from the members, so these are set before
    // the chain starts.
    renderer = inRenderer;
    context = inRenderer->context.get();
    width = inWidth;
    height = inHeight;
    // The order matters: each framebuffer needs the image views and its own render pass. The first
    // failure stops the chain.
    if (!CreateImages() || !CreateRenderPass() || !CreateFramebuffer() || !CreatePPRenderPass() ||
        !CreatePPFramebuffer() || !CreateSampler()) {
        return false;
    }
    // The layout registered is the one End leaves, so the texture may be sampled only once End has
    // been recorded ahead of the reading draw. Without a hook, creation still succeeds and no
    // handle is assigned.
    if (sampler.GetSampler() != VK_NULL_HANDLE && colorImageView != VK_NULL_HANDLE && registerTexture) {
        bindlessHandle =
            registerTexture(sampler.GetSampler(), colorImageView, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
    ORVEK_LOG_INFO(RENDER, "RenderTarget created (%ux%u)", width, height);
    return true;
}

bool RenderTarget::CreateImage(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect, const char* name,
                               VkImage& outImage, VkDeviceMemory& outMemory, VkImageView& outView)
{
    // The size comes from the members, so colour and depth always match, as the shared framebuffer
    // requires. The name fills the %s in the messages above.
    const AttachmentSpec desc{{width, height}, format, VK_SAMPLE_COUNT_1_BIT, usage, aspect, name, &kImageMessages};
    return CreateAttachmentImage(context, desc, outImage, outMemory, outView);
}

bool RenderTarget::CreateImages()
{
    // Colour needs transfer-source usage for CaptureToPixels and sampled usage for the registered
    // texture. If the colour image fails, depth is not attempted.
    return CreateImage(kColorFormat,
                       VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                       VK_IMAGE_ASPECT_COLOR_BIT, "color", colorImage, colorMemory, colorImageView) &&
           CreateImage(kTargetDepthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT,
                       VK_IMAGE_ASPECT_DEPTH_BIT, "depth", depthImage, depthMemory, depthImageView);
}

bool RenderTarget::CreateRenderPass()
{
    // Colour is index 0 and depth index 1. The references below, the view list in
    // CreateFramebuffer and the clear values in Begin all depend on this order.
    VkAttachmentDescription attachments[2] = {
        ColorAttachment(),
        DescribeAttachment(kTargetDepthFormat, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_CLEAR,
                           VK_ATTACHMENT_STORE_OP_STORE, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL)};

    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;
    subpass.pDepthStencilAttachment = &depthRef;

    const VkSubpassDependency dependency = ColorDepthWriteDependency();

    if (CreateSingleSubpassRenderPass(context->device, attachments, 2, subpass, &dependency, renderPass) !=
        VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create render target render pass");
        return false;
    }
    return true;
}

bool RenderTarget::CreateFramebuffer()
{
    // The namespace qualifier is needed: inside the class, the member of the same name hides the
    // free function.
    framebuffer =
        Renderer::CreateFramebuffer(context->device, renderPass, {colorImageView, depthImageView}, width, height);
    if (framebuffer == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create render target framebuffer");
        return false;
    }
    return true;
}

bool RenderTarget::CreatePPRenderPass()
{
    // There is no depth attachment, so draws in this pass are not depth-tested, and its
    // framebuffer holds just the colour view.
    VkAttachmentDescription color = ColorAttachment();
    VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;

    // Makes colour output in this pass wait for the same stage of commands recorded before it.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;

    if (CreateSingleSubpassRenderPass(context->device, &color, 1, subpass, &dependency, postProcessRenderPass) !=
        VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create PP render pass");
        return false;
    }
    return true;
}

bool RenderTarget::CreatePPFramebuffer()
{
    // Wraps the same colour view as the main framebuffer, so post-processing output lands in the
    // image that is sampled and captured.
    postProcessFramebuffer =
        Renderer::CreateFramebuffer(context->device, postProcessRenderPass, {colorImageView}, width, height);
    if (postProcessFramebuffer == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create PP framebuffer");
        return false;
    }
    return true;
}

bool RenderTarget::CreateSampler()
{
    if (!sampler.Create(context, ClampedLinearSamplerDesc())) {
        ORVEK_LOG_ERROR(RENDER, "Failed to create render target sampler");
        return false;
    }
    return true;
}

void RenderTarget::Begin(VkCommandBuffer commandBuffer)
{
    // On a missing object only the error is logged and nothing is recorded. The caller gets no
    // return value, and End must not follow such a call, because no render pass was begun.
    if (colorImage == VK_NULL_HANDLE || renderPass == VK_NULL_HANDLE || framebuffer == VK_NULL_HANDLE) {
        ORVEK_LOG_ERROR(RENDER, "RenderTarget::Begin: null resource! color=%p pass=%p fb=%p depth=%p",
                        static_cast<void*>(colorImage), static_cast<void*>(renderPass), static_cast<void*>(framebuffer),
                        static_cast<void*>(depthImage));
        return;
    }
    // An old layout of UNDEFINED suits both a new image and one left shader-readable by End. It
    // discards the previous pixels, which the pass clears anyway.
    ImageBarrier(commandBuffer, colorImage, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                 VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                 VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // Entries are matched to attachments by index. Depth 1.0 is the far end of the 0 to 1 range
    // set in the viewport below.
    VkClearValue clearValues[2]{};
    clearValues[0].color = {{0.1f, 0.1f, 0.15f, 1.0f}};
    clearValues[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass;
    info.framebuffer = framebuffer;
    info.renderArea = {{0, 0}, {width, height}};
    info.clearValueCount = 2;
    info.pClearValues = clearValues;
    vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);
    // Viewport and scissor both cover the whole target. The height is positive, so y runs
    // downwards as is usual in Vulkan and no flip happens here.
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f, 1.0f};
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    const VkRect2D scissor{{0, 0}, {width, height}};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

void RenderTarget::End(VkCommandBuffer commandBuffer)
{
    // The pass has to end first, since the layout change below cannot be recorded inside it.
    vkCmdEndRenderPass(commandBuffer);
    // Makes the finished colour writes visible to fragment shaders. Only the colour image is
    // moved; depth keeps the layout the pass leaves it in.
    ImageBarrier(commandBuffer, colorImage, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                 VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

// Copies the colour image through a host-visible buffer and blocks until the graphics queue is
// idle, so it is costly within a frame. Any failure returns an empty vector, and some of the
// failures are logged. No other thread may use the queue meanwhile, as Vulkan requires queue
// access to be synchronized by the caller.
std::vector<uint8_t> RenderTarget::CaptureToPixels()
{
    if (context == nullptr || colorImage == VK_NULL_HANDLE || width == 0 || height == 0) {
        return {};
    }
    // From here on each early return leaves the cleanup to this object's destructor.
    Readback readback;
    readback.device = context->device;
    if (CreateFamilyCommandPool(context->device, context->graphicsQueueFamily, VK_COMMAND_POOL_CREATE_TRANSIENT_BIT,
                                readback.pool) != VK_SUCCESS) {
        return {};
    }

    // Widened before multiplying, so large targets do not wrap at 32 bits. A 1920 x 1080 target
    // needs 8,294,400 bytes.
    const VkDeviceSize size = VkDeviceSize(width) * height * 4;
    VkBufferCreateInfo bufferInfo{};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = size;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (vkCreateBuffer(context->device, &bufferInfo, nullptr, &readback.buffer) != VK_SUCCESS) {
        // Reset so the destructor does not act on whatever a failed call may have left in the
        // handle; the other failure branches do the same.
        readback.buffer = VK_NULL_HANDLE;
        return {};
    }
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(context->device, readback.buffer, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver's size is used because it may exceed the buffer's own size through alignment.
    allocInfo.allocationSize = requirements.size;
    // Host-visible memory can be mapped, and host-coherent memory needs no explicit invalidation
    // before the CPU reads it.
    allocInfo.memoryTypeIndex = context->FindMemoryType(
        requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    // UINT32_MAX marks that no memory type fits; testing it first keeps it from reaching the
    // allocation.
    if (allocInfo.memoryTypeIndex == UINT32_MAX ||
        vkAllocateMemory(context->device, &allocInfo, nullptr, &readback.memory) != VK_SUCCESS) {
        readback.memory = VK_NULL_HANDLE;
        return {};
    }
    // Memory must be bound before the buffer is used by the copy command.
    if (vkBindBufferMemory(context->device, readback.buffer, readback.memory, 0) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to bind render target staging buffer memory");
        return {};
    }

    VkCommandBufferAllocateInfo commandInfo{};

    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = readback.pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    commandInfo.commandBufferCount = 1;
    if (vkAllocateCommandBuffers(context->device, &commandInfo, &readback.commandBuffer) != VK_SUCCESS) {
        readback.commandBuffer = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to allocate render target readback command buffer");
        return {};
    }
    if (BeginOneTimeCommandBuffer(readback.commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to begin render target readback command buffer");
        return {};
    }
    // The old layout must be the real one, as left by End: naming UNDEFINED would let the driver
    // drop the pixels about to be copied. The copy also waits for fragment shaders still reading
    // the image.
    ImageBarrier(readback.commandBuffer, colorImage, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                 VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT,
                 VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
    RecordImageToBufferCopy(readback.commandBuffer, colorImage, {width, height}, readback.buffer);
    // Puts back the layout the registered texture was declared with, so sampling and further
    // captures work without another Begin and End.
    ImageBarrier(readback.commandBuffer, colorImage, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                 VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT,
                 VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
    if (vkEndCommandBuffer(readback.commandBuffer) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to end render target readback command buffer");
        return {};
    }
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &readback.commandBuffer;
    if (vkQueueSubmit(context->graphicsQueue, 1, &submit, VK_NULL_HANDLE) != VK_SUCCESS) {
        ORVEK_LOG_ERROR(RENDER, "Failed to submit render target readback commands");
        return {};
    }
    // The submit carries no fence, so this wait is what ensures the copy has finished before the
    // memory is mapped. It also waits for everything else on the queue.
    vkQueueWaitIdle(context->graphicsQueue);
    vkFreeCommandBuffers(context->device, readback.pool, 1, &readback.commandBuffer);
    // Already freed, so it is nulled to stop the destructor from freeing it again.
    readback.commandBuffer = VK_NULL_HANDLE;

    void* mapped = nullptr;
    if (vkMapMemory(context->device, readback.memory, 0, size, 0, &mapped) != VK_SUCCESS || mapped == nullptr) {
        return {};
    }
    // The conversion fills a separate vector before unmapping, because the mapped pointer is
    // invalid afterwards.
    std::vector<uint8_t> pixels =
        ConvertToRGBA8(static_cast<const uint8_t*>(mapped), size_t(width) * height, kColorFormat);
    vkUnmapMemory(context->device, readback.memory);
    return pixels;
}

void RenderTarget::Destroy()
{
    // Frames in flight may still use these objects, so nothing is released before the wait. A
    // target that was never created has neither pointer and skips it.
    if (renderer != nullptr) {
        renderer->WaitIdle();
    } else if (context != nullptr && context->device != VK_NULL_HANDLE) {
        vkDeviceWaitIdle(context->device);
    }
    // The texture entry is released while its sampler and view still exist, so it never names
    // destroyed handles. A handle of 0 means nothing was registered.
    if (bindlessHandle != 0 && releaseTexture) {
        releaseTexture(bindlessHandle);
    }
    bindlessHandle = 0;
    sampler.Destroy();
    if (context != nullptr && context->device != VK_NULL_HANDLE) {
        VkDevice device = context->device;
        // Generic over the handle type, since all the functions passed in take device, handle and
        // allocator, vkFreeMemory included. Nulling each handle makes a repeated call skip it.
        auto destroy = [&](auto& handle, auto destroyFn) {
            if (handle != VK_NULL_HANDLE) {
                destroyFn(device, handle, nullptr);
                handle = VK_NULL_HANDLE;
            }
        };
        // Users go before what they use: framebuffers before their passes and views, views before
        // images, images before their memory.
        destroy(postProcessFramebuffer, vkDestroyFramebuffer);
        destroy(postProcessRenderPass, vkDestroyRenderPass);
        destroy(framebuffer, vkDestroyFramebuffer);
        destroy(renderPass, vkDestroyRenderPass);
        destroy(depthImageView, vkDestroyImageView);
        destroy(depthImage, vkDestroyImage);
        destroy(depthMemory, vkFreeMemory);
        destroy(colorImageView, vkDestroyImageView);
        destroy(colorImage, vkDestroyImage);
        destroy(colorMemory, vkFreeMemory);
    }
    // With these cleared, a later CaptureToPixels returns empty and a second Destroy does not
    // wait. The texture hooks are kept, so the next Create can register again.
    renderer = nullptr;
    context = nullptr;
    width = 0;
    height = 0;
}

} // namespace Orvek::Renderer
