/*
 * Runs the temporal reuse pass on a device and checks how it blends an effect's image with the
 * history of the frame before. The fixture owns the pass and the depth, normal and motion images
 * it reads; a test uploads an effect image, calls Frame, and reads the same image back, since the
 * result is written in place. The first frame only fills the history, so a blend can be seen from
 * the second frame on. Because Frame overwrites its input, new values must be uploaded before the
 * next call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Renderer/ComputeReadback.h"
#include "Renderer/RayTracing/FilterTestImages.h"
#include "Renderer/RayTracing/RTTemporalReuse.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;
using Renderer::RTSampledView;
using Renderer::RTTemporalReuse;
using Testing::FilterTestImage;
using Testing::RoundToHalf;

constexpr uint32_t kReuseW = 11;
constexpr uint32_t kReuseH = 7;
constexpr uint32_t kReuseTexels = kReuseW * kReuseH;

// Gives neighbouring texels different values so that a shifted read is noticed. With four channels
// the next texel in a row is 4 steps on, or 13 back after the wrap at 17, so it differs by at
// least 0.04, far above the 0.001 tolerance.
std::vector<float> Filled(uint32_t channels, float base)
{
    std::vector<float> values(kReuseTexels * channels);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = base + 0.01f * static_cast<float>(i % 17);
    }
    return values;
}

class RTTemporalReuseTest : public Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        reuse = std::make_unique<RTTemporalReuse>(Context());
        ASSERT_TRUE(reuse->Initialize(kReuseW, kReuseH));
        // Set explicitly because the tests depend on the switch being on; one of them turns it off
        // again.
        reuse->enabled = true;
        depth = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R32_SFLOAT, kReuseW, kReuseH);
        normal = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R8G8B8A8_UNORM, kReuseW, kReuseH);
        motion = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16_SFLOAT, kReuseW, kReuseH);
        // Flat depth and zero motion make a texel's history its own position and let it pass the
        // depth comparison, so by default the whole image is blended. Tests that want a rejection
        // change these two images.
        ASSERT_TRUE(depth->Upload(std::vector<float>(kReuseTexels, 0.5f)));
        ASSERT_TRUE(normal->Upload(std::vector<float>(kReuseTexels * 4, 0.0f))); // the placeholder
        ASSERT_TRUE(motion->Upload(std::vector<float>(kReuseTexels * 2, 0.0f)));
    }
    void TearDown() override
    {
        // Releases the pass while the base fixture is still set up, before its own tear-down runs.
        reuse.reset();
        VulkanTest::TearDown();
    }

    using Process = void (RTTemporalReuse::*)(VkCommandBuffer, const RTSampledView&, const RTSampledView&,
                                              const RTSampledView&, const RTSampledView&, VkImageView);
    /// One frame: each effect's image reused in place, in one command buffer.
    void Frame(const std::vector<std::pair<Process, FilterTestImage*>>& effects)
    {
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("temporal reuse"));
        // The effects are recorded one after the other and submitted together, so a descriptor
        // changed for a later effect could disturb an earlier one. The first and last arguments
        // are the same view, which is what makes the reuse happen in place.
        for (const auto& [process, image] : effects) {
            (reuse.get()->*process)(commands.GetCommandBuffer(), {image->View(), VK_IMAGE_LAYOUT_GENERAL},
                                    {depth->View(), VK_IMAGE_LAYOUT_GENERAL}, {normal->View(), VK_IMAGE_LAYOUT_GENERAL},
                                    {motion->View(), VK_IMAGE_LAYOUT_GENERAL}, image->View());
        }
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    // The confidence image holds one byte per texel, so values come back in steps of 1 / 255. A
    // confidence of 0.9 is 229.5 and lands on 229 or 230, which is why the test below allows
    // 0.003.
    std::vector<float> Confidence() const
    {
        const std::vector<uint8_t> bytes = Testing::ReadComputeImage(Context(), reuse->GetConfidenceImage(),
                                                                     VK_IMAGE_LAYOUT_GENERAL, kReuseW, kReuseH, 1, 1);
        std::vector<float> out;
        for (const uint8_t byte : bytes) {
            out.push_back(static_cast<float>(byte) / 255.0f);
        }
        return out;
    }

    std::unique_ptr<RTTemporalReuse> reuse;
    std::unique_ptr<FilterTestImage> depth, normal, motion;
};

TEST_F(RTTemporalReuseTest, TheFirstFramePassesThroughAndTheSecondKeepsTheHistoryLength)
{
    FilterTestImage reflections(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kReuseW, kReuseH);
    // Rounded to half precision first, so that the comparison is with what the image holds and not
    // with the original floats.
    const std::vector<float> first = reflections.Stored(Filled(4, 0.2f));
    ASSERT_TRUE(reflections.Upload(first));
    Frame({{&RTTemporalReuse::ProcessReflections, &reflections}});
    // The reuse samples its input linearly: at texel centres that is the texel, to the filter's precision.
    const std::vector<float> passed = reflections.Read();
    for (size_t i = 0; i < first.size(); ++i) {
        ASSERT_NEAR(passed[i], first[i], 1e-3f) << i;
    }
    EXPECT_TRUE(reuse->HasHistory(RTTemporalReuse::kReflections));
    // With no history to draw on, a first frame must report zero confidence for the whole image.
    for (const float c : Confidence()) {
        ASSERT_EQ(c, 0.0f);
    }

    // One texel came from its left neighbour, whose depth differs by more than a tenth: it takes the current
    // value with no confidence.
    std::vector<float> depths(kReuseTexels, 0.5f);
    // The texel at column 3, row 3 moves to 0.6 while its right neighbour stays at 0.5, a
    // difference of 20 percent. This texel itself has no motion and is still expected to blend,
    // although its depth was 0.5 a frame ago, so the comparison has to use the current frame's
    // depth.
    depths[3 * kReuseW + 3] = 0.6f;
    ASSERT_TRUE(depth->Upload(depths));
    std::vector<float> motions(kReuseTexels * 2, 0.0f);
    // Motion is in fractions of the image width and is subtracted to find the old position. One
    // eleventh in x therefore sends column 4 back to column 3. The factor of 2 picks the x
    // component of a two-channel texel.
    motions[(3 * kReuseW + 4) * 2] = 1.0f / kReuseW;
    ASSERT_TRUE(motion->Upload(motions));
    const std::vector<float> second = reflections.Stored(Filled(4, 0.7f));
    ASSERT_TRUE(reflections.Upload(second));
    Frame({{&RTTemporalReuse::ProcessReflections, &reflections}});
    const std::vector<float> seen = reflections.Read();
    const std::vector<float> trust = Confidence();
    for (uint32_t t = 0; t < kReuseTexels; ++t) {
        for (uint32_t k = 0; k < 4; ++k) {
            const size_t i = t * 4 + k;
            // The history has a weight of 0.9 and the new frame 0.1. Texel 0 starts at 0.2,
            // receives 0.7 and must show 0.18 + 0.07 = 0.25, while the rejected texel shows the
            // new value alone. The two uploads are 0.5 apart, so the outcomes cannot be confused.
            const float expected = t == 3 * kReuseW + 4 ? second[i] : RoundToHalf(first[i] * 0.9f + second[i] * 0.1f);
            ASSERT_NEAR(seen[i], expected, 1e-3f) << "texel " << t;
        }
        ASSERT_NEAR(trust[t], t == 3 * kReuseW + 4 ? 0.0f : 0.9f, 0.003f) << "texel " << t;
    }
}

TEST_F(RTTemporalReuseTest, AnEffectTurnedOffIsLeftUntouchedAndTheOthersAreReused)
{
    // Only the AO switch is turned off; the pass as a whole stays enabled, so shadows in the same
    // command buffer must still be processed.
    reuse->reuseAO = false;
    FilterTestImage shadows(Context(), VK_FORMAT_R16_SFLOAT, kReuseW, kReuseH);
    FilterTestImage ao(Context(), VK_FORMAT_R16_SFLOAT, kReuseW, kReuseH);
    ASSERT_TRUE(shadows.Upload(std::vector<float>(kReuseTexels, 1.0f)));
    ASSERT_TRUE(ao.Upload(std::vector<float>(kReuseTexels, 1.0f)));
    Frame({{&RTTemporalReuse::ProcessShadows, &shadows}, {&RTTemporalReuse::ProcessAO, &ao}});
    // Dropping from 1 to 0 separates the outcomes clearly: a blended image shows 0.9 x 1 + 0.1 x 0
    // = 0.9, and an untouched one stays at 0.
    ASSERT_TRUE(shadows.Upload(std::vector<float>(kReuseTexels, 0.0f)));
    ASSERT_TRUE(ao.Upload(std::vector<float>(kReuseTexels, 0.0f)));
    Frame({{&RTTemporalReuse::ProcessShadows, &shadows}, {&RTTemporalReuse::ProcessAO, &ao}});
    EXPECT_FALSE(reuse->HasHistory(RTTemporalReuse::kAO));
    for (const float value : ao.Read()) {
        // An exact comparison, because an effect that is switched off must not write to its image
        // at all.
        ASSERT_EQ(value, 0.0f);
    }
    for (const float value : shadows.Read()) {
        ASSERT_NEAR(value, 0.9f, 1e-3f) << "shadows keep their red through the reuse";
    }
}

TEST_F(RTTemporalReuseTest, FourSlotsInOneCommandBufferKeepTheirOwnDescriptors)
{
    FilterTestImage shadows(Context(), VK_FORMAT_R16_SFLOAT, kReuseW, kReuseH);
    FilterTestImage ao(Context(), VK_FORMAT_R16_SFLOAT, kReuseW, kReuseH);
    FilterTestImage reflections(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kReuseW, kReuseH);
    FilterTestImage gi(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kReuseW, kReuseH);
    const std::vector<std::pair<Process, FilterTestImage*>> all = {{&RTTemporalReuse::ProcessShadows, &shadows},
                                                                   {&RTTemporalReuse::ProcessAO, &ao},
                                                                   {&RTTemporalReuse::ProcessReflections, &reflections},
                                                                   {&RTTemporalReuse::ProcessGI, &gi}};
    // The pairs are chosen so that the four blends differ: 0.18, 0.33, 0.47 and 0.63. If one
    // effect read or wrote through another's descriptors, its value would match the wrong entry.
    const float firsts[4] = {0.1f, 0.3f, 0.5f, 0.7f};
    const float seconds[4] = {0.9f, 0.6f, 0.2f, 0.0f};
    // The first pass over this loop builds the history for the four effects and the second blends
    // with it.
    for (const float* values : {firsts, seconds}) {
        for (size_t e = 0; e < all.size(); ++e) {
            ASSERT_TRUE(all[e].second->Upload(std::vector<float>(kReuseTexels * all[e].second->Channels(), values[e])));
        }
        Frame(all);
    }
    for (size_t e = 0; e < all.size(); ++e) {
        // The inputs are rounded before blending because the images hold halves, and the blend is
        // rounded again as it is stored.
        const float expected = RoundToHalf(RoundToHalf(firsts[e]) * 0.9f + RoundToHalf(seconds[e]) * 0.1f);
        const std::vector<float> seen = all[e].second->Read();
        EXPECT_NEAR(seen[0], expected, 1e-3f) << "slot of effect " << e;
        // The images are uniform, so the first and last texels are enough to show that the
        // dispatch reached both corners.
        EXPECT_NEAR(seen.back(), expected, 1e-3f) << "slot of effect " << e;
    }
}

TEST_F(RTTemporalReuseTest, WithoutItsSwitchOrImagesNothingRuns)
{
    FilterTestImage shadows(Context(), VK_FORMAT_R16_SFLOAT, kReuseW, kReuseH);
    ASSERT_TRUE(shadows.Upload(std::vector<float>(kReuseTexels, 0.25f)));
    reuse->enabled = false;
    Frame({{&RTTemporalReuse::ProcessShadows, &shadows}});
    // A pass that is switched off must not record history either, or turning it on later would
    // blend with a frame it never processed.
    EXPECT_FALSE(reuse->HasHistory(RTTemporalReuse::kShadows));

    RTTemporalReuse empty(Context());
    // A size of zero has to be refused by Initialize itself, leaving the object uninitialised.
    EXPECT_FALSE(empty.Initialize(0, 0)) << "no images of no size";
    EXPECT_FALSE(empty.IsInitialized());
}

} // namespace
