/*
 * Runs the upscaling chains on the device and judges the images they produce. The tests draw a
 * synthetic input at the render size, dispatch it, read the output back as floats and compare it
 * with an ideal or an earlier output. The first group takes each entry of kChains without motion
 * vectors. The second keeps one FSR 2 upscaler over several dispatches and follows its history:
 * the first dispatch only makes the history valid, and later ones with motion vectors run the
 * temporal pass and flip the history index.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Renderer/Upscaling/DLSSUpscaler.h"
#include "Renderer/Upscaling/FSR2Upscaler.h"
#include "Renderer/Upscaling/UpscalerFixture.h"
#include "Renderer/Upscaling/UpscalerRenderSize.h"
#include "Renderer/Upscaling/XeSSUpscaler.h"

namespace Orvek::Testing {
namespace {

using Renderer::IUpscaler;

/// Each upscaler's chain, as its type number makes it.
struct Chain {
    const char* name;
    uint32_t type;
    bool clampsToInput; ///< EASU and RCAS keep every pixel inside the input's range
};
const Chain kChains[] = {{"FSR 2", 1, true}, {"DLSS", 2, false}, {"XeSS", 3, false}};

class UpscalerPixelTest : public UpscalerTest {
protected:
    // GoogleTest allows ASSERT_* only in functions returning void, so a failed Initialize is
    // recorded and the upscaler returned all the same. The last argument stays 2 even for a render
    // size worked out at quality 0.
    std::unique_ptr<IUpscaler> Make(const Chain& chain, Renderer::UpscalerSize render, Renderer::UpscalerSize display)
    {
        std::unique_ptr<IUpscaler> upscaler =
            Renderer::MakeUpscaler(static_cast<Renderer::UpscalerType>(chain.type), Context());
        EXPECT_TRUE(upscaler->Initialize(render.width, render.height, display.width, display.height, 2)) << chain.name;
        return upscaler;
    }

    /// The output of one dispatch without motion vectors, so FSR 2 upscales and sharpens only.
    Pixels Upscale(IUpscaler& upscaler, const Renderer::Texture& colour, Renderer::UpscalerSize display,
                   float sharpness = 0.2f)
    {
        Dispatch(upscaler, Inputs(colour, nullptr, sharpness));
        return Read(OutputImage(upscaler), display.width, display.height);
    }

    // Whatever is not FSR 2 is taken for a LanczosCasUpscaler without a check. A chain that
    // derives from neither needs its own branch before the static_cast, which would otherwise be
    // undefined behaviour.
    static VkImage OutputImage(const IUpscaler& upscaler)
    {
        if (const auto* fsr = dynamic_cast<const Renderer::FSR2Upscaler*>(&upscaler)) {
            return fsr->Chain().outputImage.GetImage();
        }
        return static_cast<const Renderer::LanczosCasUpscaler&>(upscaler).Chain().outputImage.GetImage();
    }
};

// On a constant image, filter weights that do not sum to one or samples from outside the image
// show as a deviation. Quality 2 renders at 1072x604 and quality 0 at 800x450, so both a
// fractional ratio and an exact factor of two are covered.
TEST_F(UpscalerPixelTest, AFlatImageStaysFlatFromEitherRenderSize)
{
    const Renderer::UpscalerSize display{1600, 900};
    for (const Chain& chain : kChains) {
        for (const uint32_t quality : {2u, 0u}) {
            const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(1600, 900, quality);
            SCOPED_TRACE(::testing::Message() << chain.name << " from " << render.width << "x" << render.height);
            auto upscaler = Make(chain, render, display);
            const auto colour = Grey(render.width, render.height, [](uint32_t, uint32_t) { return 0.375f; });
            const Pixels out = Upscale(*upscaler, *colour, display);
            float worst = 0.0f;
            for (uint32_t y = 0; y < display.height; ++y) {
                for (uint32_t x = 0; x < display.width; ++x) {
                    worst = std::max(worst, std::fabs(out.Red(x, y) - 0.375f));
                    ASSERT_EQ(out.Alpha(x, y), 1.0f) << x << "," << y;
                }
            }
            EXPECT_LT(worst, 1e-3f);
        }
    }
}

// Input and ideal are both the pixel centre as a fraction of the width, so the two sizes compare
// directly: output pixel 160 of 320 should read 160.5 / 320 = 0.5016.
TEST_F(UpscalerPixelTest, ARampStaysMonotoneAndCloseToTheIdealAwayFromTheBorder)
{
    const Renderer::UpscalerSize display{320, 180};
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(320, 180, 2);
    for (const Chain& chain : kChains) {
        SCOPED_TRACE(chain.name);
        auto upscaler = Make(chain, render, display);
        const float width = static_cast<float>(render.width);
        const auto colour = Grey(render.width, render.height, [&](uint32_t x, uint32_t) { return (x + 0.5f) / width; });
        const Pixels out = Upscale(*upscaler, *colour, display);
        for (const uint32_t y : {0u, display.height / 2, display.height - 1}) {
            for (uint32_t x = 1; x < display.width; ++x) {
                ASSERT_GE(out.Red(x, y), out.Red(x - 1, y) - 1e-3f) << "not monotone at " << x << "," << y;
            }
            // Covers x from 4 to 315. Close to the sides the filter reaches past the image, where
            // the ramp cannot continue, so only the monotone check applies there.
            for (uint32_t x = 4; x + 4 < display.width; ++x) {
                const float ideal = (x + 0.5f) / static_cast<float>(display.width);
                ASSERT_NEAR(out.Red(x, y), ideal, 0.02f) << x << "," << y;
            }
        }
    }
}

TEST_F(UpscalerPixelTest, AHardEdgeStaysInPlaceAndRingsWithinItsChainsBound)
{
    const Renderer::UpscalerSize display{320, 180};
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(320, 180, 2);
    constexpr float kDark = 0.1f;
    constexpr float kBright = 0.9f;
    for (const Chain& chain : kChains) {
        SCOPED_TRACE(chain.name);
        auto upscaler = Make(chain, render, display);
        // render.width is 214: columns 0 to 106 are dark, 107 to 213 bright. The edge sits at 107
        // / 214, exactly half the width; an odd width would shift it.
        const auto colour = Grey(render.width, render.height,
                                 [&](uint32_t x, uint32_t) { return x < render.width / 2 ? kDark : kBright; });
        const Pixels out = Upscale(*upscaler, *colour, display);
        const uint32_t y = display.height / 2;
        // 0 also means not found: if no pixel reaches 0.5, the position check below fails.
        uint32_t crossing = 0;
        float lowest = 1.0f;
        float highest = 0.0f;
        for (uint32_t x = 0; x < display.width; ++x) {
            if (crossing == 0 && out.Red(x, y) >= 0.5f) {
                crossing = x;
            }
            lowest = std::min(lowest, out.Red(x, y));
            highest = std::max(highest, out.Red(x, y));
        }
        // The edge lies between output pixels 159 and 160.
        EXPECT_NEAR(static_cast<float>(crossing), display.width / 2.0f, 1.0f);
        // A clamping chain may be off by rounding only, 0.099 to 0.901. The others may overshoot
        // by a tenth of the step, 0.1 * 0.8 = 0.08, so 0.02 to 0.98 passes.
        if (chain.clampsToInput) {
            EXPECT_GE(lowest, kDark - 1e-3f);
            EXPECT_LE(highest, kBright + 1e-3f);
        } else {
            const float ring = 0.1f * (kBright - kDark);
            EXPECT_GE(lowest, kDark - ring);
            EXPECT_LE(highest, kBright + ring);
        }
    }
}

// Input and upscaler stay the same, so only the sharpness changes between dispatches. The
// comparison is byte for byte, with four bytes to each float in rgba.
TEST_F(UpscalerPixelTest, SharpnessNotAboveZeroSharpensAsTheDefault)
{
    const Renderer::UpscalerSize display{160, 90};
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(160, 90, 2);
    for (const Chain& chain : kChains) {
        SCOPED_TRACE(chain.name);
        auto upscaler = Make(chain, render, display);
        // Soft detail, so that sharpening changes it.
        const auto colour = Grey(render.width, render.height, [](uint32_t x, uint32_t y) {
            return 0.5f + 0.2f * std::sin(0.7f * static_cast<float>(x)) * std::cos(0.5f * static_cast<float>(y));
        });
        const Pixels reference = Upscale(*upscaler, *colour, display, 0.2f);
        const Pixels stronger = Upscale(*upscaler, *colour, display, 0.9f);
        EXPECT_NE(std::memcmp(reference.rgba.data(), stronger.rgba.data(), reference.rgba.size() * 4), 0)
            << "the sharpness must matter for the rows below to mean anything";
        // NaN compares false with everything: a check for sharpness <= 0 would let it through,
        // while one for > 0 sends it to the default.
        for (const float sharpness : {0.0f, -1.0f, NAN}) {
            const Pixels out = Upscale(*upscaler, *colour, display, sharpness);
            EXPECT_EQ(std::memcmp(reference.rgba.data(), out.rgba.data(), reference.rgba.size() * 4), 0)
                << "sharpness " << sharpness;
        }
    }
}

class FSR2TemporalTest : public UpscalerPixelTest {
protected:
    void SetUp() override
    {
        UpscalerPixelTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here.
        if (HasFatalFailure()) {
            return;
        }
        fsr = std::make_unique<Renderer::FSR2Upscaler>(Context());
        ASSERT_TRUE(fsr->Initialize(render.width, render.height, display.width, display.height, 2));
        ASSERT_TRUE(fsr->HasTemporal());
        // Cells of 3x2 pixels alternate between 0.2 and a bright value that climbs with x: pixel
        // (0,0) is 0.2, pixel (3,0) is 0.706. The many edges make a history read at the wrong
        // place visible.
        colour = Grey(render.width, render.height, [](uint32_t x, uint32_t y) {
            return ((x / 3 + y / 2) % 2 == 0) ? 0.2f : 0.7f + 0.002f * static_cast<float>(x);
        });
        // Zero motion instead of none: without the texture the temporal pass would not run.
        motion = Motion(render.width, render.height, 0.0f, 0.0f);
    }

    Pixels Once(const Renderer::UpscaleInputs& inputs)
    {
        Dispatch(*fsr, inputs);
        return Read(fsr->Chain().outputImage.GetImage(), display.width, display.height);
    }

    // The largest difference in any channel of any pixel. It runs over the size of a, so b must be
    // at least as large.
    static float Difference(const Pixels& a, const Pixels& b)
    {
        float worst = 0.0f;
        for (size_t i = 0; i < a.rgba.size(); ++i) {
            worst = std::max(worst, std::fabs(a.rgba[i] - b.rgba[i]));
        }
        return worst;
    }

    const Renderer::UpscalerSize display{96, 54};
    const Renderer::UpscalerSize render = Renderer::UpscalerRenderSize(96, 54, 2);
    std::unique_ptr<Renderer::FSR2Upscaler> fsr;
    std::unique_ptr<Renderer::Texture> colour;
    std::unique_ptr<Renderer::Texture> motion;
};

// The steps share one upscaler, so each relies on the state the one before it left, and the
// expected indices hold only in this order.
TEST_F(FSR2TemporalTest, TheFirstDispatchSkipsTheTemporalPassAndTheNextOnesFlipTheHistory)
{
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u);
    Once(Inputs(*colour, motion.get()));
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u) << "no history yet: no temporal pass";
    EXPECT_TRUE(fsr->IsHistoryValid());
    Once(Inputs(*colour, motion.get()));
    EXPECT_EQ(fsr->GetHistoryIndex(), 1u);
    Once(Inputs(*colour, motion.get()));
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u);

    Renderer::UpscaleInputs reset = Inputs(*colour, motion.get());
    reset.reset = true;
    Once(reset);
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u) << "a reset dispatch skips the pass";
    EXPECT_TRUE(fsr->IsHistoryValid());
    Once(Inputs(*colour));
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u) << "without motion vectors there is no temporal pass";

    // Unlike a dispatch with the reset flag, which leaves a valid history behind, ResetHistory
    // leaves none: one dispatch makes it valid again and a second flips the index.
    fsr->ResetHistory();
    EXPECT_FALSE(fsr->IsHistoryValid());
    Once(Inputs(*colour, motion.get()));
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u);
    Once(Inputs(*colour, motion.get()));
    EXPECT_EQ(fsr->GetHistoryIndex(), 1u);
}

TEST_F(FSR2TemporalTest, AStillImageGivesTheSameImageFrameAfterFrame)
{
    const Pixels first = Once(Inputs(*colour, motion.get()));
    // Frames 2 to 4 end with the index at 1, 0 and 1, so both history images take their turn.
    for (int frame = 2; frame <= 4; ++frame) {
        EXPECT_LT(Difference(first, Once(Inputs(*colour, motion.get()))), 1e-3f) << "frame " << frame;
    }
}

TEST_F(FSR2TemporalTest, HistoryNoPassWroteLeavesNoTrace)
{
    // What the history images hold before the first temporal pass is undefined: here, far out of range.
    const Pixels first = Once(Inputs(*colour, motion.get()));
    // The dispatch above has to come first: it makes the history valid, so the next one runs the
    // temporal pass and could read these values. Blended in with a weight of one in a million, 1e4
    // would add 0.01, ten times the tolerance.
    for (uint32_t i = 0; i < 2; ++i) {
        Fill(fsr->GetHistoryImage(i), 1e4f);
    }
    EXPECT_LT(Difference(first, Once(Inputs(*colour, motion.get()))), 1e-3f) << "the first temporal pass";
    EXPECT_LT(Difference(first, Once(Inputs(*colour, motion.get()))), 1e-3f) << "the one after it";

    // The same after a reset dispatch and after ResetHistory.
    Renderer::UpscaleInputs reset = Inputs(*colour, motion.get());
    reset.reset = true;
    Once(reset);
    Fill(fsr->GetHistoryImage(0), 1e4f);
    Fill(fsr->GetHistoryImage(1), 1e4f);
    EXPECT_LT(Difference(first, Once(Inputs(*colour, motion.get()))), 1e-3f) << "after a reset dispatch";
    fsr->ResetHistory();
    Once(Inputs(*colour, motion.get()));
    Fill(fsr->GetHistoryImage(0), 1e4f);
    Fill(fsr->GetHistoryImage(1), 1e4f);
    EXPECT_LT(Difference(first, Once(Inputs(*colour, motion.get()))), 1e-3f) << "after ResetHistory";
}

TEST_F(FSR2TemporalTest, ANullColourRecordsNothing)
{
    const Pixels first = Once(Inputs(*colour, motion.get()));
    // The input is 0.2 or brighter everywhere, so a recorded upscale would replace these zeros.
    Fill(fsr->Chain().outputImage.GetImage(), 0.0f);
    Renderer::UpscaleInputs none = Inputs(*colour, motion.get());
    none.colour = VK_NULL_HANDLE;
    const Pixels after = Once(none);
    EXPECT_EQ(after.Red(10, 10), 0.0f);
    // With a valid history and motion vectors given, a recorded temporal pass would have moved the
    // index to 1.
    EXPECT_EQ(fsr->GetHistoryIndex(), 0u);
}

} // namespace
} // namespace Orvek::Testing
