/*
 * Chooses format, present mode, size and image count for a surface, then builds the swapchain and
 * the depth, velocity and multisampled images that go with it. Initialize and Recreate share one
 * order of steps, because later steps read what earlier ones stored: extent and imageFormat come
 * from CreateSwapchain, depthFormat from CreateDepthResources. Framebuffers come separately, since
 * they need the render pass that the renderer makes from these formats and assigns here.
 * DestroyAll takes everything down in reverse order, including what a failed creation left behind.
 */
#include "Renderer/Vulkan/VulkanSwapchain.h"

#include <algorithm>
#include <atomic>

#include "Logging/Logger.h"
#include "Renderer/Vulkan/VulkanAttachments.h"
#include "Renderer/Vulkan/VulkanContext.h"

namespace Orvek::Renderer {
namespace {

// The present modes are listed once per process, however often the swapchain is rebuilt.
std::atomic<bool> sPresentModesLogged{false};

const char* PresentModeName(VkPresentModeKHR mode)
{
    switch (mode) {
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return "IMMEDIATE";
    case VK_PRESENT_MODE_MAILBOX_KHR: return "MAILBOX";
    case VK_PRESENT_MODE_FIFO_KHR: return "FIFO";
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return "FIFO_RELAXED";
    default: return "UNKNOWN";
    }
}

// The strings fill AttachmentMessages by position, so their order must follow its fields. The
// second one takes just a name, the others a name and a result code.
constexpr AttachmentMessages kSingleSampleMessages{
    "Failed to create %s image: %d", "Failed to find suitable memory type for %s buffer",
    "Failed to allocate %s image memory: %d", "Failed to bind %s image memory: %d",
    "Failed to create %s image view: %d"};

constexpr AttachmentMessages kMSAAMessages{"Failed to create MSAA %s image: %d", "No suitable memory type for MSAA %s",
                                           "Failed to allocate MSAA %s memory: %d", "Failed to bind MSAA %s memory: %d",
                                           "Failed to create MSAA %s image view: %d"};

} // namespace

VulkanSwapchain::VulkanSwapchain(VulkanContext* inContext) : context(inContext) {}

VulkanSwapchain::~VulkanSwapchain() { DestroyAll(); }

// Picks the surface format and always writes outHdrMode: 1 for scRGB, 2 for HDR10, 0 for
// everything else. With HDR requested, scRGB is tried before HDR10, and if neither is offered the
// choice goes on as without HDR. The list must not be empty, because its first entry is the last
// resort; CreateSwapchain checks that.
VkSurfaceFormatKHR VulkanSwapchain::ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats,
                                                            bool hdrRequested, uint32_t& outHdrMode)
{
    // Format and colour space must match as a pair, since a surface can offer one format with
    // several colour spaces. The result points into formats, or is null.
    auto find = [&](VkFormat format, VkColorSpaceKHR space) -> const VkSurfaceFormatKHR* {
        for (const VkSurfaceFormatKHR& candidate : formats) {
            if (candidate.format == format && candidate.colorSpace == space) {
                return &candidate;
            }
        }
        return nullptr;
    };
    if (hdrRequested) {
        if (auto* scrgb = find(VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT)) {
            outHdrMode = 1;
            ORVEK_LOG_INFO(RENDER, "HDR: selected scRGB (FP16 linear)");
            return *scrgb;
        }
        if (auto* hdr10 = find(VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_ST2084_EXT)) {
            outHdrMode = 2;
            ORVEK_LOG_INFO(RENDER, "HDR: selected HDR10 (10-bit PQ/ST.2084)");
            return *hdr10;
        }
        ORVEK_LOG_WARN(RENDER, "HDR requested but no HDR surface format available, falling back to SDR");
    }
    outHdrMode = 0;
    if (auto* srgb = find(VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR)) {
        return *srgb;
    }
    return formats.front();
}

VkPresentModeKHR VulkanSwapchain::ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsyncEnabled)
{
    // exchange returns the old value, so just the first call in the process sees false and prints
    // the list.
    if (!sPresentModesLogged.exchange(true)) {
        for (VkPresentModeKHR mode : modes) {
            ORVEK_LOG_INFO(RENDER, "  Available present mode: %s", PresentModeName(mode));
        }
    }
    // FIFO is returned without looking in the list, because Vulkan requires every surface that can
    // present to support it. The same holds for the fallback at the end.
    if (vsyncEnabled) {
        ORVEK_LOG_INFO(RENDER, "Selected present mode: FIFO (VSync ON)");
        return VK_PRESENT_MODE_FIFO_KHR;
    }
    // With VSync off, MAILBOX is preferred because it doesn't tear and doesn't block on the
    // display; IMMEDIATE may tear.
    auto offered = [&](VkPresentModeKHR mode) { return std::find(modes.begin(), modes.end(), mode) != modes.end(); };
    if (offered(VK_PRESENT_MODE_MAILBOX_KHR)) {
        ORVEK_LOG_INFO(RENDER, "Selected present mode: MAILBOX (VSync OFF)");
        return VK_PRESENT_MODE_MAILBOX_KHR;
    }
    if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR)) {
        ORVEK_LOG_INFO(RENDER, "Selected present mode: IMMEDIATE (VSync OFF, MAILBOX unavailable)");
        return VK_PRESENT_MODE_IMMEDIATE_KHR;
    }
    ORVEK_LOG_WARN(RENDER, "Selected present mode: FIFO (VSync fallback — no other modes available)");
    return VK_PRESENT_MODE_FIFO_KHR;
}

// A current width of UINT32_MAX means that the surface leaves the size to the swapchain. In that
// case the request is clamped to the limits, so a width of 5000 with a maximum of 4096 gives 4096.
// Otherwise the surface dictates the size and the requested width and height are ignored.
VkExtent2D VulkanSwapchain::ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t width, uint32_t height)
{
    if (capabilities.currentExtent.width != UINT32_MAX) {
        return capabilities.currentExtent;
    }
    return {std::clamp(width, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            std::clamp(height, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// One image more than the minimum, so that acquiring is less likely to wait on the driver. A
// maximum of 0 means no limit: minimum 2 and maximum 0 give 3, while minimum 2 and maximum 2 give
// 2.
uint32_t VulkanSwapchain::ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    uint32_t count = capabilities.minImageCount + 1;
    if (capabilities.maxImageCount != 0 && count > capabilities.maxImageCount) {
        count = capabilities.maxImageCount;
    }
    return count;
}

// Creates the swapchain and its images but no framebuffers; those follow when the renderer has set
// renderPass and calls RecreateFramebuffers. On false, what was made so far stays in the members
// until DestroyAll.
bool VulkanSwapchain::Initialize(VkSurfaceKHR inSurface, uint32_t width, uint32_t height)
{
    surface = inSurface;
    if (!CreateSwapchain(width, height) || !CreateImageViews() || !CreateDepthResources() ||
        !CreateVelocityResources()) {
        return false;
    }
    return msaaSamples < 2 || CreateMSAAResources();
}

// Queries the surface, creates the swapchain and fetches its images. The members swapchain and
// images must be free of old handles, which Recreate ensures through DestroyAll. extent and
// imageFormat are written at the end, so a failure leaves the earlier values in place, and a retry
// can still ask for the old extent.
bool VulkanSwapchain::CreateSwapchain(uint32_t width, uint32_t height)
{
    VkPhysicalDevice physical = context->physicalDevice;
    VkSurfaceCapabilitiesKHR capabilities{};
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical, surface, &capabilities);
    uint32_t formatCount = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &formatCount, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(formatCount);
    if (formatCount > 0) {
        vkGetPhysicalDeviceSurfaceFormatsKHR(physical, surface, &formatCount, formats.data());
        // The second call may return fewer entries than the first one counted, so the list is cut
        // to what was really written.
        formats.resize(formatCount);
    }
    uint32_t modeCount = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &modeCount, nullptr);
    std::vector<VkPresentModeKHR> modes(modeCount);
    if (modeCount > 0) {
        vkGetPhysicalDeviceSurfacePresentModesKHR(physical, surface, &modeCount, modes.data());
        modes.resize(modeCount);
    }
    // The choosers below depend on this check, as the format choice may take the first entry.
    if (formats.empty() || modes.empty()) {
        ORVEK_LOG_ERROR(RENDER, "Swapchain not supported");
        return false;
    }

    const VkSurfaceFormatKHR surfaceFormat = ChooseSwapSurfaceFormat(formats, hdrRequested, hdrMode);
    presentMode = ChooseSwapPresentMode(modes, vsyncEnabled);
    const VkExtent2D chosenExtent = ChooseExtent(capabilities, width, height);
    const uint32_t imageCount = ChooseImageCount(capabilities);

    VkSwapchainCreateInfoKHR info{};

    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = imageCount;
    info.imageFormat = surfaceFormat.format;
    info.imageColorSpace = surfaceFormat.colorSpace;
    info.imageExtent = chosenExtent;
    info.imageArrayLayers = 1;
    // Copying out of the images (frame capture) needs transfer-source usage, which not every surface offers.
    const bool transferSource = (capabilities.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (transferSource ? VK_IMAGE_USAGE_TRANSFER_SRC_BIT : 0);
    const uint32_t families[2] = {context->graphicsQueueFamily, context->presentQueueFamily};
    // Images used by two queue families are shared concurrently, which spares ownership transfers
    // between them. Graphics family 0 with present family 2 is concurrent; 0 with 0, or an unset
    // present family (UINT32_MAX), is exclusive.
    if (context->presentQueueFamily != UINT32_MAX && families[0] != families[1]) {
        info.imageSharingMode = VK_SHARING_MODE_CONCURRENT;
        info.queueFamilyIndexCount = 2;
        info.pQueueFamilyIndices = families;
    } else {
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    }
    info.preTransform = capabilities.currentTransform;
    info.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    info.presentMode = presentMode;
    info.clipped = VK_TRUE;
    // There is no old swapchain to hand over, because Recreate destroys it before this runs.
    info.oldSwapchain = VK_NULL_HANDLE;
    VkResult result = vkCreateSwapchainKHR(context->device, &info, nullptr, &swapchain);
    if (result != VK_SUCCESS) {
        swapchain = VK_NULL_HANDLE;
        ORVEK_LOG_ERROR(RENDER, "Failed to create swapchain: %d", static_cast<int>(result));
        return false;
    }

    uint32_t count = 0;
    result = vkGetSwapchainImagesKHR(context->device, swapchain, &count, nullptr);
    if (result != VK_SUCCESS) {
        // The new swapchain stays in its member on this path and the next one, and DestroyAll
        // releases it.
        ORVEK_LOG_ERROR(RENDER, "Failed to get swapchain image count: %d", static_cast<int>(result));
        return false;
    }
    images.resize(count);
    result = vkGetSwapchainImagesKHR(context->device, swapchain, &count, images.data());
    if (result != VK_SUCCESS) {
        images.clear();
        ORVEK_LOG_ERROR(RENDER, "Failed to get swapchain images: %d", static_cast<int>(result));
        return false;
    }
    // The driver may have chosen more images than minImageCount asked for, so the count used from
    // here on is the returned one.
    images.resize(count);
    imageFormat = surfaceFormat.format;
    extent = chosenExtent;
    readBackSupported = transferSource;
    ORVEK_LOG_INFO(RENDER, "Swapchain created: %dx%d, format: %d, images: %u", static_cast<int>(extent.width),
                   static_cast<int>(extent.height), static_cast<int>(imageFormat), count);
    return true;
}

// Makes one view for each swapchain image. The list is filled with null handles first, so after a
// failure DestroyImageViews can tell the views that exist from those that don't.
bool VulkanSwapchain::CreateImageViews()
{
    imageViews.assign(images.size(), VK_NULL_HANDLE);
    for (size_t i = 0; i < images.size(); ++i) {
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = images[i];
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        info.format = imageFormat;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        const VkResult result = vkCreateImageView(context->device, &info, nullptr, &imageViews[i]);
        if (result != VK_SUCCESS) {
            imageViews[i] = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER, "Failed to create image view %zu: %d", i, static_cast<int>(result));
            return false;
        }
    }
    return true;
}

// Returns the first format that the device can use as a depth attachment with optimal tiling. The
// format without stencil comes first, since just the depth aspect is used here. D32_SFLOAT is also
// the answer when none of them qualifies.
VkFormat VulkanSwapchain::ChooseDepthFormat() const
{
    for (VkFormat format : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT, VK_FORMAT_D24_UNORM_S8_UINT}) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(context->physicalDevice, format, &properties);
        if (properties.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) {
            return format;
        }
    }
    return VK_FORMAT_D32_SFLOAT;
}

// Sets depthFormat as well, which the multisampled depth image and the renderer's pass both read
// afterwards. The image is made with one sample whatever msaaSamples says.
bool VulkanSwapchain::CreateDepthResources()
{
    depthFormat = ChooseDepthFormat();
    const AttachmentSpec desc{extent, depthFormat, VK_SAMPLE_COUNT_1_BIT,
                              // Transfer: ray tracing clears it once before its first traced frame.
                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                              VK_IMAGE_ASPECT_DEPTH_BIT, "depth", &kSingleSampleMessages};
    if (!CreateAttachmentImage(context, desc, depthImage, depthMemory, depthImageView)) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Depth buffer created: format %d, %dx%d", static_cast<int>(depthFormat),
                   static_cast<int>(extent.width), static_cast<int>(extent.height));
    return true;
}

// Needed with and without MSAA: the main pass writes this image directly at one sample and
// resolves into it at two or more.
bool VulkanSwapchain::CreateVelocityResources()
{
    const AttachmentSpec desc{extent, kVelocityFormat, VK_SAMPLE_COUNT_1_BIT,
                              // Transfer: ray tracing clears it once, before a main pass has written it.
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                  VK_IMAGE_USAGE_TRANSFER_DST_BIT,
                              VK_IMAGE_ASPECT_COLOR_BIT, "velocity", &kSingleSampleMessages};
    if (!CreateAttachmentImage(context, desc, velocityImage, velocityMemory, velocityImageView)) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "Velocity buffer created: RG16F, %dx%d", static_cast<int>(extent.width),
                   static_cast<int>(extent.height));
    return true;
}

bool VulkanSwapchain::CreateMSAAAttachment(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect,
                                           const char* name, Attachment target)
{
    // msaaSamples can be cast because the flag values equal the counts, so 4 becomes
    // VK_SAMPLE_COUNT_4_BIT. Transient usage fits images whose contents are dropped at the end of
    // the pass, and Vulkan doesn't allow it together with sampled or transfer usage, so those
    // flags must not be added to usage.
    const AttachmentSpec desc{extent,
                              format,
                              static_cast<VkSampleCountFlagBits>(msaaSamples),
                              usage | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT,
                              aspect,
                              name,
                              &kMSAAMessages};
    return CreateAttachmentImage(context, desc, *target.image, *target.memory, *target.view);
}

// Multisampled partners of colour, depth and velocity. Each must have the format of its
// single-sample counterpart, because a resolve needs equal formats; hence imageFormat and
// depthFormat must be set before this runs. A failure stops at once and leaves the finished ones
// to DestroyMSAAResources.
bool VulkanSwapchain::CreateMSAAResources()
{
    if (!CreateMSAAAttachment(imageFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_ASPECT_COLOR_BIT, "color",
                              {&msaaColorImage, &msaaColorMemory, &msaaColorImageView}) ||
        !CreateMSAAAttachment(depthFormat, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT,
                              "depth", {&msaaDepthImage, &msaaDepthMemory, &msaaDepthImageView}) ||
        !CreateMSAAAttachment(kVelocityFormat, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_IMAGE_ASPECT_COLOR_BIT,
                              "velocity", {&msaaVelocityImage, &msaaVelocityMemory, &msaaVelocityImageView})) {
        return false;
    }
    ORVEK_LOG_INFO(RENDER, "MSAA resources created: %dx samples, %dx%d", msaaSamples, static_cast<int>(extent.width),
                   static_cast<int>(extent.height));
    return true;
}

// Makes one framebuffer per swapchain image. The swapchain view differs between them, while
// velocity, depth and the multisampled views are shared by all. Does nothing without a render
// pass. The old framebuffers are destroyed without a wait, so the GPU must be done with them.
void VulkanSwapchain::RecreateFramebuffers()
{
    if (renderPass == VK_NULL_HANDLE) {
        return;
    }
    DestroyFramebuffers();
    framebuffers.assign(imageViews.size(), VK_NULL_HANDLE);
    const bool msaa = msaaSamples >= 2;
    for (size_t i = 0; i < imageViews.size(); ++i) {
        // Five is the MSAA case, three the plain one. The order must match the attachments of
        // VulkanRenderer::CreateRenderPass: colour, velocity, depth, then the two resolve targets.
        VkImageView attachments[5];
        uint32_t count = 0;
        if (msaa) {
            attachments[count++] = msaaColorImageView;
            attachments[count++] = msaaVelocityImageView;
            attachments[count++] = msaaDepthImageView;
            attachments[count++] = imageViews[i];
            attachments[count++] = velocityImageView;
        } else {
            attachments[count++] = imageViews[i];
            attachments[count++] = velocityImageView;
            attachments[count++] = depthImageView;
        }
        VkFramebufferCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = renderPass;
        info.attachmentCount = count;
        info.pAttachments = attachments;
        info.width = extent.width;
        info.height = extent.height;
        info.layers = 1;
        const VkResult result = vkCreateFramebuffer(context->device, &info, nullptr, &framebuffers[i]);
        if (result != VK_SUCCESS) {
            framebuffers[i] = VK_NULL_HANDLE;
            ORVEK_LOG_ERROR(RENDER,
                            msaa ? "Failed to create MSAA framebuffer %zu: %d" : "Failed to create framebuffer %zu: %d",
                            i, static_cast<int>(result));
            // One failure gives up the whole set: with i at 2, framebuffers 0 and 1 are destroyed.
            // The list keeps its length but holds null handles, which DestroyFramebuffers skips.
            for (size_t j = 0; j < i; ++j) {
                vkDestroyFramebuffer(context->device, framebuffers[j], nullptr);
                framebuffers[j] = VK_NULL_HANDLE;
            }
            return;
        }
    }
}

// Destroys everything and builds it again at the given size. Pass alreadyIdle as true just when
// the device has been waited for; otherwise the wait happens here, because the GPU may still be
// using the images. A false return leaves a partly built swapchain that the next Recreate or
// DestroyAll clears.
bool VulkanSwapchain::Recreate(uint32_t width, uint32_t height, bool alreadyIdle)
{
    if (!alreadyIdle) {
        vkDeviceWaitIdle(context->device);
    }
    DestroyAll();
    if (!CreateSwapchain(width, height) || !CreateImageViews()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate swapchain");
        return false;
    }
    if (!CreateDepthResources()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate depth resources");
        return false;
    }
    if (!CreateVelocityResources()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate velocity resources");
        return false;
    }
    if (msaaSamples >= 2 && !CreateMSAAResources()) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate MSAA resources");
        return false;
    }
    // With the pass set, as for a resize, the framebuffers are renewed here.
    // VulkanRenderer::SetMSAASamples nulls it first, so that they wait for the new pass.
    if (renderPass != VK_NULL_HANDLE) {
        RecreateFramebuffers();
    }
    return true;
}

void VulkanSwapchain::SetVSyncEnabled(bool enabled)
{
    if (enabled == vsyncEnabled) {
        return;
    }
    // Stored before Recreate, because CreateSwapchain reads it to choose the present mode.
    vsyncEnabled = enabled;
    ORVEK_LOG_INFO(RENDER, "VSync %s, recreating swapchain...", enabled ? "enabled" : "disabled");
    if (!Recreate(extent.width, extent.height, false)) {
        ORVEK_LOG_ERROR(RENDER, "Failed to recreate swapchain for VSync change");
    }
}

void VulkanSwapchain::DestroyFramebuffers()
{
    for (VkFramebuffer& framebuffer : framebuffers) {
        if (framebuffer != VK_NULL_HANDLE) {
            vkDestroyFramebuffer(context->device, framebuffer, nullptr);
            framebuffer = VK_NULL_HANDLE;
        }
    }
    framebuffers.clear();
}

// target holds pointers to the members, so the handles are nulled in place and a second call does
// nothing. The view goes before its image and the image before the memory bound to it.
void VulkanSwapchain::DestroyAttachment(Attachment target)
{
    if (*target.view != VK_NULL_HANDLE) {
        vkDestroyImageView(context->device, *target.view, nullptr);
        *target.view = VK_NULL_HANDLE;
    }
    if (*target.image != VK_NULL_HANDLE) {
        vkDestroyImage(context->device, *target.image, nullptr);
        *target.image = VK_NULL_HANDLE;
    }
    if (*target.memory != VK_NULL_HANDLE) {
        vkFreeMemory(context->device, *target.memory, nullptr);
        *target.memory = VK_NULL_HANDLE;
    }
}

void VulkanSwapchain::DestroyMSAAResources()
{
    DestroyAttachment({&msaaColorImage, &msaaColorMemory, &msaaColorImageView});
    DestroyAttachment({&msaaDepthImage, &msaaDepthMemory, &msaaDepthImageView});
    DestroyAttachment({&msaaVelocityImage, &msaaVelocityMemory, &msaaVelocityImageView});
}

void VulkanSwapchain::DestroyImageViews()
{
    for (VkImageView& view : imageViews) {
        if (view != VK_NULL_HANDLE) {
            vkDestroyImageView(context->device, view, nullptr);
            view = VK_NULL_HANDLE;
        }
    }
    imageViews.clear();
}

// The images belong to the swapchain and go with it, so the list is cleared without destroying
// them one by one. Their views must be gone already.
void VulkanSwapchain::DestroySwapchain()
{
    if (swapchain != VK_NULL_HANDLE) {
        vkDestroySwapchainKHR(context->device, swapchain, nullptr);
        swapchain = VK_NULL_HANDLE;
    }
    images.clear();
    readBackSupported = false;
}

// Can be called repeatedly and on a partly built swapchain, because the helpers skip null handles
// and null what they destroy. Doesn't wait for the GPU; that is up to the caller. renderPass is
// left alone, as the renderer owns it.
void VulkanSwapchain::DestroyAll()
{
    if (context == nullptr || context->device == VK_NULL_HANDLE) {
        return;
    }
    // Framebuffers go first since they refer to the views destroyed after them, and the swapchain
    // goes last since its images back imageViews.
    DestroyFramebuffers();
    DestroyMSAAResources();
    DestroyAttachment({&velocityImage, &velocityMemory, &velocityImageView});
    DestroyAttachment({&depthImage, &depthMemory, &depthImageView});
    DestroyImageViews();
    DestroySwapchain();
}

} // namespace Orvek::Renderer
