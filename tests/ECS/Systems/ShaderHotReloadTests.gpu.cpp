/*
 * Edits shader sources on disk while the render system runs and checks what the next frames draw.
 * A test rewrites a file, calls Poll, reads the pending recreation or the log, and then draws:
 * main, sky and shadow edits wait for a Frame call, while effect sources such as the particles are
 * reloaded by Poll itself. Magenta output marks a shader that was really replaced, and broken
 * sources must leave the earlier picture in place. The shared fixture gives the tests a private
 * source folder, one box and one light.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ECS/Components/ParticleComponents.h"
#include "ECS/Systems/Passes/ShadowPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "ECS/Systems/ShaderHotReload.h"
#include "Scene/SceneBlocks.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
namespace fs = std::filesystem;

// A main fragment body that paints every mesh magenta, in place of the shading the sources include.
constexpr const char* kMagentaShading = R"(
layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outVelocity;
void main()
{
    outColor = vec4(1.0, 0.0, 1.0, 1.0);
    outVelocity = vec2(0.0);
}
)";

/// The render system started in a development layout of its own: a copy of the shader sources in
/// "Engine/shaders" beside the compiled shaders, so the test may edit the sources it watches.
class ShaderHotReloadTest : public Testing::OffscreenSceneTest {
protected:
    // Small, yet large enough to tell the box from the sky: at the box's front face it reaches
    // about 18 of the 32 pixels from the centre to an edge, so the centre lies on the box and
    // pixel (2, 2) on the background.
    static constexpr uint32_t kSize = 64;
    uint32_t TargetSize() const override { return kSize; }

    // Runs before the render system starts, because the watched folder is found from the working
    // directory. The sources are copied so that edits stay in the temporary layout, while the
    // compiled shaders are merely linked, as the tests do not write to them. The working directory
    // is set last, so that it holds whatever the base step did.
    void BeforeInitialize() override
    {
        SceneRenderTest::BeforeInitialize();
        const fs::path sources = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "Engine" / "shaders";
        fs::create_directories(layout.Path() / "Engine" / "shaders");
        // The copy is flat: it takes the entries of the source folder itself and does not descend
        // into subfolders.
        for (const fs::directory_entry& entry : fs::directory_iterator(sources)) {
            fs::copy_file(entry.path(), layout.Path() / "Engine" / "shaders" / entry.path().filename());
        }
        fs::create_directory_symlink(fs::path(ORVEK_SHADER_DIR), layout.Path() / "shaders");
        fs::current_path(layout.Path());
    }

    void SetUp() override
    {
        OffscreenSceneTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the lines below would go on with a scene that was not set up.
        if (HasFatalFailure()) {
            return;
        }
        view.SetPerspective(60.0f, 1.0f, 0.1f, 100.0f);
        view.SetLookAt({0.0f, 0.0f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f});
        AddMesh(Testing::Box(1.0f, 1.0f, 1.0f), {0.0f, 0.0f, 0.0f});
        AddLight(0, {0.0f, 5.0f, 5.0f});
    }

    /// Rewrites a watched source with a last-write time the watcher cannot have seen.
    void Rewrite(const char* fileName, const std::string& text)
    {
        const fs::path path = layout.Path() / "Engine" / "shaders" / fileName;
        // The old time is read before the write and the new one set after the stream has closed,
        // or the write would replace the stamp. Stepping from the old time keeps repeated edits
        // apart however fast they follow: two rewrites stand 2 and 4 seconds after the copy.
        const auto before = fs::last_write_time(path);
        std::ofstream(path, std::ios::trunc) << text;
        fs::last_write_time(path, before + std::chrono::seconds(2));
    }

    // Gives an empty string when the file cannot be opened.
    std::string Read(const char* fileName)
    {
        std::ifstream in(layout.Path() / "Engine" / "shaders" / fileName);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    /// The colour at the target's centre after a frame that draws it (nothing may be pending: the frame's
    /// update would rebuild what the target's draws bound).
    std::array<int, 3> Centre() { return PixelAt(kSize / 2, kSize / 2); }

    // Draws a new frame on each call, so two calls compare two frames and not one stored picture.
    std::array<int, 3> PixelAt(uint32_t x, uint32_t y)
    {
        // The target is drawn before the main pass opens.
        const Testing::Rgb pixel = RenderView() ? offscreen.At(x, y) : Testing::Rgb{};
        return {pixel.r, pixel.g, pixel.b};
    }

    // The limits leave room for small shifts between the shader's output and the pixel read back.
    // White such as (255, 255, 255) fails on its green.
    static bool IsMagenta(const std::array<int, 3>& c) { return c[0] > 200 && c[1] < 60 && c[2] > 200; }

    Testing::TempFolder layout;
};

TEST_F(ShaderHotReloadTest, AnEditOfAnIncludedFileShowsAfterThePendingRecreation)
{
    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    // The watcher reports its folder with links resolved, so the expected path is made canonical
    // as well; the temporary folder may itself be reached through a link.
    ASSERT_EQ(fs::path(reload.GetDirectory()), fs::canonical(layout.Path() / "Engine" / "shaders"));
    const auto before = Centre();
    ASSERT_FALSE(IsMagenta(before)) << "the built-in shading is not magenta";

    Testing::LogCapture log;
    // The replacement has no version line because this text is pulled into another source that
    // already has one.
    Rewrite("mesh_shading.glsl", kMagentaShading);
    reload.Poll();
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::Pipelines);
    // As in the player, the frame's first update applies it, before anything of the frame is recorded.
    Frame();
    EXPECT_TRUE(IsMagenta(Centre()));
    EXPECT_TRUE(log.Contains("Shader hot-reload: main shaders reloaded successfully"));
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
}

TEST_F(ShaderHotReloadTest, ASyntaxErrorKeepsTheRunningShaders)
{
    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    const auto before = Centre();
    Testing::LogCapture log;
    // The valid text is kept and one bad line added, so the compilation can fail for that line
    // alone.
    Rewrite("triangle_bindless.frag", Read("triangle_bindless.frag") + "\nthis is not glsl\n");
    reload.Poll();
    EXPECT_TRUE(log.Contains("Shader hot-reload: triangle_bindless.frag compilation failed, keeping old shader"));
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
    Frame();
    EXPECT_EQ(Centre(), before);
}

TEST_F(ShaderHotReloadTest, OnlyFilesInsideTheShaderFolderAreRead)
{
    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    std::string text;
    EXPECT_TRUE(reload.ReadSource("triangle.vert", text));
    EXPECT_FALSE(text.empty());
    // From Engine/shaders this leads to the layout's root, where the next line creates the file.
    // The refusal is therefore about where the file lies and not about its absence, which
    // missing.frag covers.
    const std::string outside = "../../outside.glsl";
    std::ofstream(layout.Path() / "outside.glsl") << "secret";
    // Emptied after the successful read, so that the last check shows the failed reads put nothing
    // into it.
    text.clear();
    EXPECT_FALSE(reload.ReadSource(outside, text));
    EXPECT_FALSE(reload.ReadSource("missing.frag", text));
    EXPECT_TRUE(text.empty());
}

TEST_F(ShaderHotReloadTest, AnEditedSkyShaderDrawsTheSky)
{
    Scene::SkyboxSettings sky;
    // None of the gradient's colours has red in it, so the sky cannot pass for magenta before the
    // edit.
    sky.type = 2;
    sky.topColor = {0.0f, 0.0f, 1.0f};
    sky.horizonColor = {0.0f, 1.0f, 0.0f};
    sky.bottomColor = {0.0f, 1.0f, 0.0f};
    system->SetSkyboxSettings(sky);
    Frame();
    ASSERT_FALSE(IsMagenta(PixelAt(2, 2))) << "a corner shows the gradient sky";

    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    Testing::LogCapture log;
    // The cube map is sampled but multiplied by 0.0: the colour stays pure magenta while the
    // shader still refers to its binding.
    Rewrite("skybox.frag", R"(#version 450
layout(location = 0) in vec3 fragTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 1) uniform samplerCube skybox;
void main() { outColor = vec4(1.0, 0.0, 1.0, 1.0) + 0.0 * texture(skybox, fragTexCoord); }
)");
    reload.Poll();
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::PassPipelines);
    Frame();
    EXPECT_TRUE(log.Contains("Shader hot-reload: skybox shaders reloaded successfully"));
    // The sky's pipeline is made again as the start-up made it, before the reload says so.
    const std::vector<std::string> lines = log.Lines();
    const auto reloaded = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("skybox shaders reloaded successfully") != std::string::npos;
    });
    // The search stops at the reload line, so getting that iterator back means "not found". The
    // next search starts from the call found here, which together proves the order called,
    // created, reloaded.
    const auto called = std::find_if(lines.begin(), reloaded, [](const std::string& line) {
        return line.find("CreateSkyboxPipeline called") != std::string::npos;
    });
    EXPECT_NE(called, reloaded);
    EXPECT_NE(
        std::find_if(called, reloaded,
                     [](const std::string& line) { return line.find("Skybox pipeline created") != std::string::npos; }),
        reloaded);
    EXPECT_TRUE(IsMagenta(PixelAt(2, 2)));
    EXPECT_FALSE(IsMagenta(Centre())) << "the box keeps its shading";

    // A broken sky source keeps the sky as it is.
    Rewrite("skybox.vert", Read("skybox.vert") + "\nnot glsl\n");
    // The magenta fragment shader from the step above is still the running one, so an unchanged
    // sky means a magenta corner here.
    reload.Poll();
    EXPECT_TRUE(log.Contains("Shader hot-reload: skybox.vert compilation failed"));
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
    EXPECT_TRUE(IsMagenta(PixelAt(2, 2)));
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShaderHotReloadTest, AnEditedShadowShaderRebuildsEveryShadowPipeline)
{
    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    const Renderer::VulkanPipeline* before = system->FindPass<ECS::ShadowPass>()->GetPipeline();
    ASSERT_NE(before, nullptr);
    // Kept so that the second rewrite starts from valid text and not from the broken one.
    const std::string original = Read("shadow.vert");
    Testing::LogCapture log;
    Rewrite("shadow.vert", original + "\nnot glsl\n");
    reload.Poll();
    EXPECT_TRUE(log.Contains("Shader hot-reload: shadow.vert compilation failed"));
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);

    Rewrite("shadow.vert", original + "\n// edited\n");
    reload.Poll();
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::Pipelines);
    Frame();
    EXPECT_TRUE(log.Contains("Shader hot-reload: shadow vertex shader reloaded successfully"));
    EXPECT_EQ(system->GetPendingRecreation(), ECS::PendingRecreation::None);
    // Checked for presence and not compared with the earlier pointer, since a rebuilt object may
    // be given the same address.
    EXPECT_NE(system->FindPass<ECS::ShadowPass>()->GetPipeline(), nullptr);
    // The colour does not matter: this draws a frame with the rebuilt pipelines, so that mistakes
    // in their use are counted below.
    Centre();
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(ShaderHotReloadTest, AnEditOfTheParticleFragmentShowsInTheNextFrame)
{
    // One particle in front of the box, covering the target's centre.
    AddParticle({0.0f, 0.0f, 2.0f}, 0.5f);
    const auto white = Centre();
    // The sum must pass 690 of 765, an average above 230 for each channel.
    ASSERT_GT(white[0] + white[1] + white[2], 3 * 230) << "the built-in particle is white";

    ECS::ShaderHotReload& reload = system->GetShaderHotReload();
    Testing::LogCapture log;
    Rewrite("particle.frag", Read("particle.frag") + "\nthis is not glsl\n");
    reload.Poll();
    EXPECT_TRUE(log.Contains("ParticleRenderer: particle.frag compilation failed"));
    EXPECT_EQ(Centre(), white);

    // Compiled as a source of its own, the shared body needs the version line in front.
    Rewrite("particle.frag", std::string("#version 450\n") + kMagentaShading);
    reload.Poll();
    EXPECT_TRUE(log.Contains("Shader hot-reload: particle/weather/fluid shaders reloaded"));
    // No Frame call is needed in between, unlike for the main shaders: the particles were already
    // compiled again during Poll.
    EXPECT_TRUE(IsMagenta(Centre()));
}

TEST_F(ShaderHotReloadTest, AnEffectSourceReloadsOnlyTheRenderersMadeFromIt)
{
    AddParticle({0.0f, 0.0f, 2.0f}, 0.5f);
    const auto white = Centre();
    ASSERT_GT(white[0] + white[1] + white[2], 3 * 230) << "the built-in particle is white";

    // A magenta particle.frag the watcher cannot see (its time is unchanged): only a reload that compiled the
    // particles again would draw it.
    const fs::path particle = layout.Path() / "Engine" / "shaders" / "particle.frag";
    // Saved before the write and put back after it, as writing moves the time forward.
    const auto unchanged = fs::last_write_time(particle);
    std::ofstream(particle, std::ios::trunc) << "#version 450\n" << kMagentaShading;
    fs::last_write_time(particle, unchanged);
    Rewrite("grass.frag", Read("grass.frag") + "\n// touched\n");
    Testing::LogCapture log;
    system->GetShaderHotReload().Poll();
    EXPECT_EQ(log.Count("Shader hot-reload: grass shaders reloaded"), 1u);
    EXPECT_FALSE(log.Contains("particle/weather/fluid"));
    EXPECT_FALSE(log.Contains("shrub shaders"));
    // Still white although the source on disk now paints magenta, so the pixels confirm what the
    // log says.
    EXPECT_EQ(Centre(), white);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
