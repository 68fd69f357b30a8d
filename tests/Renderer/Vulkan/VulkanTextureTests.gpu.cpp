/*
 * Checks textures on a real Vulkan device by uploading pixels, letting the image build its mip
 * chain and reading the stored bytes back with ReadMipLevel. File loads go through a ContentSource
 * rooted at a temporary folder, into which the test first writes its input. A refused file load is
 * judged on three things together: the false result, the logged reason caught by LogCapture, and a
 * texture that is no longer valid. Size and anisotropy limits are asked from the device under
 * test, so those expected numbers differ between machines.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image_write.h>
#pragma GCC diagnostic pop

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "Build/ContentSource.h"
#include "Renderer/Texture.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Renderer/Vulkan/VulkanSampler.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

using namespace Orvek::Renderer;
using Orvek::Testing::LogCapture;

namespace {

// Adds nothing to the base fixture, which supplies Context(); it only gives these tests a suite
// name of their own.
class VulkanTextureTest : public Orvek::Testing::VulkanTest {};

// Linear format, so a blit averages the stored values directly.
constexpr VkFormat kUnorm = VK_FORMAT_R8G8B8A8_UNORM;

// Red and green are complements while blue and alpha are constant, so averaging must pull the
// first two to the middle and leave the others alone. Pixel (0,0) is 255,0,100,255 and its
// neighbour (1,0) is 0,255,100,255. Rows are packed without padding.
std::vector<uint8_t> Checkerboard(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> pixels(width * height * 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t v = ((x + y) % 2 == 0) ? 255 : 0;
            uint8_t* p = &pixels[(y * width + x) * 4];
            p[0] = v;
            p[1] = static_cast<uint8_t>(255 - v);
            p[2] = 100;
            p[3] = 255;
        }
    }
    return pixels;
}

TEST_F(VulkanTextureTest, EveryMipLevelIsFilledFromTheOneAbove)
{
    VulkanImage image(Context());
    const std::vector<uint8_t> pixels = Checkerboard(64, 32);
    ASSERT_TRUE(image.CreateFromData(pixels.data(), 64, 32, 4, kUnorm));
    // The longer side decides the length of the chain: 64, 32, 16, 8, 4, 2, 1 makes 7 levels.
    ASSERT_EQ(image.GetMipLevels(), 7u);

    std::vector<uint8_t> level0;
    ASSERT_TRUE(image.ReadMipLevel(0, 4, level0));
    EXPECT_EQ(level0, pixels);

    // A 2x2 box of a checkerboard averages to the middle grey; every lower level stays there.
    for (uint32_t level : {1u, 3u, 6u}) {
        std::vector<uint8_t> mip;
        ASSERT_TRUE(image.ReadMipLevel(level, 4, mip)) << level;
        // The shorter side reaches 1 first and must stay there: at level 6 the width is 64 >> 6 =
        // 1, but 32 >> 6 is 0 and would make the expected size zero.
        const uint32_t width = std::max(1u, 64u >> level);
        const uint32_t height = std::max(1u, 32u >> level);
        ASSERT_EQ(mip.size(), static_cast<size_t>(width) * height * 4) << level;
        for (size_t i = 0; i < mip.size(); i += 4) {
            // Two texels of 255 and two of 0 average to 127.5, which a device may round either way
            // and round again on each level, hence the tolerance of 2. Blue and alpha have equal
            // inputs, so they must match exactly.
            EXPECT_NEAR(mip[i + 0], 127, 2) << "level " << level;
            EXPECT_NEAR(mip[i + 1], 127, 2) << "level " << level;
            EXPECT_EQ(mip[i + 2], 100) << "level " << level;
            EXPECT_EQ(mip[i + 3], 255) << "level " << level;
        }
    }
    // Levels run from 0 to 6, so 7 is the first index past the end.
    EXPECT_FALSE(image.ReadMipLevel(7, 4, level0));
}

TEST_F(VulkanTextureTest, SolidColorIsOneOpaqueTexelWithNearestSampling)
{
    Texture texture(Context());
    ASSERT_TRUE(texture.CreateSolidColor(255, 0, 0, 255));
    EXPECT_TRUE(texture.IsValid());
    EXPECT_EQ(texture.GetWidth(), 1u);
    EXPECT_EQ(texture.GetImage()->GetMipLevels(), 1u);
    EXPECT_EQ(texture.GetImage()->GetFormat(), VK_FORMAT_R8G8B8A8_SRGB);
    EXPECT_FALSE(texture.GetSampler()->IsAnisotropyEnabled());
    std::vector<uint8_t> texel;
    ASSERT_TRUE(texture.GetImage()->ReadMipLevel(0, 4, texel));
    EXPECT_EQ(texel, (std::vector<uint8_t>{255, 0, 0, 255}));
    const VkDescriptorImageInfo info = texture.GetDescriptorInfo();
    EXPECT_NE(info.sampler, VK_NULL_HANDLE);
    EXPECT_NE(info.imageView, VK_NULL_HANDLE);
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // The second Destroy finds nothing left to release and must be harmless.
    texture.Destroy();
    texture.Destroy();
    EXPECT_FALSE(texture.IsValid());
    EXPECT_EQ(texture.GetDescriptorInfo().sampler, VK_NULL_HANDLE);
}

TEST_F(VulkanTextureTest, FilesAreDecodedToFourBytesPerPixel)
{
    Orvek::Testing::TempFolder folder;
    // A 2 x 1 binary PPM: RGB only, so the alpha must come out opaque.
    const std::string ppm = std::string("P6\n2 1\n255\n") + std::string("\xFF\x00\x00\x00\x80\xFF", 6);
    // The pixel bytes contain zeros, so the string above states their length of 6; without it the
    // literal would end at its first zero byte.
    folder.WriteFile("textures/two.ppm", ppm);
    const auto content = Orvek::Build::ContentSource::FromFolder(folder.Path());
    Texture texture(Context());
    // Must exist before the load, or the message would be logged with nobody listening.
    LogCapture log;
    ASSERT_TRUE(texture.LoadFromFile(content, "textures/two.ppm", LinearSamplerDesc{}));
    EXPECT_TRUE(log.Contains("Loaded texture: "));
    EXPECT_EQ(texture.GetWidth(), 2u);
    EXPECT_EQ(texture.GetHeight(), 1u);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(texture.GetImage()->ReadMipLevel(0, 4, pixels));
    // FF 00 00 becomes 255,0,0 and 00 80 FF becomes 0,128,255, each followed by an added alpha of
    // 255.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{255, 0, 0, 255, 0, 128, 255, 255}));
}

TEST_F(VulkanTextureTest, MissingOrCorruptFilesLeaveTheTextureEmpty)
{
    Orvek::Testing::TempFolder folder;
    // Begins like a PNG but has no valid content, so the file is found and the failure comes from
    // decoding.
    folder.WriteFile("bad.png", std::string("\x89PNG not really", 15));
    const auto content = Orvek::Build::ContentSource::FromFolder(folder.Path());
    // An absolute path is refused like a missing file: the texture reads only the game's files.
    for (const std::string& path :
         {std::string("missing.png"), std::string("bad.png"), (folder / "bad.png").string()}) {
        Texture texture(Context());
        // The texture starts out valid on purpose: the failed load must also drop the old
        // contents, which an empty texture could not show.
        ASSERT_TRUE(texture.CreateSolidColor(1, 2, 3, 4));
        LogCapture log;
        EXPECT_FALSE(texture.LoadFromFile(content, path, LinearSamplerDesc{}));
        EXPECT_TRUE(log.Contains("Failed to load image: " + path));
        EXPECT_FALSE(texture.IsValid());
        EXPECT_EQ(texture.GetDescriptorInfo().imageView, VK_NULL_HANDLE);
    }
}

// A PNG signature and header naming width x height RGBA pixels, and nothing else: enough for the decoder to
// learn the size it would allocate.
std::string PngHeaderOnly(uint32_t width, uint32_t height)
{
    // 16 bytes: the 8-byte signature, the chunk length 13 in four bytes, and the chunk name. The
    // count is explicit because of the zero bytes inside.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const uint32_t side : {width, height}) {
        // PNG stores numbers with the high byte first: 12000 is 0x2EE0 and is written as 00 00 2E
        // E0.
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(static_cast<char>((side >> shift) & 0xFF));
        }
    }
    // These five bytes and the two 4-byte sides make up the 13 announced in the chunk length.
    png += std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0'); // depth 8, RGBA; the CRC is not checked
    return png;
}

TEST_F(VulkanTextureTest, HostileImageFilesAreRefusedWithTheirReason)
{
    Orvek::Testing::TempFolder folder;
    const uint32_t limit = Context()->deviceProperties.limits.maxImageDimension2D;
    // One row that is a single pixel wider than the device allows. It serves both the PNG file and
    // the in-memory case at the end.
    const std::vector<uint8_t> row(static_cast<size_t>(limit + 1) * 4, 200);
    const auto content = Orvek::Build::ContentSource::FromFolder(folder.Path());
    const std::string wide = "wide.png";
    // A stride of 0 means tightly packed rows; the writer returns 0 on failure.
    ASSERT_NE(stbi_write_png((folder / wide).c_str(), static_cast<int>(limit + 1), 1, 4, row.data(), 0), 0);
    const std::string huge = "huge.png";
    // 12000 x 12000 x 4 is 576,000,000 bytes, about 549 MiB. No pixel data follows the header, so
    // the refusal has to come from the announced size alone.
    folder.WriteFile(huge, PngHeaderOnly(12000, 12000));
    std::filesystem::create_directories(folder / "folder.png");
    // Opening a pipe for reading normally blocks until a writer appears, so the file type has to
    // be checked before the open or this test would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe.png").c_str(), 0644), 0);
    const std::string ok = "ok.ppm";
    folder.WriteFile(ok, std::string("P6\n1 1\n255\n\x10\x20\x30", 14));

    const std::string sizes =
        std::to_string(limit + 1) + "x1, limit " + std::to_string(limit) + "x" + std::to_string(limit);
    const std::pair<std::string, std::string> cases[] = {
        {wide, "Image too large for the device: " + wide + " (" + sizes + ")"},
        {huge, "Image of 12000x12000 pixels is above the decode budget of 256 MiB"},
        {"folder.png", "not a regular file"},
        {"pipe.png", "not a regular file"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        // A fresh capture for each case, so a reason logged by an earlier one cannot satisfy this
        // check.
        LogCapture log;
        Texture texture(Context());
        EXPECT_FALSE(texture.LoadFromFile(content, path, LinearSamplerDesc{}));
        EXPECT_TRUE(log.Contains(reason));
        EXPECT_FALSE(texture.IsValid());
        // The renderer goes on: the next sound file loads.
        Texture next(Context());
        EXPECT_TRUE(next.LoadFromFile(content, ok, LinearSamplerDesc{}));
    }
    // Pixels made in memory (text, SVG, GUI images) meet the same limit.
    LogCapture log;
    Texture fromData(Context());
    EXPECT_FALSE(fromData.CreateFromData(row.data(), limit + 1, 1, 4, VK_FORMAT_R8G8B8A8_SRGB, LinearSamplerDesc{}));
    EXPECT_TRUE(log.Contains("exceeds the device limit of " + std::to_string(limit)));
}

TEST_F(VulkanTextureTest, SamplerAnisotropyIsClampedToTheDevice)
{
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(Context()->physicalDevice, &properties);
    const float limit = properties.limits.maxSamplerAnisotropy;
    // On a device with a limit of 16, the requests 4, 16 and 64 give 4, 16 and 16. The exact float
    // comparison holds because std::min returns one of its inputs unchanged.
    for (float asked : {4.0f, 16.0f, 64.0f}) {
        SamplerDesc desc = LinearSamplerDesc{};
        desc.maxAnisotropy = asked;
        VulkanSampler sampler(Context());
        ASSERT_TRUE(sampler.Create(desc));
        // Without the device feature the request is dropped, not failed: Create still succeeds and
        // the effective value is 1.
        if (!Context()->supportsSamplerAnisotropy) {
            EXPECT_FALSE(sampler.IsAnisotropyEnabled());
            EXPECT_EQ(sampler.GetEffectiveAnisotropy(), 1.0f);
        } else {
            EXPECT_TRUE(sampler.IsAnisotropyEnabled());
            EXPECT_EQ(sampler.GetEffectiveAnisotropy(), std::min(asked, limit));
        }
    }
    VulkanSampler nearest(Context());
    // A default description must leave anisotropy off even where the device supports it.
    ASSERT_TRUE(nearest.Create(SamplerDesc{}));
    EXPECT_FALSE(nearest.IsAnisotropyEnabled());
    nearest.Destroy();
    nearest.Destroy();
    EXPECT_EQ(nearest.GetSampler(), VK_NULL_HANDLE);
}

} // namespace
