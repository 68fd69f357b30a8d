/*
 * Runs the clustered light assignment on a Vulkan device and checks what it leaves in its buffers.
 * The usual path is to build lights with PointLight, set up a RenderCamera, record and wait
 * through Assign, then copy buffers back with Read. The bounds buffer is shared by both frame
 * slots and recomputed when the projection changes, while lights, params, grid and indices are
 * kept per slot. The first fixture has the full shader set; the second points the shader lookup at
 * a temporary folder, so that one or both compute shaders are absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "Renderer/ClusteredLighting.h"
#include "Renderer/ComputeReadback.h"
#include "Renderer/RenderCamera.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using namespace Orvek::Renderer;
using Orvek::Math::Matrix4;
using Orvek::Math::Vector3;
using Orvek::Math::Vector4;

// Direction, cone angle and the rest stay at ClusterLight's defaults, so a test that needs a spot
// sets them afterwards. Nothing is checked, which lets tests pass a zero or infinite range or a
// NaN position.
ClusterLight PointLight(const Vector3& position, float range)
{
    ClusterLight light;
    light.position[0] = position.x;
    light.position[1] = position.y;
    light.position[2] = position.z;
    light.range = range;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    light.intensity = 1.0f;
    return light;
}

// Copies count elements from the start of the buffer. The GPU work that fills it must have
// finished, which Assign ensures by waiting. The check is EXPECT_TRUE because gtest's ASSERT
// macros need a void function, so after a failed read the test carries on.
template <typename T>
std::vector<T> Read(VulkanBuffer* buffer, size_t count)
{
    std::vector<T> out(count);
    EXPECT_TRUE(buffer->ReadData(out.data(), count * sizeof(T), 0));
    return out;
}

class ClusteredLightingTest : public Orvek::Testing::VulkanTest {
protected:
    /// Records one assignment and waits for it.
    void Assign(ClusteredLightingSystem& system, uint32_t frame, const std::vector<ClusterLight>& lights,
                RenderCamera& camera)
    {
        // A failed ASSERT here returns only from Assign, not from the test that called it.
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("cluster test"));
        system.AssignLights(commands.GetCommandBuffer(), frame, lights.data(), static_cast<uint32_t>(lights.size()),
                            camera.GetViewMatrix(), camera.GetProjectionMatrix(), camera.GetNearPlane(),
                            camera.GetFarPlane());
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    /// Each cluster's light list as the shaders must have made it, from the bounds they computed.
    static std::vector<std::vector<uint32_t>> Reference(const std::vector<float>& bounds,
                                                        const std::vector<ClusterLight>& lights, const Matrix4& view)
    {
        // The boxes come from the GPU's own output, so this checks the assignment against them and
        // cannot show that the boxes themselves are right; ClusterOf covers that.
        std::vector<std::vector<uint32_t>> lists(kClusterCount);
        for (uint32_t c = 0; c < kClusterCount; ++c) {
            // Eight floats per cluster: the minimum corner in 0 to 2, the maximum in 4 to 6, with
            // 3 and 7 not read. Cluster 2 starts at float 16.
            const float* box = &bounds[c * 8];
            // Lights from index 1024 on are ignored and a cluster stops at 32 entries. Going up
            // through j makes the survivors the lowest indices, in ascending order.
            for (uint32_t j = 0; j < std::min<size_t>(lights.size(), 1024) && lists[c].size() < 32; ++j) {
                const ClusterLight& light = lights[j];
                const Vector3 p{light.position[0], light.position[1], light.position[2]};
                // Unusable lights are skipped but keep their index, so later lights are not
                // renumbered. An infinite range fails isfinite and lists the light nowhere, not
                // everywhere.
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(light.range) ||
                    !(light.range > 0.0f)) {
                    continue;
                }
                const Vector3 v = view.TransformPoint(p);
                // Clamping the centre into the box gives the box's nearest point, so a gap is 0 on
                // an axis where the centre lies inside. For x from 1 to 2 and a centre at 4, gx is
                // 2; with the other gaps 0, a range of 2 still counts. Only the sphere is tested,
                // so a spot's cone does not shorten its lists.
                const float gx = v.x - std::clamp(v.x, box[0], box[4]);
                const float gy = v.y - std::clamp(v.y, box[1], box[5]);
                const float gz = v.z - std::clamp(v.z, box[2], box[6]);
                if (gx * gx + gy * gy + gz * gz <= light.range * light.range) {
                    lists[c].push_back(j);
                }
            }
        }
        return lists;
    }

    /// The cluster a view-space point lies in, from the grid's definition (tiles of NDC, exponential slices).
    static int ClusterOf(RenderCamera& camera, const Vector3& world)
    {
        // Nothing is clamped, so the point must lie inside the frustum. For the origin seen from
        // (0, 2, 10) by the perspective camera, NDC x and y are 0, giving column 8 and row 4. The
        // depth of about 10.2 gives ln(102) / ln(1000) * 24, just over 16, so the cluster is 8 + 4
        // * 16 + 16 * 144 = 2376.
        const Vector4 clip = camera.GetViewProjectionMatrix() * Vector4(world, 1.0f);
        const float depth = -camera.GetViewMatrix().TransformPoint(world).z;
        const float nx = clip.x / clip.w, ny = clip.y / clip.w;
        const int tx = static_cast<int>((nx * 0.5f + 0.5f) * 16.0f);
        const int ty = static_cast<int>((ny * 0.5f + 0.5f) * 9.0f);
        const float n = camera.GetNearPlane(), f = camera.GetFarPlane();
        // Each slice ends at its near depth times (f / n)^(1/24), so slices grow thicker with
        // distance. Both lenses use this rule.
        const int slice = static_cast<int>(std::log(depth / n) / std::log(f / n) * 24.0f);
        return tx + ty * 16 + slice * 144;
    }

    Orvek::Testing::CompiledShadersScope shaders;
};

TEST_F(ClusteredLightingTest, GridAndIndicesEqualAReferenceFromTheBoundsForBothLenses)
{
    RenderCamera perspective;
    perspective.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    perspective.SetLookAt({0.0f, 2.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
    RenderCamera orthographic;
    orthographic.SetOrthographic(-8.0f, 8.0f, -4.5f, 4.5f, 0.5f, 60.0f);
    orthographic.SetLookAt({0.0f, 0.0f, 20.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});

    // The order matters because later checks name lights by index: 0 to 2 are plain, 3 is the
    // spot, 4 has a NaN position, 5 has range 0, 6 has infinite range and 7 to 46 are the crowd.
    std::vector<ClusterLight> lights = {PointLight({0.0f, 0.0f, 0.0f}, 2.0f), PointLight({3.0f, 1.0f, -2.0f}, 4.0f),
                                        PointLight({-4.0f, -1.0f, 3.0f}, 1.5f)};
    ClusterLight spot = PointLight({1.0f, 3.0f, 1.0f}, 3.0f);
    spot.direction[1] = -1.0f;
    spot.outerConeAngle = 25.0f;
    lights.push_back(spot);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ClusterLight broken = PointLight({nan, 0.0f, 0.0f}, 5.0f);
    lights.push_back(broken);
    lights.push_back(PointLight({0.0f, 0.0f, 0.0f}, 0.0f)); // no reach
    ClusterLight dark = PointLight({0.5f, 0.0f, 0.0f}, std::numeric_limits<float>::infinity());
    lights.push_back(dark);
    // 40 more at one spot: its clusters list only the first 32 lights.
    for (int i = 0; i < 40; ++i) {
        lights.push_back(PointLight({-2.0f, 2.0f, -1.0f}, 0.5f));
    }

    for (RenderCamera* camera : {&perspective, &orthographic}) {
        SCOPED_TRACE(camera->IsPerspective() ? "perspective" : "orthographic");
        ClusteredLightingSystem system(Context());
        ASSERT_TRUE(system.Initialize(320, 180));
        ASSERT_TRUE(system.HasBoundsPipeline() && system.HasAssignPipeline());
        Assign(system, 0, lights, *camera);

        const std::vector<float> bounds = Read<float>(system.GetBoundsBuffer(), kClusterCount * 8);
        const auto grid = Read<uint32_t>(system.GetLightGridBuffer(0), kClusterCount * 2);
        const auto indices = Read<uint32_t>(system.GetLightIndexBuffer(0), kClusterCount * 32);
        const auto expected = Reference(bounds, lights, camera->GetViewMatrix());
        size_t listed = 0;
        for (uint32_t c = 0; c < kClusterCount; ++c) {
            const uint32_t offset = grid[c * 2], count = grid[c * 2 + 1];
            // This check and the next must stop the test before the inner loop, which uses count
            // and offset to index both vectors.
            ASSERT_EQ(count, expected[c].size()) << "cluster " << c;
            ASSERT_LE(offset + count, kClusterCount * 32);
            for (uint32_t k = 0; k < count; ++k) {
                // Entries are compared position by position, so the shader must list lights by
                // ascending index, not just find the right set.
                ASSERT_EQ(indices[offset + k], expected[c][k]) << "cluster " << c << ", entry " << k;
                EXPECT_LT(indices[offset + k], 4u + 3u + 40u);
                EXPECT_NE(indices[offset + k], 4u) << "the NaN light reaches nothing";
                EXPECT_NE(indices[offset + k], 5u) << "the light of range 0 reaches nothing";
                EXPECT_NE(indices[offset + k], 6u) << "the light of infinite range reaches nothing";
            }
            listed += count;
        }
        EXPECT_GT(listed, 0u);
        // The bounds mean what the grid says: each light's own cluster lists it.
        const int own = ClusterOf(*camera, {0.0f, 0.0f, 0.0f});
        ASSERT_GE(own, 0);
        ASSERT_LT(own, static_cast<int>(kClusterCount));
        EXPECT_GE(grid[own * 2 + 1], 1u);
        const int crowded = ClusterOf(*camera, {-2.0f, 2.0f, -1.0f});
        EXPECT_EQ(grid[crowded * 2 + 1], 32u) << "a crowded cluster keeps its first 32";
        uint32_t params[24];
        ASSERT_TRUE(system.GetParamsBuffer(0)->ReadData(params, sizeof(params), 0));
        // Element 23 is byte 92, the light count. It is 47 here: the three unusable lights are
        // counted too and drop out only when the lists are built.
        EXPECT_EQ(params[23], lights.size());
    }
}

// The dispatch counter shows whether the bounds pass ran: an assignment alone adds 1, and one that
// also recomputes the bounds adds 2. The expected totals are 2, 3, 5, 7 and 9.
TEST_F(ClusteredLightingTest, AProjectionChangeComputesTheBoundsAgain)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(64, 36));
    const std::vector<ClusterLight> lights = {PointLight({0.0f, 0.0f, -5.0f}, 2.0f)};
    Assign(system, 0, lights, camera);
    EXPECT_EQ(system.GetDispatchCount(), 2u) << "bounds and assignment";
    const std::vector<float> first = Read<float>(system.GetBoundsBuffer(), kClusterCount * 8);

    camera.SetLookAt({3.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -5.0f}, {0.0f, 1.0f, 0.0f});
    Assign(system, 1, lights, camera);
    EXPECT_EQ(system.GetDispatchCount(), 3u) << "a moved camera only assigns";

    const struct {
        const char* change;
        bool perspective;
    } changes[] = {{"field of view", true}, {"aspect", true}, {"orthographic", false}};
    uint32_t dispatches = system.GetDispatchCount();
    std::vector<float> previous = first;
    for (const auto& change : changes) {
        if (std::string(change.change) == "field of view") {
            camera.SetPerspective(90.0f, 16.0f / 9.0f, 0.1f, 100.0f);
        } else if (std::string(change.change) == "aspect") {
            camera.SetPerspective(90.0f, 4.0f / 3.0f, 0.1f, 100.0f);
        } else {
            camera.SetOrthographic(-5.0f, 5.0f, -5.0f, 5.0f, 0.1f, 100.0f);
        }
        Assign(system, 0, lights, camera);
        dispatches += 2;
        EXPECT_EQ(system.GetDispatchCount(), dispatches) << change.change;
        const std::vector<float> now = Read<float>(system.GetBoundsBuffer(), kClusterCount * 8);
        // Comparing with the step before also catches a bounds pass that ran but wrote the old
        // values again.
        EXPECT_NE(now, previous) << change.change << ": the bounds follow the new frustum";
        previous = now;
    }
}

// Assign waits for each submission, so no GPU work overlaps here. The test shows that the slots
// have separate storage and that filling slot 1 leaves slot 0 intact.
TEST_F(ClusteredLightingTest, TwoFramesInFlightKeepTheirOwnBuffers)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(64, 36));
    EXPECT_NE(system.GetLightGridBuffer(0), system.GetLightGridBuffer(1));
    EXPECT_NE(system.GetLightIndexBuffer(0), system.GetLightIndexBuffer(1));
    EXPECT_NE(system.GetLightsBuffer(0), system.GetLightsBuffer(1));
    EXPECT_NE(system.GetParamsBuffer(0), system.GetParamsBuffer(1));

    const std::vector<ClusterLight> left = {PointLight({-3.0f, 0.0f, -6.0f}, 1.0f)};
    // These mirror the left light in x, and the 16 columns split evenly about the centre, so each
    // light reaches as many clusters. Two at one spot double the total and stay far below the cap
    // of 32.
    const std::vector<ClusterLight> right = {PointLight({3.0f, 0.0f, -6.0f}, 1.0f),
                                             PointLight({3.0f, 0.0f, -6.0f}, 1.0f)};
    Assign(system, 0, left, camera);
    Assign(system, 1, right, camera);
    ClusterLight kept;
    ASSERT_TRUE(system.GetLightsBuffer(0)->ReadData(&kept, sizeof(kept), 0));
    EXPECT_EQ(kept.position[0], -3.0f) << "frame 1's upload left frame 0's lights alone";
    const auto grid0 = Read<uint32_t>(system.GetLightGridBuffer(0), kClusterCount * 2);
    const auto grid1 = Read<uint32_t>(system.GetLightGridBuffer(1), kClusterCount * 2);
    uint32_t listed0 = 0, listed1 = 0;
    for (uint32_t c = 0; c < kClusterCount; ++c) {
        listed0 += grid0[c * 2 + 1];
        listed1 += grid1[c * 2 + 1];
    }
    EXPECT_GT(listed0, 0u);
    EXPECT_EQ(listed1, 2 * listed0) << "the same clusters, twice the lights";
}

// An empty list must still overwrite the previous result; otherwise clusters would go on listing a
// light that is gone. Offsets and counts are both expected to be 0.
TEST_F(ClusteredLightingTest, WhenTheLastLightGoesTheGridIsClearedOnce)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(64, 36));
    Assign(system, 0, {PointLight({0.0f, 0.0f, -4.0f}, 3.0f)}, camera);
    Assign(system, 0, {}, camera);
    const auto grid = Read<uint32_t>(system.GetLightGridBuffer(0), kClusterCount * 2);
    EXPECT_TRUE(std::all_of(grid.begin(), grid.end(), [](uint32_t v) { return v == 0; }));
    ClusterLight kept;
    ASSERT_TRUE(system.GetLightsBuffer(0)->ReadData(&kept, sizeof(kept), 0));
    EXPECT_EQ(kept.position[2], -4.0f) << "the lights buffer keeps its bytes";
}

// A near plane of 0 cannot give exponential slices, so the call is refused as a whole.
// AssignLights is called directly because Assign would pass the camera's own valid planes. The
// light is moved so that an assignment run by mistake would show in the grid.
TEST_F(ClusteredLightingTest, AnUnusableCameraKeepsTheEarlierResults)
{
    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(64, 36));
    Assign(system, 0, {PointLight({0.0f, 0.0f, -4.0f}, 3.0f)}, camera);
    const auto before = Read<uint32_t>(system.GetLightGridBuffer(0), kClusterCount * 2);
    const uint32_t dispatches = system.GetDispatchCount();
    OneTimeCommands commands(Context());
    ASSERT_TRUE(commands.Begin("cluster test"));
    const ClusterLight moved = PointLight({5.0f, 0.0f, -4.0f}, 3.0f);
    system.AssignLights(commands.GetCommandBuffer(), 0, &moved, 1, camera.GetViewMatrix(), camera.GetProjectionMatrix(),
                        0.0f, 100.0f);
    ASSERT_TRUE(commands.SubmitAndWait());
    EXPECT_EQ(system.GetDispatchCount(), dispatches);
    EXPECT_EQ(Read<uint32_t>(system.GetLightGridBuffer(0), kClusterCount * 2), before);
}

/// The system run from a folder holding only some of the cluster shaders.
class ClusterShaderFilesTest : public Orvek::Testing::VulkanTest {
protected:
    Orvek::Testing::TempFolder folder;
};

// Initialize still succeeds without shaders, and the light and params uploads can be read back
// although no dispatch is counted.
TEST_F(ClusterShaderFilesTest, WithoutTheShadersLightsAreUploadedAndNothingIsRecorded)
{
    Orvek::Testing::CompiledShadersScope scope(folder.Path());
    Orvek::Testing::LogCapture log;
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(1600, 900));
    EXPECT_EQ(log.Count("ClusteredLighting: Some compute shaders not found"), 1u);
    EXPECT_EQ(log.Count("ClusteredLighting initialized (16x9x24 = 3456 clusters, screen 1600x900)"), 1u);
    EXPECT_FALSE(system.HasBoundsPipeline());
    EXPECT_FALSE(system.HasAssignPipeline());

    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    // 1500 lights exceed the room for 1024. Light 1023 is the last that fits, and its x of 9
    // instead of 1 shows that the copy reaches the final slot.
    std::vector<ClusterLight> lights(1500, PointLight({1.0f, 2.0f, 3.0f}, 4.0f));
    lights[1023].position[0] = 9.0f;
    OneTimeCommands commands(Context());
    ASSERT_TRUE(commands.Begin("cluster test"));
    system.AssignLights(commands.GetCommandBuffer(), 0, lights.data(), 1500, camera.GetViewMatrix(),
                        camera.GetProjectionMatrix(), 0.1f, 100.0f);
    ASSERT_TRUE(commands.SubmitAndWait());
    EXPECT_EQ(system.GetDispatchCount(), 0u);
    uint32_t count = 0;
    ASSERT_TRUE(system.GetParamsBuffer(0)->ReadData(&count, 4, 92));
    EXPECT_EQ(count, 1024u);
    ClusterLight last;
    ASSERT_TRUE(system.GetLightsBuffer(0)->ReadData(&last, sizeof(last), 1023 * sizeof(ClusterLight)));
    EXPECT_EQ(last.position[0], 9.0f);
}

// The two pipelines load independently, so the assignment runs even though its boxes were never
// made. The bounds stay dirty and each frame adds 1 dispatch instead of 2.
TEST_F(ClusterShaderFilesTest, WithOnlyTheAssignShaderTheBoundsAreNeverComputed)
{
    fs::create_directories(folder / "shaders");
    fs::copy_file(fs::path(ORVEK_SHADER_DIR) / "light_cluster_assign.comp.spv",
                  folder / "shaders/light_cluster_assign.comp.spv");
    Orvek::Testing::CompiledShadersScope scope(folder.Path());
    Orvek::Testing::LogCapture log;
    ClusteredLightingSystem system(Context());
    ASSERT_TRUE(system.Initialize(64, 36));
    EXPECT_EQ(log.Count("ClusteredLighting: Some compute shaders not found"), 1u);
    EXPECT_FALSE(system.HasBoundsPipeline());
    EXPECT_TRUE(system.HasAssignPipeline());

    RenderCamera camera;
    camera.SetPerspective(60.0f, 16.0f / 9.0f, 0.1f, 100.0f);
    const ClusterLight light = PointLight({0.0f, 0.0f, -3.0f}, 2.0f);
    for (uint32_t frame = 0; frame < 3; ++frame) {
        OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("cluster test"));
        system.AssignLights(commands.GetCommandBuffer(), frame % 2, &light, 1, camera.GetViewMatrix(),
                            camera.GetProjectionMatrix(), 0.1f, 100.0f);
        ASSERT_TRUE(commands.SubmitAndWait());
        EXPECT_EQ(system.GetDispatchCount(), frame + 1) << "the assignment runs every frame";
    }
    EXPECT_TRUE(system.IsBoundsDirty());
    // With no bounds pass to write it, the buffer reads as zeros, so it does not start with
    // undefined contents.
    const auto bounds = Read<float>(system.GetBoundsBuffer(), kClusterCount * 8);
    EXPECT_TRUE(std::all_of(bounds.begin(), bounds.end(), [](float v) { return v == 0.0f; }));
}

} // namespace
