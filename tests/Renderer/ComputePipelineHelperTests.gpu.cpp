/*
 * Exercises ComputePipelineSetup against a real Vulkan device: where Create looks for a compiled
 * shader, and which handles exist when that file is present, unreadable or absent. The fixture
 * moves the process into a nested temporary folder, so the relative search paths lead to places
 * the tests fill themselves. Each test plants its files (or none), calls Create, then judges the
 * result by the handles and by counting lines in the captured log. Destroy gets the same device as
 * Create and has to run while the context is still alive, so the tests call it themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Renderer/ComputePipelineHelper.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanContext.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Renderer::ComputeBinding;
using Orvek::Renderer::ComputeBindingKind;
using Orvek::Renderer::ComputePipelineSetup;

/// The bindings of the particle simulation, whose compiled shader the tests build pipelines from.
const std::vector<ComputeBinding> kBindings = {
    {0, ComputeBindingKind::StorageBuffer},
    {1, ComputeBindingKind::StorageBuffer},
    {2, ComputeBindingKind::UniformBuffer},
};

/// Runs from temp/a/b, two levels below the folder the last shader candidate points at.
class ComputePipelineHelperTest : public Orvek::Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        fs::create_directories(temp / "a/b");
        // The working directory belongs to the whole process, so it is remembered before the
        // switch; otherwise later tests would run from this folder.
        m_Previous = fs::current_path();
        fs::current_path(temp / "a/b");
    }
    void TearDown() override
    {
        // The member temp is destroyed after TearDown, so the process has left its folder by then.
        fs::current_path(m_Previous);
        VulkanTest::TearDown();
    }

    Orvek::Testing::TempFolder temp;

private:
    fs::path m_Previous;
};

TEST_F(ComputePipelineHelperTest, OnlyTheLastFolderHoldsTheShaderAndThePassIsBuiltFromIt)
{
    // Seen from temp/a/b this is ../../Engine/shaders. The nearer folders are left without the
    // file.
    fs::create_directories(temp / "Engine/shaders");
    fs::copy_file(fs::path(ORVEK_SHADER_DIR) / "particle_simulate.comp.spv", temp / "Engine/shaders/probe.comp.spv");
    Orvek::Testing::LogCapture log;
    ComputePipelineSetup setup;
    ASSERT_TRUE(setup.Create(Context(), kBindings, "probe.comp"));
    // Folders that lack the file are passed over without an error line.
    EXPECT_EQ(log.Count("[ERROR]"), 0u);
    EXPECT_EQ(log.Count("ComputePipelineHelper: created pipeline for 'probe.comp' (3 bindings)"), 1u);
    EXPECT_NE(setup.pipeline, VK_NULL_HANDLE);
    EXPECT_NE(setup.descriptorSet, VK_NULL_HANDLE);

    setup.Destroy(Context()->device);
    EXPECT_EQ(setup.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(setup.pipelineLayout, VK_NULL_HANDLE);
    EXPECT_EQ(setup.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(setup.descriptorSet, VK_NULL_HANDLE);
    EXPECT_EQ(setup.setLayout, VK_NULL_HANDLE);
    setup.Destroy(Context()->device); // a second time is harmless
}

TEST_F(ComputePipelineHelperTest, AFileThatIsNoShaderIsTheLoadersErrorAndTheNextFolderIsTried)
{
    fs::create_directories(temp / "a/b/shaders");
    fs::create_directories(temp / "a/b/Engine/shaders");
    {
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // Create reads it. Its 10 bytes are not even a whole number of 4-byte SPIR-V words.
        std::ofstream(temp / "a/b/shaders/probe.comp.spv") << "not SPIR-V";
    }
    fs::copy_file(fs::path(ORVEK_SHADER_DIR) / "particle_simulate.comp.spv",
                  temp / "a/b/Engine/shaders/probe.comp.spv");
    Orvek::Testing::LogCapture log;
    ComputePipelineSetup setup;
    ASSERT_TRUE(setup.Create(Context(), kBindings, "probe.comp"));
    // One error comes from the rejected file; the good copy in the next folder adds none, and
    // Create still succeeds.
    EXPECT_EQ(log.Count("[ERROR]"), 1u);
    EXPECT_NE(setup.pipeline, VK_NULL_HANDLE);
    setup.Destroy(Context()->device);
}

TEST_F(ComputePipelineHelperTest, WithoutTheFileOnlyTheLayoutsExistAndDispatchRecordsNothing)
{
    Orvek::Testing::LogCapture log;
    ComputePipelineSetup setup;
    // A missing shader is not a failure: Create returns true and leaves the pipeline null.
    EXPECT_TRUE(setup.Create(Context(), kBindings, "absent.comp"));
    EXPECT_EQ(log.Count("[ERROR]"), 0u);
    EXPECT_EQ(log.Count("ComputePipelineHelper: shader 'absent.comp' not found (will load at runtime)"), 1u);
    EXPECT_NE(setup.setLayout, VK_NULL_HANDLE);
    EXPECT_NE(setup.pipelineLayout, VK_NULL_HANDLE);
    EXPECT_EQ(setup.pipeline, VK_NULL_HANDLE);
    EXPECT_EQ(setup.descriptorPool, VK_NULL_HANDLE);
    EXPECT_EQ(setup.descriptorSet, VK_NULL_HANDLE);

    // Binding a null pipeline or set would be a validation error.
    Orvek::Renderer::OneTimeCommands commands(Context());
    ASSERT_TRUE(commands.Begin("compute helper test"));
    // Pipeline and descriptor set are both null here, so these two calls have to return without
    // using them; the submission below then carries no dispatch.
    setup.Dispatch(commands.GetCommandBuffer(), 1, 1, 1);
    setup.WriteBufferDescriptor(Context()->device, 0, VK_NULL_HANDLE, 4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_TRUE(commands.SubmitAndWait());
    setup.Destroy(Context()->device);
    // Destroy also releases the layouts of a setup whose pipeline was never made.
    EXPECT_EQ(setup.setLayout, VK_NULL_HANDLE);
}

} // namespace
