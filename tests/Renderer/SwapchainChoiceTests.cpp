/*
 * Checks the choices made when a swapchain is set up: surface format, present mode, extent and
 * image count. The choosers are static functions that take plain lists and capability structs, so
 * the tests run without a window or a Vulkan device.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Renderer/Vulkan/VulkanSwapchain.h"
#include "Support/LogCapture.h"

namespace Orvek::Renderer {
namespace {

TEST(SwapchainChoiceTest, SurfaceFormat)
{
    const VkSurfaceFormatKHR srgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR unorm{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR scrgb{VK_FORMAT_R16G16B16A16_SFLOAT, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
    const VkSurfaceFormatKHR hdr10{VK_FORMAT_A2B10G10R10_UNORM_PACK32, VK_COLOR_SPACE_HDR10_ST2084_EXT};
    struct Case {
        std::vector<VkSurfaceFormatKHR> offered;
        bool hdr;
        VkFormat expected;
        uint32_t mode;
    };
    // Preference decides, not list order: sRGB wins although UNORM comes first, and scRGB wins
    // over an earlier HDR10. Without the HDR request an offered scRGB format is passed over, and a
    // request that no format can meet falls back to mode 0.
    const Case cases[] = {
        {{unorm, srgb}, false, VK_FORMAT_B8G8R8A8_SRGB, 0},
        {{unorm, scrgb}, false, VK_FORMAT_B8G8R8A8_UNORM, 0},
        {{hdr10, scrgb, srgb}, true, VK_FORMAT_R16G16B16A16_SFLOAT, 1},
        {{srgb, hdr10}, true, VK_FORMAT_A2B10G10R10_UNORM_PACK32, 2},
        {{unorm, srgb}, true, VK_FORMAT_B8G8R8A8_SRGB, 0},
    };
    for (const Case& c : cases) {
        // 99 is not an expected value, so a chooser that forgets to write the mode fails.
        uint32_t mode = 99;
        EXPECT_EQ(VulkanSwapchain::ChooseSwapSurfaceFormat(c.offered, c.hdr, mode).format, c.expected);
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(SwapchainChoiceTest, PresentModeAndItsListLoggedOnce)
{
    Testing::LogCapture log;
    using Modes = std::vector<VkPresentModeKHR>;
    const Modes all{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR};
    EXPECT_EQ(VulkanSwapchain::ChooseSwapPresentMode(all, true), VK_PRESENT_MODE_FIFO_KHR);
    // Without vsync the order is mailbox, immediate, then FIFO, the mode Vulkan requires surfaces
    // to support.
    EXPECT_EQ(VulkanSwapchain::ChooseSwapPresentMode(all, false), VK_PRESENT_MODE_MAILBOX_KHR);
    EXPECT_EQ(
        VulkanSwapchain::ChooseSwapPresentMode(Modes{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR}, false),
        VK_PRESENT_MODE_IMMEDIATE_KHR);
    EXPECT_EQ(VulkanSwapchain::ChooseSwapPresentMode(Modes{VK_PRESENT_MODE_FIFO_KHR}, false), VK_PRESENT_MODE_FIFO_KHR);
    EXPECT_TRUE(log.Contains("Selected present mode: FIFO (VSync fallback — no other modes available)"));
    // Logging the list on each of the four calls would give 3 + 3 + 2 + 1 = 9 lines. The upper
    // bound also accepts none, in case the list was logged before this capture began.
    EXPECT_LE(log.Count("Available present mode:"), 3u);
}

TEST(SwapchainChoiceTest, ExtentAndImageCount)
{
    VkSurfaceCapabilitiesKHR caps{};
    caps.currentExtent = {800, 600};
    caps.minImageExtent = {100, 100};
    caps.maxImageExtent = {1000, 1000};
    EXPECT_EQ(VulkanSwapchain::ChooseExtent(caps, 5000, 5000).width, 800u);
    // Vulkan uses this value to say that the surface has no size of its own, so the requested size
    // counts and is clamped to the limits. Above, the fixed 800x600 overrode the request.
    caps.currentExtent = {UINT32_MAX, UINT32_MAX};
    const VkExtent2D clamped = VulkanSwapchain::ChooseExtent(caps, 5000, 50);
    EXPECT_EQ(clamped.width, 1000u);
    EXPECT_EQ(clamped.height, 100u);

    caps.minImageCount = 2;
    // Zero means no upper limit in Vulkan. Clamping to it literally would give no images; the
    // result is the minimum plus one, 3.
    caps.maxImageCount = 0;
    EXPECT_EQ(VulkanSwapchain::ChooseImageCount(caps), 3u);
    // Now the limit is real and cuts the wanted 3 back to 2.
    caps.maxImageCount = 2;
    EXPECT_EQ(VulkanSwapchain::ChooseImageCount(caps), 2u);
}

} // namespace
} // namespace Orvek::Renderer
