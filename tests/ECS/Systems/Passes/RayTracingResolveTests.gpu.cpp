/*
 * GPU tests that render a small scene with ray tracing on and check what happens to the traced
 * shadows afterwards: temporal reuse, denoising and compositing. The fixture builds the scene and
 * finds the pass and its resolve step; each test then changes settings, draws some frames and
 * looks at the log, at the state of the resolve objects or at pixels copied back from the GPU.
 * Settings have to be applied before the frames that are meant to show them, and the GPU has to be
 * idle before an image is read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "ECS/Systems/Passes/RayTracingPass.h"
#include "ECS/Systems/Passes/RayTracingResolve.h"
#include "ECS/Systems/SceneRenderFixture.h"
#include "Renderer/RayTracing/PathTracer.h"
#include "Renderer/RayTracing/RTCompositor.h"
#include "Renderer/RayTracing/RTShadows.h"
#include "Renderer/RayTracing/RTTemporalReuse.h"
#include "Renderer/RayTracing/SVGFDenoiser.h"
#include "Renderer/Vulkan/ImageReadback.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Renderer/Vulkan/VulkanBuffer.h"
#include "Renderer/Vulkan/VulkanImageBarriers.h"
#include "Support/HalfFloat.h"
#include "Support/LogCapture.h"

namespace {

using namespace Orvek;
using ECS::Entity;
using ECS::RayTracingPass;
using ECS::RayTracingResolve;
using Testing::Box;
using Testing::HalfToFloat;

/// A floor and a box lit by a low sun, seen from above at 96 x 64 with ray tracing on from the start; the log of
/// the start-up is kept.
class RayTracingResolveTest : public Testing::SceneRenderTest {
protected:
    uint32_t WindowWidth() const override { return 96; }
    uint32_t WindowHeight() const override { return 64; }

    void BeforeInitialize() override
    {
        // The capture has to exist before the renderer starts, because the tests count messages
        // written during start-up.
        log = std::make_unique<Testing::LogCapture>();
        camera.SetPerspective(60.0f, 96.0f / 64.0f, 0.1f, 100.0f);
        // The camera looks straight down the y axis, so the up vector is -z; an up vector along y
        // would be parallel to the view and leave the orientation undefined.
        camera.SetLookAt({0.0f, 10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        system->SetCamera(&camera);
        // Switched on here and not in a test, since SetUp expects the pass to be started as soon
        // as the base set-up returns.
        system->SetRayTracingEnabled(true);
    }

    void SetUp() override
    {
        SceneRenderTest::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below would go on with a scene that was not built.
        if (HasFatalFailure()) {
            return;
        }
        pass = system->FindPass<RayTracingPass>();
        ASSERT_NE(pass, nullptr);
        ASSERT_TRUE(pass->IsStarted());
        resolve = pass->GetResolve();
        ASSERT_NE(resolve, nullptr);
        AddMesh(Box(6.0f, 0.05f, 6.0f), {0.0f, -0.05f, 0.0f});
        AddMesh(Box(1.5f, 1.0f, 1.5f), {0.0f, 1.0f, 0.0f});
        const Entity sun = AddLight(0, {0.0f, 5.0f, 0.0f});
        // The angles are pi/4 and pi/2, 45 and 90 degrees. Quaternion products do not commute, so
        // swapping the two factors would turn the sun another way and move the shadow.
        world->GetComponent<ECS::TransformComponent>(sun)->rotation =
            Math::Quaternion::FromAxisAngle({0.0f, 0.0f, -1.0f}, 0.7853982f) *
            Math::Quaternion::FromAxisAngle({0.0f, -1.0f, 0.0f}, 1.5707963f);
    }

    template <typename Change>
    void ApplyRayTracing(Change change)
    {
        ChangeSettings([&](ECS::RenderSystemSettings& settings) {
            settings.rtEnabled = true;
            settings.aaMode = ECS::AntiAliasingMode::None;
            // The traced shadows alone: reflections and ambient occlusion, on by default, would be more signals.
            settings.rayTracing.reflectionsEnabled = false;
            settings.rayTracing.aoEnabled = false;
            // Runs last, so a test can override any of the values set above.
            change(settings);
        });
    }

    void Frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            Frame();
        }
        // One wait after the last frame is enough: it lets the caller read images and history
        // without racing the GPU.
        renderer->WaitIdle();
    }

    /// A 96 x 64 image of 16-bit floats in the general layout, channels per texel.
    std::vector<float> Read(VkImage image, uint32_t channels)
    {
        Renderer::VulkanContext* context = renderer->context.get();
        Renderer::VulkanBuffer staging(context);
        // Two bytes per channel: 12288 bytes for the one-channel shadows, 49152 for a four-channel
        // image.
        const uint64_t bytes = uint64_t{96} * 64 * channels * 2;
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so does not
        // compile in a function that returns a vector.
        EXPECT_TRUE(staging.Create(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true));
        Renderer::OneTimeCommands commands(context);
        EXPECT_TRUE(commands.Begin("read back a filtered image"));
        const VkCommandBuffer cmd = commands.GetCommandBuffer();
        const VkAccessFlags all = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
        Renderer::RecordImageBarrier(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_GENERAL,
                                     VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, all, all, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        Renderer::RecordImageToBufferCopy(cmd, image, {96, 64}, staging.GetBuffer());
        // Puts the image back in the general layout, where this function found it, so that later
        // frames and a second Read can use it.
        Renderer::RecordImageBarrier(cmd, image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                                     VK_IMAGE_LAYOUT_GENERAL, all, all, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                     VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        // The buffer may be mapped and copied only once the GPU has finished writing to it.
        EXPECT_TRUE(commands.SubmitAndWait());
        std::vector<uint16_t> halves(bytes / 2);
        std::memcpy(halves.data(), staging.Map(), bytes);
        std::vector<float> values;
        for (const uint16_t half : halves) {
            values.push_back(HalfToFloat(half));
        }
        return values;
    }

    // Read after the frames are done, this is the image as the resolve step left it; the smoothing
    // test depends on the filtered result being in it.
    std::vector<float> Shadows() { return Read(pass->GetShadows()->GetOutputImage(), 1); }

    std::unique_ptr<Testing::LogCapture> log;
    // Plain pointers that the fixture looks up in SetUp and never deletes.
    RayTracingPass* pass = nullptr;
    RayTracingResolve* resolve = nullptr;
};

TEST_F(RayTracingResolveTest, TheDenoiserCompositorAndTemporalReuseStartAndNoPlaceholderIsMade)
{
    EXPECT_EQ(log->Count("SVGF denoiser initialized (96x64)"), 1u);
    EXPECT_EQ(log->Count("RT Compositor initialized"), 1u);
    EXPECT_EQ(log->Count("RT Temporal Reuse initialized (96x64)"), 1u);
    EXPECT_FALSE(log->Contains("denoiser not available"));
    ASSERT_NE(resolve->GetSVGFDenoiser(), nullptr);
    ASSERT_NE(resolve->GetCompositor(), nullptr);
    ASSERT_NE(resolve->GetTemporalReuse(), nullptr);
    // Each of these settings has to lead to the same SVGF denoiser, 9 as much as 0.
    for (const uint32_t type : {0u, 1u, 2u, 9u}) {
        ApplyRayTracing([&](ECS::RenderSystemSettings& s) { s.rayTracing.denoiserType = type; });
        EXPECT_EQ(resolve->ChooseDenoiser(), resolve->GetSVGFDenoiser()) << "type " << type;
    }
}

TEST_F(RayTracingResolveTest, ASoftShadowIsSmootherAfterDenoisingThanTheRawTrace)
{
    auto run = [&](int32_t iterations, float alpha) {
        ApplyRayTracing([&](ECS::RenderSystemSettings& s) {
            s.rayTracing.shadowRadius = 0.2f;
            s.rayTracing.denoiserIterations = iterations;
            s.rayTracing.denoiserTemporalAlpha = alpha;
        });
        // Drops what the previous run gathered; otherwise the second run would start from the
        // frames of the first and the two images could not be compared.
        resolve->GetSVGFDenoiser()->ResetHistory();
        Frames(6);
        return Shadows();
    };
    // No wavelet step and the current frame's weight 1: the denoiser hands the raw trace through.
    const std::vector<float> raw = run(0, 1.0f);
    const std::vector<float> denoised = run(5, 0.05f);
    // How much neighbours differ on the floor around the box, where the penumbra is.
    auto roughness = [](const std::vector<float>& image) {
        // Adds the differences to the right and lower neighbour over 50 x 40 texels. The furthest
        // texel read is column 80, row 52, still inside 96 x 64.
        double sum = 0.0;
        for (int y = 12; y < 52; ++y) {
            for (int x = 30; x < 80; ++x) {
                sum += std::fabs(image[y * 96 + x + 1] - image[y * 96 + x]) +
                       std::fabs(image[(y + 1) * 96 + x] - image[y * 96 + x]);
            }
        }
        return sum;
    };
    // Total darkness of the image: a fully lit texel (1) adds nothing, one at 0.25 adds 0.75.
    auto shade = [](const std::vector<float>& image) {
        double sum = 0.0;
        for (const float value : image) {
            sum += 1.0 - value;
        }
        return sum;
    };
    EXPECT_LT(roughness(denoised), roughness(raw) * 0.5)
        << "raw " << roughness(raw) << ", denoised " << roughness(denoised);
    // Smoothness alone proves little, as an evenly white image would have a roughness of 0; the
    // filter must also keep over half of the darkness.
    EXPECT_GT(shade(denoised), shade(raw) * 0.5) << "the shadow is still there";
    // One signal, because the settings leave only the shadows on.
    EXPECT_EQ(resolve->GetSVGFDenoiser()->GetSignalCount(), 1u);
    EXPECT_TRUE(resolve->GetSVGFDenoiser()->HasHistory(pass->GetShadows()->GetOutputView()));
}

TEST_F(RayTracingResolveTest, TemporalReuseRunsWhenAskedAndTheCompositeStartsFromTheClearedImage)
{
    ApplyRayTracing([](ECS::RenderSystemSettings& s) { s.rayTracing.temporalReuseEnabled = true; });
    Frames(4);
    const Renderer::RTTemporalReuse* reuse = resolve->GetTemporalReuse();
    EXPECT_TRUE(reuse->HasHistory(Renderer::RTTemporalReuse::kShadows));
    EXPECT_FALSE(reuse->HasHistory(Renderer::RTTemporalReuse::kAO)) << "the ambient-occlusion pass is off";
    // Nothing traces the accumulation image in effect mode: cleared once, darkened by the composite, still 0.
    const std::vector<float> accumulation = Read(pass->GetPathTracer()->GetOutputImage(), 4);
    // ASSERT stops at the first wrong value instead of reporting up to 24576 of them.
    for (const float value : accumulation) {
        ASSERT_EQ(value, 0.0f);
    }

    ECS::RTEffectOutputs outputs;
    outputs.shadows = pass->GetShadows();
    EXPECT_EQ(ECS::CompositeMaskOf(outputs), Renderer::RTCompositor::kShadows);
    ApplyRayTracing([](ECS::RenderSystemSettings& s) { s.rayTracing.shadowsEnabled = false; });
    // The same outputs gave the shadow bit a moment ago, so the mask depends on whether the effect
    // is enabled and not just on the pointer being set.
    EXPECT_EQ(ECS::CompositeMaskOf(outputs), 0) << "no effect runs: no composite";
    EXPECT_EQ(ECS::CompositeMaskOf(ECS::RTEffectOutputs{}), 0);
}

TEST_F(RayTracingResolveTest, RtModeOneSkipsReuseDenoisingAndComposite)
{
    ApplyRayTracing([](ECS::RenderSystemSettings& s) {
        ECS::RayTracingSettings& rt = s.rayTracing;
        rt.temporalReuseEnabled = true;
        s.rtMode = ECS::RayTracingMode::PathTracer;
    });
    ASSERT_EQ(pass->GetMode(), ECS::RayTracingMode::PathTracer);
    Frames(3);
    // Shows that the pass did work in these frames, so the empty denoiser and history below are
    // not simply the result of nothing being traced.
    EXPECT_TRUE(pass->TracedLastFrame());
    EXPECT_EQ(resolve->GetSVGFDenoiser()->GetSignalCount(), 0u);
    EXPECT_FALSE(resolve->GetTemporalReuse()->HasHistory(Renderer::RTTemporalReuse::kShadows));
}

TEST_F(RayTracingResolveTest, HostileValuesAreKeptInRangeWithOneWarningAndNoHang)
{
    ApplyRayTracing([](ECS::RenderSystemSettings& s) {
        ECS::RayTracingSettings& rt = s.rayTracing;
        rt.temporalReuseEnabled = true;
        rt.denoiserIterations = 1000000;
        rt.denoiserTemporalAlpha = 2.0f;
        rt.temporalReuseHistoryLength = 2.0f;
        // NaN fails every ordered comparison, so a plain clamp would let it through; it needs a
        // check of its own.
        rt.temporalReuseDisocclusionThreshold = NAN;
        rt.temporalReuseNormalThreshold = INFINITY;
        rt.compositeShadowStrength = NAN;
        rt.compositeGIStrength = -INFINITY;
        rt.oidnQuality = -1;
    });
    Frames(2);
    // A second round with values below the range, where the first had them above it. The checks on
    // iterations and alpha further down see this round's result.
    ApplyRayTracing([](ECS::RenderSystemSettings& s) {
        ECS::RayTracingSettings& rt = s.rayTracing;
        rt.denoiserIterations = static_cast<int32_t>(0xFFFFFFFFu); // -1 in the scene file
        rt.denoiserTemporalAlpha = -1.0f;
    });
    Frames(2);
    EXPECT_EQ(log->Count("SVGF denoiser: 1000000 wavelet iterations asked for, kept at 16"), 1u);
    // The shorter text matches a warning with any number in it, so this also rules out a second
    // one for -1.
    EXPECT_EQ(log->Count("wavelet iterations asked for"), 1u) << "warned once";
    const Renderer::SVGFDenoiser& svgf = *resolve->GetSVGFDenoiser();
    EXPECT_EQ(svgf.GetIterations(), 0);
    EXPECT_FLOAT_EQ(svgf.GetTemporalAlpha(), 0.0f);
    const Renderer::RTTemporalReuse& reuse = *resolve->GetTemporalReuse();
    // Finite values go to the nearest bound: 2 becomes 1 here, and the alpha of -1 became 0 above.
    EXPECT_FLOAT_EQ(reuse.historyLength, 1.0f);
    // Values that are not finite end at a fixed number instead of a bound: NaN gives 0.1 here,
    // infinity gives 0.9 for the normal threshold and minus infinity 0.5 for the GI strength.
    EXPECT_FLOAT_EQ(reuse.disocclusionThreshold, 0.1f);
    EXPECT_FLOAT_EQ(reuse.normalThreshold, 0.9f);
    EXPECT_FLOAT_EQ(resolve->GetCompositor()->shadowStrength, 1.0f);
    EXPECT_FLOAT_EQ(resolve->GetCompositor()->giStrength, 0.5f);
    // The pixels are checked as well, since a NaN or infinite weight spreads into whatever it is
    // multiplied with.
    for (const float value : Shadows()) {
        ASSERT_TRUE(std::isfinite(value));
    }
}

} // namespace
