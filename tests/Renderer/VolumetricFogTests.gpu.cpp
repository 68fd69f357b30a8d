/*
 * Runs the volumetric fog on the device with a small froxel grid and checks the volumes it writes
 * against closed formulas. Step records one update, waits for it, swaps the two volumes and reads
 * back the one just written; At then picks single froxels from the result. A froxel holds what its
 * column has gathered from the near plane to the far side of its slice, and the expected values
 * build on that. The last two tests look at the log and the dispatch count instead of the volume.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Renderer/ClusteredLighting.h"
#include "Renderer/ComputeReadback.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/VolumetricFog.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanImage.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek::Renderer;
using Orvek::Math::Vector3;

constexpr uint32_t kX = 32, kY = 18, kZ = 16;
constexpr float kNear = 0.5f, kFar = 50.0f;

// With temporal 0 the history has no weight, so a single update already gives the final value.
VolumetricFogConfig SmallConfig(float density, float temporal)
{
    VolumetricFogConfig config;
    config.froxelCountX = kX;
    config.froxelCountY = kY;
    config.froxelCountZ = kZ;
    config.density = density;
    config.temporal = temporal;
    config.anisotropy = 0.0f;
    return config;
}

/// One froxel's value: in-scatter rgb and transmittance.
struct Froxel {
    float r, g, b, a;
};

class VolumetricFogTest : public Orvek::Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        camera.SetPerspective(60.0f, 16.0f / 9.0f, kNear, kFar);
        // The camera looks down -Z from the origin, so a point at z = -10 has a view depth of 10.
        camera.SetLookAt({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f});
    }

    // A sun intensity of 0 leaves the point lights as the only source of in-scatter. The 320x180
    // size is the one the clustered lighting is initialized with below.
    VolumetricFogFrame Frame(float sunIntensity)
    {
        VolumetricFogFrame frame;
        frame.view = camera.GetViewMatrix();
        frame.viewProjection = camera.GetViewProjectionMatrix();
        frame.inverseViewProjection = frame.viewProjection.Inverse();
        frame.cameraPosition = camera.GetPosition();
        frame.nearPlane = kNear;
        frame.farPlane = kFar;
        frame.width = 320;
        frame.height = 180;
        frame.sunDirection = {0.0f, -1.0f, 0.0f};
        frame.sunColor = {1.0f, 1.0f, 1.0f};
        frame.sunIntensity = sunIntensity;
        return frame;
    }

    /// Records an update and the swap; returns the volume it wrote.
    std::vector<float> Step(VolumetricFogSystem& fog, float sunIntensity, uint32_t frame = 0)
    {
        // Has to be read before SwapVolumes, after which the current volume is the other one.
        const uint32_t written = fog.GetCurrentVolume();
        Orvek::Renderer::OneTimeCommands commands(Context());
        EXPECT_TRUE(commands.Begin("fog test"));
        fog.Update(commands.GetCommandBuffer(), [&] {
            VolumetricFogFrame f = Frame(sunIntensity);
            f.frame = frame;
            return f;
        }());
        EXPECT_TRUE(commands.SubmitAndWait());
        fog.SwapVolumes();
        EXPECT_EQ(fog.GetVolumeLayout(written), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        // Four 16-bit halves make 8 bytes per froxel. The layout passed here must be the one the
        // image is in, which the check above confirms.
        return Orvek::Testing::HalvesToFloats(Orvek::Testing::ReadComputeImage(
            Context(), fog.GetVolume(written)->GetImage(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, kX, kY, kZ, 8));
    }

    // x runs fastest, then y, then z, with four floats each: froxel (16, 9, 8) starts at ((8 * 18
    // + 9) * 32 + 16) * 4 = 19648. Nothing checks the range.
    static Froxel At(const std::vector<float>& volume, uint32_t x, uint32_t y, uint32_t z)
    {
        const size_t i = ((size_t{z} * kY + y) * kX + x) * 4;
        return {volume[i], volume[i + 1], volume[i + 2], volume[i + 3]};
    }

    /// View depth where slice k starts.
    static float SliceDepth(uint32_t k) { return kNear * std::pow(kFar / kNear, static_cast<float>(k) / kZ); }

    RenderCamera camera;
    Orvek::Testing::CompiledShadersScope shaders;
};

TEST_F(VolumetricFogTest, TransmittanceFollowsTheDensityAndInScatterRisesWithDepth)
{
    constexpr float kDensity = 0.05f;
    VolumetricFogSystem fog(Context());
    ASSERT_TRUE(fog.Initialize(SmallConfig(kDensity, 0.0f)));
    const std::vector<float> volume = Step(fog, 2.0f);
    ASSERT_FALSE(volume.empty());
    ASSERT_TRUE(fog.HasPipeline());

    const float sx = camera.GetProjectionMatrix()(0, 0), sy = camera.GetProjectionMatrix()(1, 1);
    for (const auto& [x, y] : {std::pair<uint32_t, uint32_t>{16, 9}, {2, 3}, {31, 17}}) {
        // The froxel column's ray: its length per unit of view depth.
        const float nx = (x + 0.5f) / kX * 2.0f - 1.0f, ny = (y + 0.5f) / kY * 2.0f - 1.0f;
        // nx / sx and ny / sy are how far the ray moves sideways per unit of view depth. Squaring
        // them drops the sign, so a flipped Y axis makes no difference.
        const float stretch = std::sqrt(1.0f + (nx / sx) * (nx / sx) + (ny / sy) * (ny / sy));
        float lastScatter = 0.0f;
        for (uint32_t z = 0; z < kZ; ++z) {
            const Froxel froxel = At(volume, x, y, z);
            // The end of the slice counts, not its start, and the fog begins at the near plane.
            // Slice 7 ends at depth 0.5 * 100^(8/16) = 5, so on a straight ray the distance is 4.5
            // and the transmittance exp(-0.05 * 4.5) = 0.80.
            const float distance = (SliceDepth(z + 1) - kNear) * stretch;
            EXPECT_NEAR(froxel.a, std::exp(-kDensity * distance), 2e-3f) << x << "," << y << " slice " << z;
            EXPECT_GT(froxel.r, lastScatter) << "in-scatter rises with depth, slice " << z;
            EXPECT_FLOAT_EQ(froxel.r, froxel.b) << "a white sun scatters white";
            lastScatter = froxel.r;
        }
    }
}

TEST_F(VolumetricFogTest, APointLightThroughTheClustersBrightensOnlyTheFroxelsNearIt)
{
    ClusteredLightingSystem clustered(Context());
    ASSERT_TRUE(clustered.Initialize(320, 180));
    ClusterLight light;
    light.position[2] = -10.0f; // straight ahead
    light.range = 3.0f;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    light.intensity = 20.0f;
    {
        // The light assignment is submitted and waited for on its own, so the cluster data is
        // finished before the fog update is recorded.
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("fog test"));
        clustered.AssignLights(commands.GetCommandBuffer(), 0, &light, 1, camera.GetViewMatrix(),
                               camera.GetProjectionMatrix(), kNear, kFar);
        ASSERT_TRUE(commands.SubmitAndWait());
    }
    VolumetricFogSystem fog(Context());
    fog.SetClusteredLighting(&clustered);
    ASSERT_TRUE(fog.Initialize(SmallConfig(0.05f, 0.0f)));
    const std::vector<float> volume = Step(fog, 0.0f);
    ASSERT_FALSE(volume.empty());

    // The centre column reaches the light between depths 7 and 13; the corners never come near it.
    uint32_t before = 0, after = kZ - 1;
    // Stops at slice 8, which spans depths 5 to 6.67 and so ends before the light's reach begins
    // at 7.
    while (SliceDepth(before + 1) < 6.5f) {
        ++before;
    }
    EXPECT_EQ(At(volume, 16, 9, before).r, 0.0f) << "in front of the light nothing is lit";
    EXPECT_GT(At(volume, 16, 9, after).r, 0.01f) << "behind it the column has gathered its light";
    for (uint32_t z = 0; z < kZ; ++z) {
        EXPECT_EQ(At(volume, 0, 0, z).r, 0.0f) << "corner, slice " << z;
        EXPECT_EQ(At(volume, 31, 17, z).g, 0.0f) << "corner, slice " << z;
    }
}

// The history starts at zero, so frame n reaches target * (1 - 0.5^n): half after one frame,
// 0.96875 of it after five. The second system has no temporal blending and supplies the target in
// one step.
TEST_F(VolumetricFogTest, EachFrameWritesTheOtherVolumeAndBlendsTowardsANewDensity)
{
    constexpr float kTemporal = 0.5f;
    VolumetricFogSystem fog(Context());
    ASSERT_TRUE(fog.Initialize(SmallConfig(0.05f, kTemporal)));
    VolumetricFogSystem exact(Context());
    ASSERT_TRUE(exact.Initialize(SmallConfig(0.05f, 0.0f)));
    const float target = At(Step(exact, 1.0f), 16, 9, 8).a;

    for (uint32_t n = 1; n <= 5; ++n) {
        const uint32_t written = fog.GetCurrentVolume();
        EXPECT_EQ(written, (n - 1) % 2) << "the volumes alternate";
        const std::vector<float> volume = Step(fog, 1.0f, n % 2);
        const float expected = target * (1.0f - std::pow(kTemporal, static_cast<float>(n)));
        EXPECT_NEAR(At(volume, 16, 9, 8).a, expected, 3e-3f) << "frame " << n << " sampled the other volume";
    }

    // A new density: the history blends over to it by the same weight.
    const float converged = target * (1.0f - std::pow(kTemporal, 5.0f));
    exact.SetDensity(0.2f);
    const float next = At(Step(exact, 1.0f), 16, 9, 8).a;
    fog.SetDensity(0.2f);
    for (uint32_t n = 1; n <= 3; ++n) {
        const std::vector<float> volume = Step(fog, 1.0f, n % 2);
        const float expected = next + (converged - next) * std::pow(kTemporal, static_cast<float>(n));
        EXPECT_NEAR(At(volume, 16, 9, 8).a, expected, 3e-3f) << "frame " << n << " after the change";
    }
}

TEST_F(VolumetricFogTest, TheDefaultGridRunsValidationClean)
{
    Orvek::Testing::LogCapture log;
    VolumetricFogSystem fog(Context());
    ASSERT_TRUE(fog.Initialize(VolumetricFogConfig{}));
    // 160 * 90 * 64 froxels of 8 bytes are 7,372,800 bytes, or 7.0 MB, for each of the two
    // volumes.
    EXPECT_EQ(log.Count("VolumetricFog initialized: 160x90x64 froxels (2x 7.0 MB), density=0.020, anisotropy=0.30, "
                        "temporal=0.90"),
              1u);
    // Succeeds but keeps the first configuration, as the count of 160 instead of 32 shows.
    EXPECT_TRUE(fog.Initialize(SmallConfig(1.0f, 0.0f))) << "a second call changes nothing";
    EXPECT_EQ(fog.GetConfig().froxelCountX, 160u);
    for (uint32_t frame = 0; frame < 2; ++frame) {
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("fog test"));
        fog.Update(commands.GetCommandBuffer(), Frame(1.0f));
        ASSERT_TRUE(commands.SubmitAndWait());
        fog.SwapVolumes();
    }
    EXPECT_EQ(fog.GetDispatchCount(), 2u);
    // Two updates, one pipeline: it is kept after it has been created.
    EXPECT_EQ(log.Count("ComputePipelineHelper: created pipeline for 'volumetric_fog.comp' (9 bindings)"), 1u);
}

TEST_F(VolumetricFogTest, WithoutItsShaderTheFogRecordsNothing)
{
    Orvek::Testing::TempFolder empty;
    // Takes the place of the fixture's shader scope until the test ends, so the lookup finds an
    // empty folder.
    Orvek::Testing::CompiledShadersScope scope(empty.Path());
    Orvek::Testing::LogCapture log;
    VolumetricFogSystem fog(Context());
    // Initialize succeeds without the shader; only the updates have nothing to dispatch. That the
    // failed lookup is remembered shows in the single log line after two updates.
    ASSERT_TRUE(fog.Initialize(SmallConfig(0.05f, 0.0f)));
    for (int frame = 0; frame < 2; ++frame) {
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("fog test"));
        fog.Update(commands.GetCommandBuffer(), Frame(1.0f));
        ASSERT_TRUE(commands.SubmitAndWait());
    }
    EXPECT_FALSE(fog.HasPipeline());
    EXPECT_EQ(fog.GetDispatchCount(), 0u);
    EXPECT_EQ(log.Count("ComputePipelineHelper: shader 'volumetric_fog.comp' not found (will load at runtime)"), 1u)
        << "looked for once";
}

} // namespace
