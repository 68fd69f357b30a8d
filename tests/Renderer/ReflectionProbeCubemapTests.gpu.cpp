/*
 * Creates reflection probe cube maps on a Vulkan device, uploads six faces and reads every layer
 * back to compare bytes. The context's count of allocated bytes is taken before and after, so
 * memory left behind by an upload, a release or a failed creation shows up as a difference. Tests
 * are skipped where there is no device.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Renderer/ReflectionProbeSystem.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/CubeFaceReadback.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;
using Renderer::ProbeCubemap;
using Renderer::ReflectionProbeSystem;

class ReflectionProbeCubemapTest : public Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (Context() == nullptr) {
            GTEST_SKIP() << "no Vulkan device";
        }
        probes.Initialize(Context());
    }

    ReflectionProbeSystem probes;
};

TEST_F(ReflectionProbeCubemapTest, UploadsSixFacesPaddingShortAndCuttingLongOnes)
{
    constexpr uint32_t kSize = 8;
    constexpr size_t kFaceBytes = kSize * kSize * 4;
    const uint64_t before = Context()->allocatedBytes.load();
    ProbeCubemap cube;
    ASSERT_TRUE(probes.CreateCubemapImage(kSize, cube));
    EXPECT_EQ(cube.size, kSize);
    EXPECT_NE(cube.View(), VK_NULL_HANDLE);
    EXPECT_NE(cube.Sampler(), VK_NULL_HANDLE);
    EXPECT_GT(Context()->allocatedBytes.load(), before) << "the cube map's memory is counted";

    std::vector<std::vector<uint8_t>> faces(6);
    for (uint8_t face = 0; face < 6; ++face) {
        // The faces hold 10, 50, 90, 130, 170 and 210: all fit a byte, differ from each other and
        // from the 0x80 padding, so swapped layers are noticed.
        faces[face].assign(kFaceBytes, static_cast<uint8_t>(10 + face * 40));
    }
    faces[1].resize(kFaceBytes / 2);                 // short: the rest is mid grey
    faces[4].resize(kFaceBytes + 64, uint8_t{0xFF}); // long: the tail is cut
    ASSERT_TRUE(probes.UploadFacesToCubemap(cube, faces, kSize));

    for (uint32_t layer = 0; layer < 6; ++layer) {
        SCOPED_TRACE(layer);
        const std::vector<uint8_t> read = Testing::ReadImageLayer(Context(), cube.Image(), kSize, layer);
        ASSERT_EQ(read.size(), kFaceBytes);
        const uint8_t own = static_cast<uint8_t>(10 + layer * 40);
        EXPECT_EQ(read.front(), own);
        EXPECT_EQ(read.back(), layer == 1 ? 0x80 : own);
        // The byte at the halfway mark, 128 of 256, is the first one that the short face did not
        // supply.
        EXPECT_EQ(read[kFaceBytes / 2], layer == 1 ? 0x80 : own);
    }
    EXPECT_FALSE(probes.UploadFacesToCubemap(cube, std::vector<std::vector<uint8_t>>(5), kSize)) << "five faces";

    probes.DestroyProbe(cube);
    EXPECT_EQ(cube.View(), VK_NULL_HANDLE);
    EXPECT_EQ(cube.size, 0u);
    EXPECT_EQ(Context()->allocatedBytes.load(), before) << "the staging buffer and the cube map are released";
}

TEST_F(ReflectionProbeCubemapTest, FailedCreationKeepsNothing)
{
    Testing::LogCapture log;
    const uint64_t before = Context()->allocatedBytes.load();
    ProbeCubemap cube;
    // One above the device's own limit, so creation has to fail on any device; size 0 is the other
    // end.
    const uint32_t tooLarge = Context()->deviceProperties.limits.maxImageDimensionCube + 1;
    for (const uint32_t size : {0u, tooLarge}) {
        EXPECT_FALSE(probes.CreateCubemapImage(size, cube)) << size;
        EXPECT_EQ(cube.View(), VK_NULL_HANDLE);
        EXPECT_EQ(cube.Image(), VK_NULL_HANDLE);
    }
    EXPECT_EQ(log.Count("Failed to create probe cubemap image"), 2u);
    EXPECT_EQ(Context()->allocatedBytes.load(), before);
    // Six faces is the right count, so the refusal here comes from the cube map having no image.
    EXPECT_FALSE(probes.UploadFacesToCubemap(cube, std::vector<std::vector<uint8_t>>(6), 4)) << "no image";
}

} // namespace
