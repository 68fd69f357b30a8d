#include <gtest/gtest.h>

#include <filesystem>

#include "ECS/Systems/Passes/GPUParticlePass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Effects/GPUParticleSystem.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"

namespace {

namespace fs = std::filesystem;

/// The render system run from a folder laid out as the player's: its compiled shaders in "shaders/".
class GPUParticleFrameTest : public Orvek::Testing::SceneRenderTest {
protected:
    void BeforeInitialize() override
    {
        SceneRenderTest::BeforeInitialize();
        fs::copy(ORVEK_SHADER_DIR, playerFolder / "shaders", fs::copy_options::recursive);
        fs::current_path(playerFolder.Path());
    }

    Orvek::Testing::TempFolder playerFolder;
};

TEST_F(GPUParticleFrameTest, ThePoolIsSimulatedEachFrameOutsideTheMainPass)
{
    Orvek::Effects::GPUParticleSystem* particles = system->FindPass<Orvek::ECS::GPUParticlePass>()->GetSystem();
    ASSERT_NE(particles, nullptr);
    EXPECT_EQ(particles->GetSettings().maxParticles, 65536u);
    Orvek::Testing::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
    }
    // A fill or dispatch inside the main pass would be a validation error; the fixture fails on any.
    EXPECT_TRUE(particles->HasPipeline());
    EXPECT_EQ(log.Count("ComputePipelineHelper: created pipeline for 'particle_simulate.comp'"), 1u);
    uint32_t alive = ~0u;
    ASSERT_TRUE(particles->GetAliveIndexBuffer()->ReadData(&alive, 4, 0));
    EXPECT_EQ(alive, 0u) << "nothing lives in a pool no shader has filled";
}

} // namespace
