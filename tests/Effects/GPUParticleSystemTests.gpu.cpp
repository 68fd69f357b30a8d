#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Effects/GPUParticleSystem.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/ShaderCompiler.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using Orvek::Effects::GPUParticleSettings;
using Orvek::Effects::GPUParticleSystem;

/// A pool that ends part-way through its second work group.
constexpr uint32_t kPool = 300;

/// Adds the emitter block's first value to every particle's first float and counts each invocation in the
/// alive list: the count shows the frame's reset, the floats show which records each pass reached.
constexpr const char* kCountingShader = R"(#version 450
layout(local_size_x = 256) in;
layout(std430, binding = 0) buffer Particles { vec4 records[]; };
layout(std430, binding = 1) buffer AliveList { uint aliveCount; uint aliveIndices[]; };
layout(std140, binding = 2) uniform Emitter { vec4 first; } emitter;
void main()
{
    const uint index = gl_GlobalInvocationID.x;
    if (index >= uint(records.length()) / 4u) {
        return;
    }
    records[index * 4u].x += emitter.first.x;
    atomicAdd(aliveCount, 1u);
}
)";

/// Counts every pass in the first record's x and lists the first particle while fewer than three passes ran:
/// the third pass finds the pool dead.
constexpr const char* kDyingShader = R"(#version 450
layout(local_size_x = 256) in;
layout(std430, binding = 0) buffer Particles { vec4 records[]; };
layout(std430, binding = 1) buffer AliveList { uint aliveCount; uint aliveIndices[]; };
void main()
{
    if (gl_GlobalInvocationID.x != 0u) {
        return;
    }
    records[0].x += 1.0;
    if (records[0].x < 3.0) {
        aliveIndices[atomicAdd(aliveCount, 1u)] = 0u;
    }
}
)";

/// Runs the test from a folder of its own, so the shader lookup sees only what the test put there.
class WorkingFolderScope {
public:
    explicit WorkingFolderScope(const fs::path& folder) : m_Previous(fs::current_path()) { fs::current_path(folder); }
    ~WorkingFolderScope() { fs::current_path(m_Previous); }
    WorkingFolderScope(const WorkingFolderScope&) = delete;
    WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

private:
    fs::path m_Previous;
};

class GPUParticleSystemTest : public Orvek::Testing::VulkanTest {
protected:
    /// Records one frame's pass and waits for it.
    void Frame(GPUParticleSystem& particles, uint32_t frameIndex = 0)
    {
        Orvek::Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("particle test"));
        particles.Simulate(commands.GetCommandBuffer(), 1.0f / 60.0f, frameIndex);
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    /// Compiles GLSL into shaders/particle_simulate.comp.spv below the test's folder.
    void WriteShader(const char* source)
    {
        std::vector<uint32_t> words;
        ASSERT_TRUE(Orvek::Renderer::ShaderCompiler::CompileGLSL(source, VK_SHADER_STAGE_COMPUTE_BIT, words));
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        folder.WriteFile("shaders/particle_simulate.comp.spv", bytes);
    }

    static uint32_t AliveCount(const GPUParticleSystem& particles)
    {
        uint32_t count = ~0u;
        EXPECT_TRUE(particles.GetAliveIndexBuffer()->ReadData(&count, 4, 0));
        return count;
    }

    static GPUParticleSettings Pool(uint32_t count)
    {
        GPUParticleSettings settings;
        settings.maxParticles = count;
        return settings;
    }

    Orvek::Testing::TempFolder folder;
};

TEST_F(GPUParticleSystemTest, DefaultsAreThePlayersPoolAndASecondInitializeKeepsTheBuffers)
{
    EXPECT_EQ(GPUParticleSettings{}.maxParticles, 65536u);
    Orvek::Testing::LogCapture log;
    GPUParticleSystem particles(Context());
    ASSERT_TRUE(particles.Initialize(GPUParticleSettings{}));
    EXPECT_EQ(log.Count("GPUParticleSystem initialized: max 65536 particles (4.0 MB SSBO)"), 1u);
    EXPECT_EQ(particles.GetParticleBuffer()->GetSize(), 65536u * 64u);
    EXPECT_EQ(particles.GetAliveIndexBuffer()->GetSize(), 262148u);
    EXPECT_EQ(particles.GetEmitterBuffer()->GetSize(), 256u);

    const Orvek::Renderer::VulkanBuffer* first = particles.GetParticleBuffer();
    EXPECT_TRUE(particles.Initialize(Pool(8)));
    EXPECT_EQ(particles.GetParticleBuffer(), first);
    EXPECT_EQ(particles.GetSettings().maxParticles, 65536u);
    EXPECT_EQ(log.Count("GPUParticleSystem initialized"), 1u);
}

TEST_F(GPUParticleSystemTest, AnEmptyPoolFailsAtItsFirstBuffer)
{
    Orvek::Testing::LogCapture log;
    GPUParticleSystem particles(Context());
    EXPECT_FALSE(particles.Initialize(Pool(0)));
    EXPECT_FALSE(particles.IsInitialized());
    EXPECT_EQ(log.Count("GPUParticleSystem: failed to create particle SSBO"), 1u);
    EXPECT_EQ(log.Count("alive index buffer"), 0u);
}

TEST_F(GPUParticleSystemTest, AMissingShaderIsSoughtOnceAndNothingIsRecorded)
{
    WorkingFolderScope scope(folder.Path());
    Orvek::Testing::LogCapture log;
    GPUParticleSystem particles(Context());
    ASSERT_TRUE(particles.Initialize(Pool(kPool)));
    for (int frame = 0; frame < 3; ++frame) {
        Frame(particles);
    }
    EXPECT_FALSE(particles.HasPipeline());
    // The first frame looks and warns; later frames do not look again. An optional file's absence is no error.
    EXPECT_EQ(log.Count("[ERROR]"), 0u);
    EXPECT_EQ(log.Count("ComputePipelineHelper: shader 'particle_simulate.comp' not found (will load at runtime)"), 1u);
}

TEST_F(GPUParticleSystemTest, EachFrameResetsTheAliveCountAndDispatchesOverTheWholePool)
{
    WriteShader(kCountingShader);
    WorkingFolderScope scope(folder.Path());
    GPUParticleSystem particles(Context());
    ASSERT_TRUE(particles.Initialize(Pool(kPool)));
    const float step[4] = {1.5f, 0.0f, 0.0f, 0.0f};
    ASSERT_TRUE(particles.GetEmitterBuffer()->UploadData(step, sizeof(step), 0));

    Orvek::Testing::LogCapture log;
    Frame(particles);
    ASSERT_TRUE(particles.HasPipeline());
    EXPECT_EQ(log.Count("ComputePipelineHelper: created pipeline for 'particle_simulate.comp' (3 bindings)"), 1u);
    EXPECT_EQ(AliveCount(particles), kPool);
    Frame(particles);
    EXPECT_EQ(AliveCount(particles), kPool) << "the count starts from 0 every frame";

    std::vector<float> records(kPool * 16);
    ASSERT_TRUE(particles.GetParticleBuffer()->ReadData(records.data(), records.size() * 4, 0));
    for (uint32_t i = 0; i < kPool; ++i) {
        ASSERT_EQ(records[i * 16], 3.0f) << "particle " << i << " was not simulated once a frame";
    }
}

TEST_F(GPUParticleSystemTest, PassesStopInAFrameSlotWhoseLastPassFoundThePoolDead)
{
    WriteShader(kDyingShader);
    WorkingFolderScope scope(folder.Path());
    GPUParticleSystem particles(Context());
    ASSERT_TRUE(particles.Initialize(Pool(kPool)));
    auto passes = [&] {
        float first = -1.0f;
        EXPECT_TRUE(particles.GetParticleBuffer()->ReadData(&first, 4, 0));
        return first;
    };
    // Each row: the frame slot recorded, then the passes run in all so far.
    const struct {
        uint32_t slot;
        float passes;
    } frames[] = {
        {0, 1.0f},
        {0, 2.0f},
        {0, 3.0f}, // the third pass lists no survivor
        {0, 3.0f},
        {0, 3.0f}, // so slot 0 records nothing more
        {1, 4.0f},
        {1, 4.0f},                                     // slot 1 has no finished pass of its own yet: it runs once
        {GPUParticleSystem::kCountedFrameSlots, 5.0f}, // a slot without a kept count always runs
        {GPUParticleSystem::kCountedFrameSlots, 6.0f},
    };
    for (size_t i = 0; i < std::size(frames); ++i) {
        Frame(particles, frames[i].slot);
        EXPECT_EQ(passes(), frames[i].passes) << "frame " << i << " in slot " << frames[i].slot;
    }
    EXPECT_EQ(AliveCount(particles), 0u);
}

TEST_F(GPUParticleSystemTest, TheSimulationMovesAndAgesLiveParticlesAndListsTheSurvivors)
{
    const fs::path built = fs::path(ORVEK_SHADER_DIR) / "particle_simulate.comp.spv";
    ASSERT_TRUE(fs::is_regular_file(built)) << built;
    fs::create_directories(folder / "shaders");
    fs::copy_file(built, folder / "shaders/particle_simulate.comp.spv");
    WorkingFolderScope scope(folder.Path());
    GPUParticleSystem particles(Context());
    ASSERT_TRUE(particles.Initialize(Pool(4)));

    // Particle 0 lives on, 1 is dead, 2 runs out during the step, 3 lives on.
    float pool[4][16] = {};
    const float life[4] = {2.0f, 0.0f, 0.25f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        pool[i][3] = life[i];
        pool[i][4] = 1.0f; // moving along +x
    }
    ASSERT_TRUE(particles.GetParticleBuffer()->UploadData(pool, sizeof(pool), 0));
    const float emitter[8] = {0.0f, -10.0f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f}; // gravity, dt, no drag
    ASSERT_TRUE(particles.GetEmitterBuffer()->UploadData(emitter, sizeof(emitter), 0));

    Frame(particles);
    ASSERT_TRUE(particles.HasPipeline());
    uint32_t alive[5] = {};
    ASSERT_TRUE(particles.GetAliveIndexBuffer()->ReadData(alive, sizeof(alive), 0));
    ASSERT_EQ(alive[0], 2u);
    std::vector<uint32_t> listed = {alive[1], alive[2]};
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<uint32_t>{0, 3}));

    float after[4][16] = {};
    ASSERT_TRUE(particles.GetParticleBuffer()->ReadData(after, sizeof(after), 0));
    EXPECT_FLOAT_EQ(after[0][0], 0.5f);  // x moved by speed x dt
    EXPECT_FLOAT_EQ(after[0][5], -5.0f); // gravity x dt
    EXPECT_FLOAT_EQ(after[0][1], -2.5f); // falls with the new speed
    EXPECT_FLOAT_EQ(after[0][3], 1.5f);  // half a second less to live
    EXPECT_FLOAT_EQ(after[0][7], 0.5f);  // and half a second older
    EXPECT_FLOAT_EQ(after[1][0], 0.0f);  // the dead one stays where it is
    EXPECT_FLOAT_EQ(after[1][3], 0.0f);
}

} // namespace
