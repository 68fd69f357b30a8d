/*
 * Checks the parts of the lighting systems that need no GPU: the cluster params block, the probe
 * atlas and dispatch sizes, the fog group counts, and how disabled systems behave.
 * MakeClusterParams turns a camera into the block the shaders read, and ClusterProjectionChanged
 * compares two such blocks to decide whether the cluster bounds are stale. The probe and fog
 * systems are built with a null device, so these tests may only use calls that never reach it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include "Renderer/ClusteredLighting.h"
#include "Renderer/DDGIProbeSystem.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/VolumetricFog.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek::Renderer;
using Orvek::Math::Matrix4;

// Pins the memory layout, since the shader reads raw bytes: the view matrix fills 0 to 63, the
// planes sit at 64 and 68, the two projection scales at 72 and 76, the kind at 80 and the count at
// 92. Moving a field in ClusterParams would compile but break the shader's view of it.
TEST(ClusterParamsTest, TheBlockPutsEachTermAtItsByte)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.5f, 200.0f);
    camera.SetLookAt({1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    const Matrix4 projection = camera.GetProjectionMatrix();
    ClusterParams params;
    ASSERT_TRUE(MakeClusterParams(camera.GetViewMatrix(), projection, 0.5f, 200.0f, 1500, params));

    unsigned char bytes[96];
    std::memcpy(bytes, &params, sizeof(bytes));
    // Copying through memcpy reads a value at any byte offset without breaking alignment or
    // aliasing rules.
    auto floatAt = [&](size_t offset) {
        float value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    };
    auto uintAt = [&](size_t offset) {
        uint32_t value;
        std::memcpy(&value, bytes + offset, 4);
        return value;
    };
    EXPECT_EQ(std::memcmp(bytes, camera.GetViewMatrix().m, 64), 0);
    EXPECT_FLOAT_EQ(floatAt(64), 0.5f);
    EXPECT_FLOAT_EQ(floatAt(68), 200.0f);
    EXPECT_FLOAT_EQ(floatAt(72), projection(0, 0));
    EXPECT_FLOAT_EQ(floatAt(76), projection(1, 1));
    EXPECT_EQ(uintAt(80), 0u) << "perspective";
    EXPECT_EQ(uintAt(92), 1024u) << "the count is cut at the lights buffer's room";

    RenderCamera ortho;
    ortho.SetOrthographic(-8.0f, 8.0f, -4.5f, 4.5f, 0.1f, 50.0f);
    ASSERT_TRUE(MakeClusterParams(ortho.GetViewMatrix(), ortho.GetProjectionMatrix(), 0.1f, 50.0f, 3, params));
    EXPECT_EQ(params.kind, ClusterProjection::Orthographic);
    EXPECT_EQ(params.lightCount, 3u);
}

// Each case has one fault, with the rest usable, so a rejection can be traced to it. The NaN row
// matters because comparisons such as far <= near are false for NaN and would let it through.
TEST(ClusterParamsTest, AnUnusableCameraGivesNoBlock)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Matrix4 broken;
    broken(0, 3) = std::numeric_limits<float>::infinity();
    const Matrix4 identity;
    RenderCamera camera;
    camera.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    const Matrix4 projection = camera.GetProjectionMatrix();
    struct Case {
        const char* fault;
        Matrix4 view;
        float nearPlane, farPlane;
    } cases[] = {
        {"near at 0", identity, 0.0f, 100.0f}, {"near behind the camera", identity, -1.0f, 100.0f},
        {"far at near", identity, 5.0f, 5.0f}, {"far before near", identity, 5.0f, 1.0f},
        {"NaN plane", identity, nan, 100.0f},  {"infinite view matrix", broken, 0.1f, 100.0f},
    };
    for (const Case& c : cases) {
        ClusterParams params;
        // A marker value: the call asks for a count of 1, so finding 77 afterwards shows that a
        // refused call wrote no count.
        params.lightCount = 77;
        EXPECT_FALSE(MakeClusterParams(c.view, projection, c.nearPlane, c.farPlane, 1, params)) << c.fault;
        EXPECT_EQ(params.lightCount, 77u) << c.fault << ": the block is left as it was";
    }
}

// Bounds live in view space, so moving the camera does not affect them; only the lens does. The
// light count differs too, 4 against 9, to show that it plays no part.
TEST(ClusterParamsTest, OnlyProjectionTermsMakeTheBoundsStale)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    ClusterParams before;
    ASSERT_TRUE(MakeClusterParams(camera.GetViewMatrix(), camera.GetProjectionMatrix(), 0.1f, 100.0f, 4, before));

    camera.SetLookAt({5.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    ClusterParams moved;
    ASSERT_TRUE(MakeClusterParams(camera.GetViewMatrix(), camera.GetProjectionMatrix(), 0.1f, 100.0f, 9, moved));
    EXPECT_FALSE(ClusterProjectionChanged(before, moved)) << "a moved camera and a new count keep the bounds";

    // The near and far rows leave both projection scales as they were, so they pass only if the
    // planes are compared as well.
    const struct {
        const char* change;
        float fov, aspect, nearPlane, farPlane;
    } lenses[] = {{"field of view", 75.0f, 16.0f / 9.0f, 0.1f, 100.0f},
                  {"aspect after a resize", 60.0f, 4.0f / 3.0f, 0.1f, 100.0f},
                  {"near plane", 60.0f, 16.0f / 9.0f, 0.5f, 100.0f},
                  {"far plane", 60.0f, 16.0f / 9.0f, 0.1f, 300.0f}};
    for (const auto& lens : lenses) {
        camera.SetPerspective(lens.fov, lens.aspect, lens.nearPlane, lens.farPlane);
        ClusterParams after;
        ASSERT_TRUE(MakeClusterParams(camera.GetViewMatrix(), camera.GetProjectionMatrix(), lens.nearPlane,
                                      lens.farPlane, 4, after));
        EXPECT_TRUE(ClusterProjectionChanged(before, after)) << lens.change;
    }
    camera.SetOrthographic(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    ClusterParams ortho;
    ASSERT_TRUE(MakeClusterParams(camera.GetViewMatrix(), camera.GetProjectionMatrix(), 0.1f, 100.0f, 4, ortho));
    EXPECT_TRUE(ClusterProjectionChanged(before, ortho)) << "perspective to orthographic";
}

TEST(DDGITablesTest, AtlasSizesAndDispatches)
{
    DDGIConfig defaults;
    const DDGIAtlasSize atlas = DDGIAtlasSizeOf(defaults);
    EXPECT_EQ(atlas.width, 128u);
    EXPECT_EQ(atlas.height, 128u);
    EXPECT_EQ(atlas.probesPerRow, 16u);
    EXPECT_EQ(DDGIProbeUpdateGroups(defaults), 256u);

    // 125 probes need a near-square atlas: the root is about 11.2, so a row holds 12, and 125 / 12
    // rounds up to 11 rows. With 6 texels per probe that makes 72 by 66, with the last row partly
    // empty.
    DDGIConfig small;
    small.probeCountX = small.probeCountY = small.probeCountZ = 5;
    small.octahedralSize = 6;
    const DDGIAtlasSize odd = DDGIAtlasSizeOf(small);
    EXPECT_EQ(DDGIProbeCount(small), 125u);
    EXPECT_EQ(odd.probesPerRow, 12u);
    EXPECT_EQ(odd.width, 72u);
    EXPECT_EQ(odd.height, 66u);

    // Groups cover 8 pixels and round up: 1601 / 8 is just over 200, giving 201, so the last
    // column is still sampled.
    EXPECT_EQ(DDGISampleGroups(1601), 201u);
    EXPECT_EQ(DDGISampleGroups(901), 113u);
    EXPECT_EQ(kDDGIVoxelizeGroups, 1563u);

    DDGIConfig none;
    none.probeCountY = 0;
    EXPECT_EQ(DDGIAtlasSizeOf(none).width, 0u) << "no probes, no atlas";
    EXPECT_EQ(DDGIProbeUpdateGroups(none), 0u);
}

// Rounding up keeps a partial group at the edge: 161 / 8 gives 21, while 160 divides exactly and
// gives 20 with no spare group.
TEST(FogTablesTest, OneGroupPerEightFroxelColumns)
{
    EXPECT_EQ(FogGroups(161), 21u);
    EXPECT_EQ(FogGroups(91), 12u);
    EXPECT_EQ(FogGroups(160), 20u);
    EXPECT_EQ(FogGroups(90), 12u);
}

// Being disabled counts as success, so Initialize returns true while IsInitialized stays false.
// The command buffer handle is a made-up non-null value that must never reach Vulkan; it shows
// that the calls do nothing because the system is off, not because the handle is null.
TEST(ComputeLightingConfigTest, DisabledSystemsLogOnceAndMakeNothing)
{
    Orvek::Testing::LogCapture log;
    DDGIConfig ddgiConfig;
    ddgiConfig.enabled = false;
    DDGIProbeSystem ddgi(nullptr); // no device is touched while disabled
    EXPECT_TRUE(ddgi.Initialize(ddgiConfig));
    EXPECT_FALSE(ddgi.IsInitialized());
    EXPECT_EQ(ddgi.GetVoxelGrid(), nullptr);
    ddgi.Voxelize(reinterpret_cast<VkCommandBuffer>(1), DDGIFrame{}); // records nothing
    EXPECT_EQ(ddgi.GetDispatchCount(), 0u);

    VolumetricFogConfig fogConfig;
    fogConfig.enabled = false;
    VolumetricFogSystem fog(nullptr);
    EXPECT_TRUE(fog.Initialize(fogConfig));
    EXPECT_FALSE(fog.IsInitialized());
    EXPECT_EQ(fog.GetVolume(0), nullptr);
    fog.Update(reinterpret_cast<VkCommandBuffer>(1), VolumetricFogFrame{});
    EXPECT_EQ(fog.GetDispatchCount(), 0u);

    EXPECT_EQ(log.Count("DDGI: disabled by config"), 1u);
    EXPECT_EQ(log.Count("VolumetricFog: disabled by config"), 1u);
}

// The swap only flips an index between 0 and 1, so it works with no device and before Initialize.
TEST(FogTablesTest, SwapAlternatesTheWrittenVolume)
{
    VolumetricFogSystem fog(nullptr);
    EXPECT_EQ(fog.GetCurrentVolume(), 0u);
    fog.SwapVolumes();
    EXPECT_EQ(fog.GetCurrentVolume(), 1u);
    fog.SwapVolumes();
    EXPECT_EQ(fog.GetCurrentVolume(), 0u);
}

} // namespace
