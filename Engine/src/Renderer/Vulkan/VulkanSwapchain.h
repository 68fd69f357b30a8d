#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <vector>

namespace Orvek::Renderer {

class VulkanContext;

/// The velocity attachment's format: the swapchain makes the image, the main pass describes it.
inline constexpr VkFormat kVelocityFormat = VK_FORMAT_R16G16_SFLOAT;

/// Everything whose size follows the window: swapchain images and views, depth and velocity images,
/// the multisampled attachments when MSAA is on and one framebuffer per image for the main pass.
class VulkanSwapchain {
public:
    explicit VulkanSwapchain(VulkanContext* context);
    ~VulkanSwapchain();
    VulkanSwapchain(const VulkanSwapchain&) = delete;
    VulkanSwapchain& operator=(const VulkanSwapchain&) = delete;

    /// Keeps the surface (owned by the caller) and builds swapchain, views, depth, velocity and MSAA images.
    /// Framebuffers come later, once renderPass is set.
    bool Initialize(VkSurfaceKHR surface, uint32_t width, uint32_t height);
    /// Rebuilds the framebuffers for renderPass; nothing when it is null. Only logs failures.
    void RecreateFramebuffers();
    /// Rebuilds everything at the new size; alreadyIdle skips the device wait.
    bool Recreate(uint32_t width, uint32_t height, bool alreadyIdle);
    /// Switches vsync, rebuilding the swapchain when the value changes.
    void SetVSyncEnabled(bool enabled);
    /// Only stores the count; the caller recreates.
    void SetMSAASamples(int32_t samples) { msaaSamples = samples; }
    /// Whether the images were created with transfer-source usage, so a frame can be copied out of them.
    bool SupportsReadBack() const { return readBackSupported; }

    /// Chooses the surface format; sets hdrMode (0 SDR, 1 scRGB, 2 HDR10). formats must not be empty.
    static VkSurfaceFormatKHR ChooseSwapSurfaceFormat(const std::vector<VkSurfaceFormatKHR>& formats, bool hdrRequested,
                                                      uint32_t& outHdrMode);
    /// FIFO with vsync; otherwise MAILBOX, then IMMEDIATE, then FIFO.
    static VkPresentModeKHR ChooseSwapPresentMode(const std::vector<VkPresentModeKHR>& modes, bool vsyncEnabled);
    /// The surface's current extent, or the requested size clamped to its limits when the surface leaves it open.
    static VkExtent2D ChooseExtent(const VkSurfaceCapabilitiesKHR& capabilities, uint32_t width, uint32_t height);
    /// Minimum plus one, lowered to the maximum when the surface has one.
    static uint32_t ChooseImageCount(const VkSurfaceCapabilitiesKHR& capabilities);

    VulkanContext* context;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkFormat imageFormat = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{0, 0};
    std::vector<VkImage> images;
    std::vector<VkImageView> imageViews;
    std::vector<VkFramebuffer> framebuffers;
    VkRenderPass renderPass = VK_NULL_HANDLE; ///< the renderer's main pass, not owned
    VkImage depthImage = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory = VK_NULL_HANDLE;
    VkImageView depthImageView = VK_NULL_HANDLE;
    VkFormat depthFormat = VK_FORMAT_D32_SFLOAT;
    VkImage velocityImage = VK_NULL_HANDLE;
    VkDeviceMemory velocityMemory = VK_NULL_HANDLE;
    VkImageView velocityImageView = VK_NULL_HANDLE;
    int32_t msaaSamples = 1;
    VkImage msaaColorImage = VK_NULL_HANDLE;
    VkDeviceMemory msaaColorMemory = VK_NULL_HANDLE;
    VkImageView msaaColorImageView = VK_NULL_HANDLE;
    VkImage msaaDepthImage = VK_NULL_HANDLE;
    VkDeviceMemory msaaDepthMemory = VK_NULL_HANDLE;
    VkImageView msaaDepthImageView = VK_NULL_HANDLE;
    VkImage msaaVelocityImage = VK_NULL_HANDLE;
    VkDeviceMemory msaaVelocityMemory = VK_NULL_HANDLE;
    VkImageView msaaVelocityImageView = VK_NULL_HANDLE;
    bool vsyncEnabled = false;
    VkPresentModeKHR presentMode = VK_PRESENT_MODE_MAILBOX_KHR;
    bool hdrRequested = false; ///< asks the next creation for an HDR format; the player never sets it
    uint32_t hdrMode = 0;
    bool readBackSupported = false; ///< set by each creation from the surface's supported usage

private:
    /// One image with memory and view; the handles are left null on failure.
    struct Attachment {
        VkImage* image;
        VkDeviceMemory* memory;
        VkImageView* view;
    };

    bool CreateSwapchain(uint32_t width, uint32_t height);
    bool CreateImageViews();
    bool CreateDepthResources();
    bool CreateVelocityResources();
    bool CreateMSAAResources();
    bool CreateMSAAAttachment(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect, const char* name,
                              Attachment target);
    void DestroyFramebuffers();
    void DestroyAttachment(Attachment target);
    void DestroyMSAAResources();
    void DestroyImageViews();
    void DestroySwapchain();
    void DestroyAll();
    VkFormat ChooseDepthFormat() const;
};

} // namespace Orvek::Renderer
