/*
 * Starts, resizes and shuts down the post-processing stage on a live renderer, and checks its
 * handles, its count of live objects, the context's allocated bytes and the log. The fixture moves
 * the process into the build folder for each test and back afterwards. Each test owns its stage,
 * and those that start one shut it down themselves while the renderer still exists. Failure cases
 * separate a start that is refused from one that succeeds with the temporal part left out.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Renderer/PostProcessing/PostProcessing.h"
#include "Renderer/Vulkan/RendererFixture.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {
namespace {

using Renderer::PostProcessing;

/// Runs in the build folder, which holds bin/shaders as the player's folder does.
class PostProcessingTest : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        m_Previous = std::filesystem::current_path();
        // Two steps up from the shader folder: for a folder build/bin/shaders this gives build,
        // from where bin/shaders can be found again as a relative path.
        std::filesystem::current_path(std::filesystem::path(ORVEK_SHADER_DIR).parent_path().parent_path());
    }
    void TearDown() override
    {
        // The working folder belongs to the whole process, so a test run later would otherwise
        // resolve its relative paths from here.
        std::filesystem::current_path(m_Previous);
        RendererTest::TearDown();
    }

    // Passes the renderer's pass as it is at the time of the call; a pass replaced later reaches
    // the stage only through OnRenderPassChanged.
    bool Start(PostProcessing& stage, uint32_t width = 320, uint32_t height = 240)
    {
        return stage.Initialize(renderer->context.get(), renderer->renderPass, width, height, renderer.get());
    }

    std::filesystem::path m_Previous;
};

TEST_F(PostProcessingTest, InitializeBuildsEverythingAndShutdownReleasesIt)
{
    // Taken before the stage exists, so the comparison after Shutdown covers all the memory it had
    // counted.
    const uint64_t bytesBefore = renderer->context->allocatedBytes.load();
    LogCapture log;
    PostProcessing stage;
    ASSERT_TRUE(Start(stage));
    EXPECT_TRUE(stage.IsInitialized());
    EXPECT_NE(stage.GetPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(stage.GetDescriptorSet(), VK_NULL_HANDLE);
    EXPECT_TRUE(stage.IsTAAReady());
    EXPECT_NE(stage.GetTAAPipeline(), VK_NULL_HANDLE);
    EXPECT_NE(stage.GetHistoryImage(0), VK_NULL_HANDLE);
    EXPECT_NE(stage.GetHistoryImage(1), VK_NULL_HANDLE);
    ASSERT_NE(stage.GetUniformBuffer(), nullptr);
    EXPECT_EQ(stage.GetUniformBuffer()->GetSize(), 800u);
    EXPECT_EQ(stage.Settings().screenWidth, 320u);
    EXPECT_EQ(stage.Settings().screenHeight, 240u);
    EXPECT_TRUE(log.Contains("Post-processing initialized"));
    EXPECT_EQ(log.Count("ERROR"), 0u);

    // A second start changes nothing.
    const VkPipeline pipeline = stage.GetPipeline();
    // The same pipeline handle alone would not show that nothing else was made twice; an unchanged
    // object count does. The 64x64 of the second start is ignored too, so the width stays 320.
    const uint32_t objects = stage.CountLiveObjects();
    EXPECT_TRUE(Start(stage, 64, 64));
    EXPECT_EQ(stage.GetPipeline(), pipeline);
    EXPECT_EQ(stage.GetWidth(), 320u);
    EXPECT_EQ(stage.CountLiveObjects(), objects);

    stage.Shutdown();
    EXPECT_FALSE(stage.IsInitialized());
    EXPECT_EQ(stage.CountLiveObjects(), 0u);
    EXPECT_EQ(renderer->context->allocatedBytes.load(), bytesBefore);
    EXPECT_TRUE(log.Contains("Post-processing shutdown"));
}

TEST_F(PostProcessingTest, ShutdownOfAStageNeverStartedDoesNothing)
{
    LogCapture log;
    PostProcessing stage;
    // The shutdown message is expected only from a stage that was running, so its absence shows
    // that the call returned without work.
    stage.Shutdown();
    EXPECT_FALSE(log.Contains("Post-processing shutdown"));
    EXPECT_EQ(stage.CountLiveObjects(), 0u);
}

TEST_F(PostProcessingTest, FailuresOfTheOptionalStepsLeaveAStartedStageWithLess)
{
    {
        SCOPED_TRACE("width 0: no history images");
        LogCapture log;
        PostProcessing stage;
        // Vulkan allows no image of zero width, so the history images cannot be made. The start
        // still returns true: only the temporal part is missing, and the main pipeline is there.
        ASSERT_TRUE(Start(stage, 0, 240));
        EXPECT_FALSE(stage.IsTAAReady());
        EXPECT_EQ(stage.GetHistoryImage(0), VK_NULL_HANDLE);
        EXPECT_TRUE(log.Contains("TAA resources not created - TAA disabled"));
        EXPECT_NE(stage.GetPipeline(), VK_NULL_HANDLE);
        // Shutdown has to cope with a stage that holds only part of its objects.
        stage.Shutdown();
        EXPECT_EQ(stage.CountLiveObjects(), 0u);
    }
}

// The stage's shaders are built in: a working folder without compiled shaders takes nothing from it.
TEST_F(PostProcessingTest, WithoutCompiledShadersBesideTheProgramTheBuiltInOnesBuildThePipelineAndTheResolve)
{
    TempFolder empty;
    // Replaces the folder set by the fixture, so a relative bin/shaders finds nothing.
    std::filesystem::current_path(empty.Path());
    LogCapture log;
    PostProcessing stage;
    ASSERT_TRUE(Start(stage));
    EXPECT_NE(stage.GetPipeline(), VK_NULL_HANDLE);
    EXPECT_TRUE(stage.IsTAAReady());
    EXPECT_NE(stage.GetHistoryImage(0), VK_NULL_HANDLE);
    EXPECT_FALSE(log.Contains("PP PIPELINE CREATION FAILED"));
    stage.Shutdown();
    EXPECT_EQ(stage.CountLiveObjects(), 0u);
    // The temporary folder object goes out of scope at the end of this body, before TearDown runs,
    // so the process has to leave that folder here.
    std::filesystem::current_path(std::filesystem::path(ORVEK_SHADER_DIR).parent_path().parent_path());
}

TEST_F(PostProcessingTest, AFailedStartLeavesNothingBehind)
{
    LogCapture log;
    PostProcessing stage;
    // Without a context the first object, the scene sampler, already fails. The stage must then
    // report itself as not started and hold nothing, with no Shutdown call needed.
    EXPECT_FALSE(stage.Initialize(nullptr, renderer->renderPass, 320, 240, renderer.get()));
    EXPECT_FALSE(stage.IsInitialized());
    EXPECT_EQ(stage.CountLiveObjects(), 0u);
    EXPECT_TRUE(log.Contains("Failed to create PP scene sampler"));
}

TEST_F(PostProcessingTest, ARenderPassChangeRebuildsThePipelineForTheNewPass)
{
    PostProcessing stage;
    ASSERT_TRUE(Start(stage));
    // Hands each new pass on to the stage, whose pipeline was built for the old one. The sample
    // count is not needed, so that parameter has no name.
    renderer->AddRenderPassChangedCallback([&stage](VkRenderPass pass, int32_t) { stage.OnRenderPassChanged(pass); });
    const int32_t samples = renderer->context->GetMaxUsableSampleCount() >= 4 ? 4 : 1;
    // With 4 samples available the change must succeed. Otherwise samples is 1, a change to 2 is
    // tried, and its failure is accepted through the second condition.
    ASSERT_TRUE(renderer->SetMSAASamples(samples == 1 ? 2 : samples) || samples == 1);
    EXPECT_EQ(stage.GetRenderPass(), renderer->renderPass);
    EXPECT_NE(stage.GetPipeline(), VK_NULL_HANDLE);
    // Replaces the pass a second time without asking for another sample count, so the callback has
    // to work for that case too.
    ASSERT_TRUE(renderer->RecreateRenderPass());
    EXPECT_EQ(stage.GetRenderPass(), renderer->renderPass);
    EXPECT_NE(stage.GetPipeline(), VK_NULL_HANDLE);
    EXPECT_TRUE(DrawFrame());
    stage.Shutdown();
}

TEST_F(PostProcessingTest, ResizeFollowsTheNewSize)
{
    PostProcessing stage;
    ASSERT_TRUE(Start(stage));
    stage.Resize(640, 360);
    EXPECT_EQ(stage.GetWidth(), 640u);
    EXPECT_EQ(stage.Settings().screenWidth, 640u);
    EXPECT_EQ(stage.Settings().screenHeight, 360u);
    EXPECT_TRUE(stage.IsTAAReady());
    // A zero size is ignored rather than applied, so the 640 of the previous call remains.
    stage.Resize(0, 0);
    EXPECT_EQ(stage.GetWidth(), 640u) << "a minimised window keeps the size";
    stage.Shutdown();
}

} // namespace
} // namespace Orvek::Testing
