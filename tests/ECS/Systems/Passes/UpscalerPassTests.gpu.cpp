#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "ECS/Systems/Passes/UpscalerPass.h"
#include "ECS/Systems/SceneFrameRenderer.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/Upscaling/IUpscaler.h"
#include "Support/LogCapture.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {
namespace {

/// The render system's choice of upscaler on the test window's 320 x 240 swapchain.
class RenderSystemUpscalerTest : public SceneRenderTest {
protected:
    // The upscalers look for their shaders below the working directory, as the player runs from its folder;
    // from before the system starts, for settings applied before Initialize.
    void BeforeInitialize() override
    {
        SceneRenderTest::BeforeInitialize();
        previous = std::filesystem::current_path();
        std::filesystem::path shaders(ORVEK_SHADER_DIR);
        if (!shaders.has_filename()) {
            shaders = shaders.parent_path();
        }
        std::filesystem::current_path(shaders.parent_path());
    }

    void TearDown() override
    {
        if (!previous.empty()) {
            std::filesystem::current_path(previous);
        }
        SceneRenderTest::TearDown();
    }

    void Choose(uint32_t type, uint32_t quality)
    {
        ChangeSettings([&](ECS::RenderSystemSettings& s) {
            s.upscalerType = static_cast<Renderer::UpscalerType>(type);
            s.upscalerQuality = quality;
        });
    }

    uint32_t Type() const { return static_cast<uint32_t>(system->GetSettings().upscalerType); }
    /// The upscaler the settings chose; null for type 0.
    const Renderer::IUpscaler* Upscaler() const { return system->FindPass<ECS::UpscalerPass>()->GetUpscaler(); }

    std::filesystem::path previous;

    /// The lines a capture holds, for failure messages.
    static std::string Logged(const LogCapture& log)
    {
        std::string text;
        for (const std::string& line : log.Lines()) {
            text += line + "\n";
        }
        return text;
    }
};

TEST_F(RenderSystemUpscalerTest, TheSameTypeTwiceMakesOneUpscalerAndQualityComesFirst)
{
    LogCapture log;
    // Quality and type in one change: the upscaler is made at the new quality, no resize line.
    Choose(1, 0);
    ASSERT_NE(Upscaler(), nullptr) << Logged(log);
    EXPECT_EQ(Type(), 1u);
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in) upscaler initialized (160x120 -> 320x240)"));
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in) upscaler active (160x120 -> 320x240)"));
    EXPECT_EQ(log.Count("Upscaler quality changed"), 0u);
    const Renderer::IUpscaler* first = Upscaler();
    Choose(1, 0);
    EXPECT_EQ(Upscaler(), first);
    EXPECT_EQ(log.Count("upscaler active"), 1u);

    Choose(1, 3);
    EXPECT_EQ(Upscaler(), first) << "a new quality resizes the upscaler in place";
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in) upscaler initialized (246x184 -> 320x240)"));
    EXPECT_TRUE(log.Contains("Upscaler quality changed: 246x184 -> 320x240"));
    EXPECT_EQ(log.Count("upscaler active"), 1u);
    EXPECT_NE(Upscaler()->GetOutputImageView(), VK_NULL_HANDLE);
}

TEST_F(RenderSystemUpscalerTest, AnUnknownTypeRemovesTheUpscalerSilently)
{
    Choose(1, 2);
    ASSERT_NE(Upscaler(), nullptr);
    for (const uint32_t type : {5u, 257u, 0xFFFFFFFFu}) {
        Choose(1, 2);
        LogCapture log;
        Choose(type, 2);
        EXPECT_EQ(Upscaler(), nullptr) << type;
        EXPECT_EQ(Type(), 0u) << type;
        EXPECT_TRUE(log.Lines().empty()) << type << ": " << log.Lines().front();
    }
    LogCapture log;
    Choose(0, 2);
    EXPECT_EQ(log.Count("Temporal upscaler disabled"), 0u) << "already type 0";
}

TEST_F(RenderSystemUpscalerTest, DlssNeedsAnNvidiaDevice)
{
    if (renderer->context->deviceProperties.vendorID == 0x10DE) {
        GTEST_SKIP() << "an NVIDIA device runs it";
    }
    LogCapture log;
    Choose(2, 2);
    EXPECT_TRUE(log.Contains("DLSS 3.5 (Built-in) upscaler SDK not compiled in"));
    EXPECT_EQ(Upscaler(), nullptr);
    EXPECT_EQ(Type(), 0u);

    Choose(3, 0);
    EXPECT_TRUE(log.Contains("XeSS upscaler initialized (160x120 -> 320x240) [built-in Lanczos + CAS]"));
    EXPECT_TRUE(log.Contains("XeSS (Built-in) upscaler active (160x120 -> 320x240)"));
    Choose(0, 0);
    EXPECT_TRUE(log.Contains("Temporal upscaler disabled"));
    EXPECT_EQ(Upscaler(), nullptr);
}

TEST_F(RenderSystemUpscalerTest, AResizeThatCannotStartAgainRemovesTheUpscaler)
{
    Choose(1, 2);
    ASSERT_NE(Upscaler(), nullptr);
    // The upscaler's shader files are gone by the time the quality changes.
    TempFolder empty;
    const std::filesystem::path bin = std::filesystem::current_path();
    std::filesystem::current_path(empty.Path());
    LogCapture log;
    Choose(1, 0);
    std::filesystem::current_path(bin);
    EXPECT_TRUE(log.Contains("Failed to initialize FSR 2 (Built-in) upscaler"));
    EXPECT_EQ(log.Count("Upscaler quality changed"), 0u);
    EXPECT_EQ(Upscaler(), nullptr);
    EXPECT_EQ(Type(), 0u);
    EXPECT_EQ(system->GetSettings().upscalerQuality, 0u);

    // The shaders are back: the same type at the stored quality starts again.
    Choose(1, 0);
    EXPECT_TRUE(log.Contains("FSR 2 (Built-in) upscaler active (160x120 -> 320x240)"));
}

TEST_F(RenderSystemUpscalerTest, TheJitterMovesByRenderSizePixelsWhileAnUpscalerExists)
{
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    const auto secondFrameJitter = [&] {
        Frame();
        Frame();
        return recorder->previousJitter[0];
    };
    Choose(1, 2);
    // Frame 2 of the sequence is Halton(2) - 0.5 = -0.25 pixels of the 214-pixel-wide render size.
    EXPECT_NEAR(secondFrameJitter(), -0.25f * 2.0f / 214.0f, 1e-6f);
    Choose(0, 2);
    EXPECT_EQ(recorder->jitterFrameIndex, 2u);
    Frame();
    EXPECT_EQ(recorder->jitterFrameIndex, 0u) << "no upscaler, no temporal anti-aliasing: no jitter";
    ChangeSettings([](ECS::RenderSystemSettings& s) { s.aaMode = ECS::AntiAliasingMode::Temporal; });
    EXPECT_NEAR(secondFrameJitter(), -0.25f * 2.0f / 320.0f, 1e-6f) << "the swapchain's pixels without an upscaler";
}

TEST_F(RenderSystemUpscalerTest, ShutdownReleasesTheUpscaler)
{
    const uint64_t before = renderer->context->allocatedBytes.load();
    Choose(1, 2);
    ASSERT_NE(Upscaler(), nullptr);
    EXPECT_GT(renderer->context->allocatedBytes.load(), before);
    system->Shutdown();
    EXPECT_EQ(Upscaler(), nullptr);
    EXPECT_EQ(Type(), 0u);
    system->Shutdown();
}

/// The settings choose FSR 2 before the system starts, as a scene loaded before the first frame does.
class UpscalerChosenBeforeStartTest : public RenderSystemUpscalerTest {
protected:
    void BeforeInitialize() override
    {
        RenderSystemUpscalerTest::BeforeInitialize();
        log = std::make_unique<LogCapture>();
        Choose(1, 2);
        chosen = Upscaler();
    }

    std::unique_ptr<LogCapture> log;
    const Renderer::IUpscaler* chosen = nullptr; ///< the upscaler right after the settings, before Initialize
};

TEST_F(UpscalerChosenBeforeStartTest, TheUpscalerIsMadeAtOnceAndTheStartKeepsIt)
{
    ASSERT_NE(chosen, nullptr) << Logged(*log);
    EXPECT_EQ(Upscaler(), chosen);
    EXPECT_EQ(Type(), 1u);
    EXPECT_EQ(log->Count("FSR 2 (Built-in) upscaler active (214x160 -> 320x240)"), 1u) << Logged(*log);
    AddMesh(Box(1.0f, 1.0f, 1.0f), {});
    Frame();
    Frame();
    EXPECT_NEAR(recorder->previousJitter[0], -0.25f * 2.0f / 214.0f, 1e-6f) << "sized by the upscaler from the start";
    EXPECT_EQ(NewValidationErrors(), 0u);
}

} // namespace
} // namespace Orvek::Testing
