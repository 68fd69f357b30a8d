/*
 * Draws the sky into two small off-screen targets, compares the pixels read back, and checks what
 * the sky pass logs. The fixture makes both targets and their cameras for a test, which fills in
 * sky settings, aims with Look and calls Render; that applies the settings in a system frame
 * before it draws and reads the targets. Directions and colours are chosen so that a wrong face, a
 * flipped axis or a shared camera shows as a wrong colour. The logging tests use passes of their
 * own or a plain frame and look at captured lines in place of pixels.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ECS/Systems/Passes/ScenePassSetup.h"
#include "ECS/Systems/Passes/SkyPass.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/EmbeddedShaders.h"
#include "Renderer/Skybox.h"
#include "Scene/SceneBlocks.h"
#include "Support/LogCapture.h"
#include "Support/PixelColour.h"
#include "Support/SkyFaceFiles.h"

namespace {

using namespace Orvek;
using Testing::Near;
using Testing::Rgb;

/// The sky drawn into render targets from cameras at the origin.
class SkyPixelTest : public Testing::SceneRenderTest {
protected:
    static constexpr uint32_t kSize = 64;

    void SetUp() override
    {
        // A failed ASSERT in the base leaves only that function, so the check below has to stop
        // this one before it uses renderer and system.
        SceneRenderTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        for (uint32_t i = 0; i < 2; ++i) {
            // The first target's render pass is the system's off-screen pass; the second shares its format.
            ASSERT_TRUE(views[i].Create(renderer.get(), i == 0 ? system : nullptr, kSize));
            views[i].camera.SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
            views[i].viewIndex = i;
        }
        ASSERT_NE(system->FindPass<ECS::SkyPass>()->GetOffscreenPipeline(), nullptr);
    }

    void TearDown() override
    {
        // GoogleTest calls TearDown even when SetUp stopped early, so this loop can also meet
        // views that were never created. The views go first because they were created from the
        // base fixture's renderer.
        for (Testing::OffscreenView& view : views) {
            view.Destroy();
        }
        SceneRenderTest::TearDown();
    }

    void Look(int view, const Math::Vector3& direction, const Math::Vector3& up = {0.0f, 1.0f, 0.0f})
    {
        // up must not be parallel to direction, or the camera has no sideways axis. The default
        // fits level directions; looking along y needs an up along z, which the callers pass.
        views[view].camera.SetLookAt({0.0f, 0.0f, 0.0f}, direction, up);
    }

    /// Applies the sky with one frame, then draws views 0 and 1 into their targets in one frame.
    void Render(const Scene::SkyboxSettings& sky)
    {
        system->SetSkyboxSettings(sky);
        Frame();
        ASSERT_TRUE(DrawInto({&views[0], &views[1]}));
        for (Testing::OffscreenView& view : views) {
            ASSERT_TRUE(view.Read());
        }
    }

    // Rows count from the top: the gradient test reads row 1 as above the horizon and row kSize -
    // 2 as below it.
    Rgb At(int view, int x, int y) const { return views[view].At(static_cast<size_t>(x), static_cast<size_t>(y)); }
    Rgb Centre(int view) const { return At(view, kSize / 2, kSize / 2); }

    std::array<Testing::OffscreenView, 2> views;
};

TEST_F(SkyPixelTest, GradientShowsTopHorizonAndBottomAndEachViewItsOwnCamera)
{
    Scene::SkyboxSettings sky;
    sky.type = 2;
    sky.topColor = {0.0f, 0.0f, 1.0f};
    sky.horizonColor = {0.0f, 1.0f, 0.0f};
    sky.bottomColor = {1.0f, 0.0f, 0.0f};
    // Two views drawn in one frame: one looks up, one down.
    Look(0, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Look(1, {0.0f, -1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    Render(sky);
    EXPECT_TRUE(Near(Centre(0), {0, 0, 255}, 24)) << "up " << Centre(0);
    EXPECT_TRUE(Near(Centre(1), {255, 0, 0}, 24)) << "down " << Centre(1);

    // Towards the horizon: the band in the middle, the top colour above it, the bottom colour below.
    Look(0, {0.0f, 0.0f, -1.0f});
    Look(1, {1.0f, 0.0f, 0.0f});
    Render(sky);
    for (int view = 0; view < 2; ++view) {
        EXPECT_TRUE(Near(Centre(view), {0, 255, 0}, 8)) << "horizon " << Centre(view);
        // The 90 degree view puts row 1 at 1.5 / 32 - 1 = -0.95 of the half height, about 44
        // degrees above the horizon. The colour there may still hold some of the horizon's green,
        // so the check compares blue with red and leaves green out.
        const Rgb above = At(view, kSize / 2, 1);
        const Rgb below = At(view, kSize / 2, kSize - 2);
        EXPECT_GT(above.b, above.r + 40) << "above " << above;
        EXPECT_GT(below.r, below.b + 40) << "below " << below;
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SkyPixelTest, CubeMapFacesLandInTheirDirections)
{
    // Six distinct colours in the face order +X, -X, +Y, -Y, +Z, -Z, the same order as directions
    // below, so swapped faces cannot match.
    const std::array<std::array<uint8_t, 3>, 6> colours = {
        {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {200, 200, 0}, {0, 200, 200}, {200, 0, 200}}};
    Scene::SkyboxSettings sky;
    sky.type = 1;
    for (int i = 0; i < 6; ++i) {
        sky.cubemapPaths[i] = "sky/" + std::to_string(i) + ".ppm";
        gameFiles.WriteFile(sky.cubemapPaths[i], Testing::SolidPpm(4, 4, colours[i][0], colours[i][1], colours[i][2]));
    }
    const Math::Vector3 directions[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    Testing::LogCapture ldrLog;
    // Opposite faces share a frame: at face 4, view 0 looks along +Z and expects colours[4], view
    // 1 looks along -Z and expects colours[5].
    for (int face = 0; face < 6; face += 2) {
        // The +Y and -Y cameras need an up off the y axis; the solid faces make the camera's roll
        // irrelevant.
        const Math::Vector3 up = face == 2 ? Math::Vector3{0, 0, -1} : Math::Vector3{0, 1, 0};
        Look(0, directions[face], up);
        Look(1, directions[face + 1], face == 2 ? Math::Vector3{0, 0, 1} : up);
        Render(sky);
        for (int view = 0; view < 2; ++view) {
            const auto& c = colours[face + view];
            EXPECT_TRUE(Near(Centre(view), {c[0], c[1], c[2]})) << "face " << face + view << " " << Centre(view);
        }
    }
    EXPECT_EQ(system->FindPass<ECS::SkyPass>()->GetSkybox().GetFaceSize(), 4u);
    EXPECT_TRUE(ldrLog.Contains("Loaded cubemap skybox (4x4 per face, LDR)"));

    // Radiance HDR faces: 1.0 tone-maps to 127.
    for (int i = 0; i < 6; ++i) {
        sky.cubemapPaths[i] = "sky/" + std::to_string(i) + ".hdr";
        // In Radiance's shared-exponent pixels, 128 with exponent 129 is 128 * 2^(129 - 136) =
        // 1.0. The new extension changes the paths, so these settings differ from the last ones
        // applied.
        gameFiles.WriteFile(sky.cubemapPaths[i], Testing::SolidHdr(4, 128, 129));
    }
    Testing::LogCapture hdrLog;
    Render(sky);
    EXPECT_TRUE(Near(Centre(0), {127, 127, 127}, 2)) << Centre(0);
    EXPECT_TRUE(hdrLog.Contains("Loaded cubemap skybox (4x4 per face, HDR)"));
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SkyPixelTest, BadFacesFallBackToTheFixedGradientAndTypeZeroDrawsNone)
{
    Scene::SkyboxSettings sky;
    sky.type = 1;
    for (int i = 0; i < 6; ++i) {
        sky.cubemapPaths[i] = "sky/" + std::to_string(i) + ".ppm";
        // Face 4 is 8 x 4 and the rest are square, so a single bad face has to reject the whole
        // set. The files are red, unlike the fallback gradient, so a partly used cube would show.
        gameFiles.WriteFile(sky.cubemapPaths[i], Testing::SolidPpm(8, i == 4 ? 4 : 8, 255, 0, 0));
    }
    Look(0, {0.0f, 0.0f, -1.0f});
    Look(1, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    {
        Testing::LogCapture log;
        Render(sky);
        EXPECT_TRUE(log.Contains("Cubemap face +Z (Front) is 8x4, not square, falling back to procedural"));
    }
    // The fallback's horizon (0.5, 0.7, 0.9) and top (0.1, 0.2, 0.6), not the files' red.
    EXPECT_TRUE(Near(Centre(0), {127, 178, 229}, 3)) << Centre(0);
    // Colours reach the target as their value times 255: 0.1, 0.2 and 0.6 give about 25, 51 and
    // 153.
    EXPECT_TRUE(Near(Centre(1), {25, 51, 153}, 16)) << Centre(1);

    // This is the fallback's horizon pixel, kept before the next Render overwrites the view; with
    // type 0 the same pixel must differ from it.
    const Rgb clear = Centre(0);
    sky.type = 0;
    Render(sky);
    EXPECT_FALSE(system->FindPass<ECS::SkyPass>()->HasCubemap());
    EXPECT_FALSE(Near(Centre(0), clear, 10)) << "no sky: the target's clear colour " << Centre(0);
    EXPECT_EQ(NewValidationErrors(), 0u);
}

// The sky is drawn after the opaque meshes: it fills what they left, a discarding mesh's holes included, and
// never covers one.
TEST_F(SkyPixelTest, TheSkyFillsWhatTheMeshesLeaveAndCoversNone)
{
    // Box takes half sizes, as the points sampled below show: the front face lies at z = -3 + 0.6
    // = -2.4.
    const ECS::Entity box = AddMesh(Testing::Box(0.6f, 0.6f, 0.6f), {0.0f, 0.0f, -3.0f});
    world->GetComponent<ECS::MaterialComponent>(box)->baseColor = {1.0f, 0.0f, 0.0f};
    // Below its cutoff everywhere: every fragment is discarded.
    const ECS::Entity cut = AddMesh(Testing::Box(0.5f, 0.5f, 0.05f), {0.0f, 1.2f, -3.0f});
    ECS::MaterialComponent& cutMaterial = *world->GetComponent<ECS::MaterialComponent>(cut);
    cutMaterial.alphaMode = ECS::AlphaMode::Cutout;
    cutMaterial.opacity = 0.2f;
    cutMaterial.alphaCutoff = 0.5f;
    // In front of the box's top half: what the cut-out leaves is the box again, not the sky.
    const ECS::Entity cover = AddMesh(Testing::Box(0.5f, 0.2f, 0.05f), {0.0f, 0.3f, -2.0f});
    ECS::MaterialComponent& coverMaterial = *world->GetComponent<ECS::MaterialComponent>(cover);
    coverMaterial.alphaMode = ECS::AlphaMode::Cutout;
    coverMaterial.opacity = 0.2f;
    coverMaterial.alphaCutoff = 0.5f;
    Scene::SkyboxSettings sky;
    sky.type = 3;
    sky.solidColor = {0.0f, 1.0f, 0.0f};
    Look(0, {0.0f, 0.0f, -1.0f});
    Look(1, {0.0f, 0.0f, 1.0f});
    Render(sky);
    const Rgb green{0, 255, 0};
    EXPECT_TRUE(Near(At(1, kSize / 2, kSize / 2), green, 8))
        << "behind: nothing but sky " << At(1, kSize / 2, kSize / 2);
    EXPECT_TRUE(Near(At(0, 2, 2), green, 8)) << "beside the meshes " << At(0, 2, 2);
    const Rgb boxPixel = views[0].AtPoint({0.0f, 0.0f, -2.4f});
    EXPECT_GT(boxPixel.r, boxPixel.g + 10) << "the box is not covered by the sky " << boxPixel;
    const Rgb behindCover = views[0].AtPoint({0.0f, 0.3f, -1.95f});
    EXPECT_GT(behindCover.r, behindCover.g + 10) << "the box shows through a discarded cover " << behindCover;
    const Rgb throughCut = views[0].AtPoint({0.0f, 1.2f, -2.95f});
    EXPECT_TRUE(Near(throughCut, green, 8)) << "the sky shows through a discarded cut-out " << throughCut;
    EXPECT_EQ(NewValidationErrors(), 0u);
}

TEST_F(SkyPixelTest, AMissingSkyShaderIsNamedAndLeavesTheSkyOut)
{
    for (const auto& [missing, text] : {std::pair{"skybox.vert", "Skybox vertex shader not available, skybox disabled"},
                                        {"skybox.frag", "Skybox fragment shader not available, skybox disabled"}}) {
        SCOPED_TRACE(missing);
        ECS::ScenePassSetup setup;
        setup.context = renderer->context.get();
        setup.renderer = renderer.get();
        // C++17 does not let a lambda capture a structured binding, so the name is copied first;
        // the lambda then owns its copy for as long as the setup holds it.
        const std::string name = missing;
        setup.shaders = [name](std::string_view file) {
            return file == name ? nullptr : Renderer::FindEmbeddedShader(file);
        };
        ECS::SkyPass pass;
        Testing::LogCapture log;
        pass.Initialize(setup);
        EXPECT_TRUE(log.Contains(text));
        // Once, because the other shader is still found and must not be reported.
        EXPECT_EQ(log.Count("shader not available"), 1u);
        EXPECT_EQ(pass.GetPipeline(), nullptr);
    }
}

/// Each line of expected (level, text) in lines after the one before it, at its level.
::testing::AssertionResult LogsInOrder(const std::vector<std::string>& lines,
                                       const std::vector<std::pair<const char*, const char*>>& expected)
{
    // at only moves forward, which enforces the order. Lines without the wanted text are passed
    // over, so a case lists just the messages it cares about.
    size_t at = 0;
    for (const auto& [level, text] : expected) {
        while (at < lines.size() && lines[at].find(text) == std::string::npos) {
            ++at;
        }
        if (at == lines.size()) {
            return ::testing::AssertionFailure() << "missing or out of order: " << text;
        }
        // Judged on the first line that holds the text: the same message later at the right level
        // does not help. The bracket is left open, so whatever follows the level's name is
        // ignored.
        if (lines[at].find(std::string("[") + level) == std::string::npos) {
            return ::testing::AssertionFailure() << "not at " << level << ": " << lines[at];
        }
        // Stepping past the match keeps one line from serving two expected entries.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

TEST_F(SkyPixelTest, EachSkyMessageIsLoggedWhereItHappensAtItsLevel)
{
    auto initialize = [this](bool withContext, bool withRenderer) {
        ECS::ScenePassSetup setup;
        setup.context = withContext ? renderer->context.get() : nullptr;
        setup.renderer = withRenderer ? renderer.get() : nullptr;
        ECS::SkyPass pass;
        pass.Initialize(setup);
    };
    auto apply = [this](uint32_t type, bool emptyFace) {
        Scene::SkyboxSettings sky;
        sky.type = type;
        for (int i = 0; i < 6; ++i) {
            sky.cubemapPaths[i] = emptyFace && i == 2 ? "" : "sky/" + std::to_string(i) + ".ppm";
            // All six files are written even when one path is empty, so the empty path itself is
            // the one reason to fall back.
            gameFiles.WriteFile("sky/" + std::to_string(i) + ".ppm", Testing::SolidPpm(4, 4, 255, 0, 0));
        }
        system->SetSkyboxSettings(sky);
        Frame();
    };
    // The cases keep this string's c_str(), so it has to outlive them.
    const std::string pipelineCalled = "CreateSkyboxPipeline called";
    const char* const noRenderer = "CreateSkyboxPipeline: No renderer or context!";
    const char* const procedural = "Created procedural skybox (64x64 per face)";
    struct Case {
        const char* name;
        std::function<void()> act;
        std::vector<std::pair<const char*, const char*>> lines;
        const char* absent; ///< a line the case does not log
    };
    const Case cases[] = {
        {"start-up",
         [&] { initialize(true, true); },
         {{"INFO", pipelineCalled.c_str()}, {"INFO", "Skybox pipeline created"}},
         noRenderer},
        {"no renderer",
         [&] { initialize(true, false); },
         {{"INFO", pipelineCalled.c_str()}, {"ERROR", noRenderer}},
         "Skybox pipeline created"},
        {"no context",
         [&] { initialize(false, true); },
         {{"INFO", pipelineCalled.c_str()}, {"ERROR", noRenderer}},
         "Skybox pipeline created"},
        {"gradient", [&] { apply(2, false); }, {{"INFO", procedural}}, "Failed"},
        {"faces from files",
         [&] { apply(1, false); },
         {{"INFO", "Loaded cubemap skybox (4x4 per face, LDR)"}},
         procedural},
        {"faces with an empty path fall back",
         [&] { apply(1, true); },
         {{"WARN", "Cubemap face +Y (Top) has empty path, falling back to procedural"}, {"INFO", procedural}},
         "Loaded cubemap skybox"},
        {"solid colour", [&] { apply(3, false); }, {{"INFO", "Created solid color skybox"}}, procedural},
        {"a gradient without a device",
         [] {
             // This skybox was never given a device, so creating the cube image fails and the call
             // returns false after logging.
             Renderer::Skybox sky;
             EXPECT_FALSE(sky.CreateProcedural({0.1f, 0.2f, 0.6f}, {0.4f, 0.3f, 0.2f}, {0.5f, 0.7f, 0.9f}));
         },
         {{"ERROR", "Failed to create procedural skybox cubemap image"}},
         procedural},
    };
    // The order matters: after the first, each apply differs from the one before in type or in a
    // path, so it is a real change of sky. A capture made per case keeps the messages of different
    // cases apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Testing::LogCapture log;
        c.act();
        EXPECT_TRUE(LogsInOrder(log.Lines(), c.lines));
        EXPECT_FALSE(log.Contains(c.absent));
    }
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
