/*
 * Checks the OIDN and OptiX denoisers without a device: both fail to initialise with one log
 * message, while quality and image registration still work on the uninitialised object.
 */
#include <gtest/gtest.h>

#include "Renderer/RayTracing/VendorDenoisers.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;

TEST(VendorDenoiserTest, BothPlaceholdersSayTheyAreMissingAndFail)
{
    Testing::LogCapture log;
    Renderer::OIDNDenoiser oidn(nullptr);
    Renderer::OptiXDenoiser optix(nullptr);
    EXPECT_FALSE(oidn.Initialize(64, 64));
    EXPECT_FALSE(optix.Initialize(64, 64));
    EXPECT_EQ(log.Count("OIDN denoiser not available (ORVEK_RAYTRACING_OIDN=OFF)"), 1u);
    EXPECT_EQ(log.Count("OptiX denoiser not available (compiled without ORVEK_RAYTRACING_OPTIX)"), 1u);
    // A new size tries again; the same size does not.
    optix.Resize(64, 64);
    optix.Resize(32, 32);
    // One message comes from Initialize and one from the resize to 32 x 32; repeating 64 x 64 adds
    // none.
    EXPECT_EQ(log.Count("OptiX denoiser not available"), 2u);
}

TEST(VendorDenoiserTest, TheOIDNQualityIsTakenUnsignedAndKeptAtMostTwo)
{
    Renderer::OIDNDenoiser oidn(nullptr);
    // Taken as unsigned, -1 becomes the largest value and so ends at 2, not 0.
    for (const auto& [asked, kept] :
         {std::pair{0, 0u}, std::pair{1, 1u}, std::pair{2, 2u}, std::pair{7, 2u}, std::pair{-1, 2u}}) {
        oidn.SetQuality(asked);
        EXPECT_EQ(oidn.GetQuality(), kept) << asked;
    }
}

TEST(VendorDenoiserTest, RegisteredImagesAreKeptByViewAndANullViewIsIgnored)
{
    Renderer::OIDNDenoiser oidn(nullptr);
    const auto view = reinterpret_cast<VkImageView>(uintptr_t{0x10});
    oidn.RegisterImage(view, VK_NULL_HANDLE, VK_FORMAT_R16_SFLOAT);
    oidn.RegisterImage(view, VK_NULL_HANDLE, VK_FORMAT_R16G16B16A16_SFLOAT);
    oidn.RegisterImage(VK_NULL_HANDLE, VK_NULL_HANDLE, VK_FORMAT_R16_SFLOAT);
    // The second call with the same view adds no entry, even though its format differs.
    EXPECT_EQ(oidn.GetRegisteredCount(), 1u);
}

} // namespace
