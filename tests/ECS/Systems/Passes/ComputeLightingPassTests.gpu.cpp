/*
 * Runs whole frames through the render system and checks what its lighting pass records under
 * three settings: the player's defaults, clustered lights switched on, and probe lighting with fog
 * enabled. The base fixture prepares a folder, starts the log capture and calls Configure before
 * initialisation, then finds the pass and fills the scene. Derived fixtures change only Configure.
 * The tests read the start-up messages from the log, draw with Frame, and compare dispatch counts,
 * clocks and buffer handles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "ECS/Systems/Passes/ComputeLightingPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"

namespace {

namespace fs = std::filesystem;
using Orvek::ECS::ComputeLightingPass;

/// The render system run from a folder laid out as the player's, its compiled shaders in "shaders/", with a
/// point and a spot light before the camera.
class ComputeLightingFrameTest : public Orvek::Testing::SceneRenderTest {
protected:
    // The order matters: the shaders must be in place and the working folder changed before the
    // system looks for them, and the log must be listening before initialisation writes the
    // messages that the tests count.
    void BeforeInitialize() override
    {
        SceneRenderTest::BeforeInitialize();
        fs::copy(ORVEK_SHADER_DIR, playerFolder / "shaders", fs::copy_options::recursive);
        fs::current_path(playerFolder.Path());
        log = std::make_unique<Orvek::Testing::LogCapture>();
        Configure();
    }
    // Called last before initialisation, so that switches and grid sizes set here are the ones the
    // pass is built with.
    virtual void Configure() {}

    void SetUp() override
    {
        SceneRenderTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only. Without this check
        // the lines below would go on to use a system that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        pass = system->FindPass<ComputeLightingPass>();
        ASSERT_NE(pass, nullptr);
        AddMesh(Orvek::Testing::Box(2.0f, 2.0f, 2.0f), {0.0f, 0.0f, 0.0f});
        // Type 1 is the point light and type 2 the spot.
        AddLight(1, {1.0f, 2.0f, 1.0f});
        AddLight(2, {-1.0f, 3.0f, 0.0f});
    }

    /// One frame, dt seconds after the last.
    void Frame(float dt)
    {
        // An ASSERT here leaves Frame but not the calling test, which goes on to its next
        // statement with the failure recorded.
        ASSERT_TRUE(renderer->BeginFrameVulkan());
        system->Update(dt);
        renderer->EndFrame();
    }

    Orvek::Testing::TempFolder playerFolder;
    std::unique_ptr<Orvek::Testing::LogCapture> log;
    ComputeLightingPass* pass = nullptr;
};

TEST_F(ComputeLightingFrameTest, AsThePlayerRunsItNothingIsRecordedAndTheMainSetsNameTheClusterBuffers)
{
    EXPECT_EQ(log->Count("ClusteredLighting initialized (16x9x24 = 3456 clusters, screen "), 1u);
    EXPECT_EQ(log->Count("ClusteredLighting: Some compute shaders not found"), 0u);
    EXPECT_EQ(log->Count("DDGI: disabled by config"), 1u);
    EXPECT_EQ(log->Count("VolumetricFog: disabled by config"), 1u);
    ASSERT_NE(pass->GetClusteredLighting(), nullptr);
    ASSERT_NE(pass->GetDDGI(), nullptr);
    ASSERT_NE(pass->GetFog(), nullptr);
    EXPECT_FALSE(pass->GetDDGI()->IsInitialized());
    EXPECT_FALSE(pass->GetFog()->IsInitialized());

    // Four frames take each of the two frame slots through two turns, so work that starts only
    // after the first frame would be noticed too.
    for (int frame = 0; frame < 4; ++frame) {
        Frame(0.1f);
    }
    EXPECT_EQ(pass->GetDispatchCount(), 0u) << "assignment skipped, probe lighting and fog disabled";
    EXPECT_EQ(pass->GetFogClock(), 0.0f);
    for (const char* shader : {"gpu_voxelize", "ddgi_probe_update", "ddgi_sample", "volumetric_fog"}) {
        EXPECT_EQ(log->Count(shader), 0u) << shader << " is never built";
    }
    // The pass must hand out the very buffers that the clustered lighting owns, slot by slot. The
    // last check makes sure the slots do not share one grid.
    for (uint32_t f = 0; f < 2; ++f) {
        EXPECT_EQ(pass->LightGridBuffer(f), pass->GetClusteredLighting()->GetLightGridBuffer(f)->GetBuffer());
        EXPECT_EQ(pass->LightIndexBuffer(f), pass->GetClusteredLighting()->GetLightIndexBuffer(f)->GetBuffer());
    }
    EXPECT_NE(pass->LightGridBuffer(0), pass->LightGridBuffer(1));
}

/// The same scene with the player's switch cleared.
class ClusteredFrameTest : public ComputeLightingFrameTest {
protected:
    void Configure() override { system->SetSkipBatchingAndClusteredLights(false); }
};

TEST_F(ClusteredFrameTest, WithTheSwitchClearedLightsAreAssignedEveryFrame)
{
    Frame(0.0f);
    EXPECT_EQ(pass->GetDispatchCount(), 2u) << "the bounds once, then the assignment";
    for (uint32_t frame = 2; frame <= 4; ++frame) {
        Frame(0.0f);
        // The bounds are not built again, so each frame adds one dispatch: 3 after the second
        // frame, 5 after the fourth.
        EXPECT_EQ(pass->GetDispatchCount(), frame + 1u);
    }
    // The GPU must have finished writing the grid before the CPU reads it back.
    renderer->WaitIdle();
    // Two 32-bit words per cluster: 3456 clusters make 6912 words, or 27648 bytes to read.
    std::vector<uint32_t> grid(Orvek::Renderer::kClusterCount * 2);
    ASSERT_TRUE(pass->GetClusteredLighting()->GetLightGridBuffer(0)->ReadData(grid.data(), grid.size() * 4, 0));
    uint32_t listed = 0;
    for (size_t c = 0; c < Orvek::Renderer::kClusterCount; ++c) {
        // The second word of a pair is the number of lights in that cluster.
        listed += grid[c * 2 + 1];
    }
    EXPECT_GT(listed, 0u) << "the lights before the camera are in its clusters";
}

/// Probe lighting and fog enabled on small grids.
class EnabledComputeLightingTest : public ComputeLightingFrameTest {
protected:
    void Configure() override
    {
        Orvek::Renderer::DDGIConfig ddgi;
        ddgi.probeCountX = 4;
        ddgi.probeCountY = 2;
        ddgi.probeCountZ = 4;
        ddgi.voxelResolution = 32;
        Orvek::Renderer::VolumetricFogConfig fog;
        fog.froxelCountX = 32;
        fog.froxelCountY = 18;
        fog.froxelCountZ = 16;
        // Set before initialisation, because the probe and froxel grids are sized from these
        // values at that point.
        system->FindPass<ComputeLightingPass>()->SetConfigs(ddgi, fog);
    }
};

TEST_F(EnabledComputeLightingTest, FramesRecordTheProbesAndTheFogBeforeTheMainPass)
{
    EXPECT_EQ(log->Count("DDGI initialized: 4x2x4 probes"), 1u);
    EXPECT_EQ(log->Count("VolumetricFog initialized: 32x18x16 froxels"), 1u);
    Frame(0.25f);
    Frame(0.25f);
    // A dispatch inside the main pass would be a validation error; the fixture fails on any.
    EXPECT_EQ(log->Count("DDGI: voxelized scene (1563 workgroups dispatched)"), 1u);
    EXPECT_GE(pass->GetDDGI()->GetDispatchCount(), 3u) << "voxelisation and two probe updates";
    EXPECT_EQ(pass->GetFog()->GetDispatchCount(), 2u);
    // Two frames make two swaps, which bring the current volume back to 0; one swap or three would
    // leave it at 1.
    EXPECT_EQ(pass->GetFog()->GetCurrentVolume(), 0u) << "swapped once per frame";
    EXPECT_FLOAT_EQ(pass->GetFogClock(), 0.5f);
    EXPECT_NE(pass->GetDDGI()->GetScreenIrradiance(), nullptr) << "sized from the swapchain";
}

} // namespace
