/*
 * Runs the SVGF denoiser on a Vulkan device over 13 x 9 images and checks its pixels against
 * values worked out on the host. A test uploads the guides and a generated signal, records one
 * frame with Denoise, waits for it, and reads the output image back. ReferenceSVGF repeats the
 * filter on the CPU, including the precision lost in 16-bit stores. Both sides carry history from
 * frame to frame, so the reference must be run once for each device frame, in the same order, and
 * replaced when the device history is reset. With zero iterations the output is the temporal blend
 * alone, which lets the history rules be tested without the wavelet passes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "Renderer/RayTracing/FilterTestImages.h"
#include "Renderer/RayTracing/SVGFDenoiser.h"
#include "Renderer/Vulkan/OneTimeCommands.h"
#include "Support/LogCapture.h"
#include "Support/VulkanTestEnvironment.h"

namespace {

using namespace Orvek;
using Renderer::RTSampledView;
using Renderer::SVGFDenoiser;
using Testing::FilterTestImage;
using Testing::RoundToHalf;

// Width and height differ, so an index that swaps them lands on another texel and shows up in a
// comparison.
constexpr int kDenoiseW = 13;
constexpr int kDenoiseH = 9;
// The Rec. 709 luminance weights; they add up to 1, so a grey of value v has luminance v.
constexpr float kLum[3] = {0.2126f, 0.7152f, 0.0722f};

struct Texel {
    float c[4] = {0, 0, 0, 0};
};
using Plane = std::vector<Texel>; // kDenoiseW x kDenoiseH

/// The guides of a frame as the filter sees them: depth, normals already decoded (2n - 1), motion.
struct Guides {
    std::vector<float> depth = std::vector<float>(kDenoiseW * kDenoiseH, 0.5f);
    // Left at zero, a normal decodes to -1 on each axis and the dot of two of them is 3, which
    // passes the 0.9 history test and clamps to 1 in the wavelet weight.
    std::vector<float> normalBytes = std::vector<float>(kDenoiseW * kDenoiseH * 4, 0.0f); ///< as stored, 0..1
    // Two floats per texel in units of the whole image, subtracted from the current position: 1/13
    // in x means the surface was one texel further left.
    std::vector<float> motion = std::vector<float>(kDenoiseW * kDenoiseH * 2, 0.0f);
};

float Lum(const Texel& t) { return t.c[0] * kLum[0] + t.c[1] * kLum[1] + t.c[2] * kLum[2]; }

/// A value as the device stores it into a 16-bit float image: lavapipe rounds toward zero.
float DeviceHalf(float f) { return Testing::TruncateToHalf(f); }

Texel Half(Texel t)
{
    for (float& v : t.c) {
        v = DeviceHalf(v);
    }
    return t;
}

/// Nearest sampling with clamp to edge, as the denoiser's sampler does.
int SampleIndex(float u, float v)
{
    // The clamp matters at the far edge: u = 1 gives floor(13) = 13, which becomes 12, the last
    // column.
    const int x = std::clamp(static_cast<int>(std::floor(u * kDenoiseW)), 0, kDenoiseW - 1);
    const int y = std::clamp(static_cast<int>(std::floor(v * kDenoiseH)), 0, kDenoiseH - 1);
    return y * kDenoiseW + x;
}

/// The filter of one signal on the host, with the half-precision stores of its images.
class ReferenceSVGF {
public:
    // The share of the new frame in the blend; 0.05 keeps 95 percent of the history.
    float alpha = 0.05f;
    // The tap spacing doubles with each pass, so five passes use 1, 2, 4, 8 and 16 texels; 0
    // returns the temporal result unfiltered.
    int iterations = 5;

    // Filters one frame in three stages: blend with the reprojected history, estimate luminance
    // variance from the blended moments, then smooth with edge-stopping wavelet passes. Each call
    // advances the history, so running the same frame twice gives different state from running it
    // once.
    Plane Run(const Plane& input, const Guides& g)
    {
        // The uploaded input is rounded to the nearest half, while values the filter itself writes
        // are truncated by DeviceHalf; swapping the two would bring in differences of up to one
        // half-precision step.
        const Plane stored = Stored(input);
        Plane ping(kDenoiseW * kDenoiseH);
        std::vector<float> m1(kDenoiseW * kDenoiseH), m2(kDenoiseW * kDenoiseH);
        // Goes through 8 bits as the normal image does. A stored 0.5 becomes 128/255 and decodes
        // to about 0.004 instead of 0, so normals that look axis-aligned are slightly off.
        auto normalAt = [&](int i, int k) { return (std::round(g.normalBytes[i * 4 + k] * 255.0f) / 255.0f) * 2 - 1; };
        for (int y = 0; y < kDenoiseH; ++y) {
            for (int x = 0; x < kDenoiseW; ++x) {
                const int i = y * kDenoiseW + x;
                const float u = (x + 0.5f) / kDenoiseW, v = (y + 0.5f) / kDenoiseH;
                const Texel current = stored[i];
                // Without history the input passes through whatever alpha is, and the moments
                // start from this single sample.
                if (!m_Valid) {
                    ping[i] = current;
                    m1[i] = DeviceHalf(Lum(current));
                    m2[i] = DeviceHalf(Lum(current) * Lum(current));
                    continue;
                }
                // Motion is rounded to half first because its image is 16-bit float. At x = 6, u
                // is 6.5/13; a motion of 1/13 leads to 5.5/13, the centre of texel 5.
                const float pu = u - RoundToHalf(g.motion[i * 2]), pv = v - RoundToHalf(g.motion[i * 2 + 1]);
                bool valid = pu >= 0 && pu <= 1 && pv >= 0 && pv <= 1;
                // Computed for positions outside the image too, so the clamp keeps p a legal
                // index; the moments and the history are read through it only where the position
                // is valid.
                const int px = std::clamp(static_cast<int>(pu * kDenoiseW), 0, kDenoiseW - 1);
                const int py = std::clamp(static_cast<int>(pv * kDenoiseH), 0, kDenoiseH - 1);
                const int p = py * kDenoiseW + px;
                // Stays zero for a position outside the image, where a weight of 1 then yields the
                // current value.
                Texel history;
                if (valid) {
                    history = m_History[p];
                    const int s = SampleIndex(pu, pv);
                    float dot = 0;
                    for (int k = 0; k < 3; ++k) {
                        dot += normalAt(i, k) * normalAt(s, k);
                    }
                    // Both ends are looked up in the current frame's guides, since no earlier
                    // guides are kept. A depth gap above 0.1 or a normal dot below 0.9 rejects the
                    // history.
                    valid = std::fabs(g.depth[i] - g.depth[s]) <= 0.1f && dot >= 0.9f;
                }
                // A weight of 1 makes the blend land on the current value, whichever history was
                // read before the rejection.
                const float a = valid ? alpha : 1.0f;
                Texel blended;
                for (int k = 0; k < 4; ++k) {
                    blended.c[k] = history.c[k] + (current.c[k] - history.c[k]) * a;
                }
                blended = Half(blended);
                // Taken after the truncation, so the moments describe the colour that is really
                // stored.
                const float l = Lum(blended);
                const float p1 = valid ? m_M1[p] : 0.0f, p2 = valid ? m_M2[p] : 0.0f;
                ping[i] = blended;
                m1[i] = DeviceHalf(p1 + (l - p1) * a);
                m2[i] = DeviceHalf(p2 + (l * l - p2) * a);
            }
        }
        // The history is saved before the wavelet passes, so spatial blur is not fed back into
        // later frames.
        m_History = ping;
        m_M1 = m1;
        m_M2 = m2;
        m_Valid = true;

        std::vector<float> variance(kDenoiseW * kDenoiseH);
        for (int y = 0; y < kDenoiseH; ++y) {
            for (int x = 0; x < kDenoiseW; ++x) {
                // Averages both moments over the 3 x 3 neighbourhood; n counts the taps inside the
                // image, which is 4 in a corner, 6 on an edge and 9 elsewhere.
                float s1 = 0, s2 = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int ax = x + dx, ay = y + dy;
                        if (ax >= 0 && ax < kDenoiseW && ay >= 0 && ay < kDenoiseH) {
                            s1 += m1[ay * kDenoiseW + ax];
                            s2 += m2[ay * kDenoiseW + ax];
                            n += 1;
                        }
                    }
                }
                // Variance is the mean square minus the squared mean: four taps of luminance 1
                // among nine, the rest 0, give 4/9 - 16/81, about 0.247. Rounding can push a flat
                // area slightly below zero, hence the max before a square root is taken of it.
                variance[y * kDenoiseW + x] = DeviceHalf(std::max(0.0f, s2 / n - (s1 / n) * (s1 / n)));
            }
        }

        Plane read = ping;
        // Indexed by the distance from the centre and scaled so that the centre weighs 1: these
        // are 3/8, 1/4 and 1/16 divided by 3/8. The tap at (1, 2) gets 2/3 * 1/6 = 1/9.
        const float kernel[3] = {1.0f, 2.0f / 3.0f, 1.0f / 6.0f};
        for (int it = 0; it < iterations; ++it) {
            const int step = 1 << it;
            // Each pass writes a new plane and reads only the previous one, so the result does not
            // depend on the order in which texels are visited.
            Plane written(kDenoiseW * kDenoiseH);
            for (int y = 0; y < kDenoiseH; ++y) {
                for (int x = 0; x < kDenoiseW; ++x) {
                    const int i = y * kDenoiseW + x;
                    const float lc = Lum(read[i]);
                    // Noisy areas tolerate larger luminance differences. The floor of 1e-6 keeps
                    // sigma at 0.004 or more where the variance is zero. The variance is not
                    // refiltered between passes.
                    const float sigmaL = 4.0f * std::sqrt(std::max(variance[i], 1e-6f));
                    Texel sum = read[i];
                    // The centre texel is already in the sum with weight 1, so the division below
                    // cannot be by zero even if every neighbour is rejected.
                    float weights = 1;
                    for (int dy = -2; dy <= 2; ++dy) {
                        for (int dx = -2; dx <= 2; ++dx) {
                            if (dx == 0 && dy == 0) {
                                continue;
                            }
                            const int ax = x + dx * step, ay = y + dy * step;
                            // Taps outside the image are dropped, not clamped to the edge;
                            // dividing by the weights actually gathered makes up for them.
                            if (ax < 0 || ay < 0 || ax >= kDenoiseW || ay >= kDenoiseH) {
                                continue;
                            }
                            const int a = ay * kDenoiseW + ax;
                            float dot = 0;
                            for (int k = 0; k < 3; ++k) {
                                dot += normalAt(i, k) * normalAt(a, k);
                            }
                            const float dd = g.depth[i] - g.depth[a];
                            const float dl = lc - Lum(read[a]);
                            // Depth stops softly, as a gap of 0.8 still leaves exp(-0.64), about
                            // 0.53. Normals stop hard: a dot of 0.99 to the power 128 is about
                            // 0.28. A luminance difference of one sigma leaves about 0.37.
                            const float w = kernel[std::abs(dx)] * kernel[std::abs(dy)] *
                                            std::exp(-dd * dd / (1.0f + 1e-6f)) *
                                            std::pow(std::clamp(dot, 0.0f, 1.0f), 128.0f) *
                                            std::exp(-dl * dl / (sigmaL * sigmaL + 1e-6f));
                            for (int k = 0; k < 4; ++k) {
                                sum.c[k] += w * read[a].c[k];
                            }
                            weights += w;
                        }
                    }
                    for (int k = 0; k < 4; ++k) {
                        written[i].c[k] = sum.c[k] / weights;
                    }
                    // Truncated after each pass, not just at the end, because each pass stores its
                    // result in a half-precision image and the loss adds up.
                    written[i] = Half(written[i]);
                }
            }
            read = written;
        }
        return read;
    }

private:
    static Plane Stored(Plane p)
    {
        for (Texel& t : p) {
            for (float& v : t.c) {
                v = RoundToHalf(v);
            }
        }
        return p;
    }
    // Set by the first Run and never cleared, so a reset of the device's history calls for a new
    // ReferenceSVGF.
    bool m_Valid = false;
    Plane m_History;
    // Running means of the luminance and of its square, laid out like the planes; empty until the
    // first Run fills them.
    std::vector<float> m_M1, m_M2;
};

// Takes the first channels floats of each texel in row order; channels may be at most 4, the
// length of Texel::c.
std::vector<float> Flatten(const Plane& plane, int channels)
{
    std::vector<float> out;
    for (const Texel& t : plane) {
        out.insert(out.end(), t.c, t.c + channels);
    }
    return out;
}

/// A textured signal: stripes, a ramp and a noisy speckle that differ per frame.
Plane Noisy(int frame)
{
    Plane plane(kDenoiseW * kDenoiseH);
    // The seed depends on the frame number alone, so a test can call Noisy again with the same
    // number and get the identical plane for its expected values.
    uint32_t seed = 12345u + static_cast<uint32_t>(frame) * 7919u;
    for (int y = 0; y < kDenoiseH; ++y) {
        for (int x = 0; x < kDenoiseW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24
            // gives a value from 0 up to but not including 1.
            const float noise = static_cast<float>(seed >> 8) / 16777216.0f;
            Texel& t = plane[y * kDenoiseW + x];
            // Stripes two texels wide. The bright ones reach almost 1.1, so values above 1 go
            // through the filter as well.
            t.c[0] = (x % 4 < 2 ? 0.8f : 0.2f) + 0.3f * noise;
            t.c[1] = 0.1f * static_cast<float>(y) + 0.2f * noise;
            t.c[2] = noise;
            t.c[3] = 1.0f;
        }
    }
    return plane;
}

class SVGFDenoiserTest : public Testing::VulkanTest {
protected:
    void SetUp() override
    {
        VulkanTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function only, so it has to be
        // asked for before the context is used here.
        if (HasFatalFailure()) {
            return;
        }
        denoiser = std::make_unique<SVGFDenoiser>(Context());
        ASSERT_TRUE(denoiser->Initialize(kDenoiseW, kDenoiseH));
        depth = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R32_SFLOAT, kDenoiseW, kDenoiseH);
        normal = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R8G8B8A8_UNORM, kDenoiseW, kDenoiseH);
        motion = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16_SFLOAT, kDenoiseW, kDenoiseH);
        SetGuides(guides);
    }
    void TearDown() override
    {
        denoiser.reset();
        VulkanTest::TearDown();
    }

    void SetGuides(const Guides& g)
    {
        // The copy lets a test hand the reference exactly the guides that were uploaded last.
        guides = g;
        ASSERT_TRUE(depth->Upload(g.depth));
        ASSERT_TRUE(normal->Upload(g.normalBytes));
        ASSERT_TRUE(motion->Upload(g.motion));
    }

    /// One frame: each (input, output) pair denoised in turn into one command buffer.
    void Denoise(const std::vector<std::pair<FilterTestImage*, FilterTestImage*>>& signals, bool visibility)
    {
        Renderer::OneTimeCommands commands(Context());
        ASSERT_TRUE(commands.Begin("denoise"));
        for (const auto& [input, output] : signals) {
            // The general layout allows both sampling and storage writes, which is what makes it
            // possible to pass one image as input and output.
            const RTSampledView in{input->View(), VK_IMAGE_LAYOUT_GENERAL};
            const RTSampledView d{depth->View(), VK_IMAGE_LAYOUT_GENERAL};
            const RTSampledView n{normal->View(), VK_IMAGE_LAYOUT_GENERAL};
            const RTSampledView m{motion->View(), VK_IMAGE_LAYOUT_GENERAL};
            if (visibility) {
                denoiser->DenoiseVisibility(commands.GetCommandBuffer(), in, d, n, m, output->View());
            } else {
                denoiser->DenoiseRadiance(commands.GetCommandBuffer(), in, d, n, m, output->View());
            }
        }
        // Waits for the device, so the caller may read the output or upload the next frame as soon
        // as this returns.
        ASSERT_TRUE(commands.SubmitAndWait());
    }

    std::unique_ptr<FilterTestImage> Colour() const
    {
        return std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16G16B16A16_SFLOAT, kDenoiseW, kDenoiseH);
    }

    static void ExpectNear(const std::vector<float>& seen, const std::vector<float>& expected, float tolerance,
                           const char* what)
    {
        ASSERT_EQ(seen.size(), expected.size());
        size_t wrong = 0;
        float worst = 0.0f; // NaN never raises it, and fails the count below
        for (size_t i = 0; i < seen.size(); ++i) {
            worst = std::max(worst, std::fabs(seen[i] - expected[i]));
            // Written as a negated <= so that NaN counts as wrong. The increment runs for each
            // wrong value, but only the first five are printed.
            if (!(std::fabs(seen[i] - expected[i]) <= tolerance) && wrong++ < 5) {
                ADD_FAILURE() << what << ": value " << i << " is " << seen[i] << ", expected " << expected[i];
            }
        }
        EXPECT_EQ(wrong, 0u) << what;
        EXPECT_LE(worst, tolerance) << what;
    }

    std::unique_ptr<SVGFDenoiser> denoiser;
    std::unique_ptr<FilterTestImage> depth, normal, motion;
    Guides guides;
};

/// Unit normals facing +z, stored as 0.5 n + 0.5.
Guides FacingGuides()
{
    Guides g;
    for (int i = 0; i < kDenoiseW * kDenoiseH; ++i) {
        g.normalBytes[i * 4 + 0] = 0.5f;
        g.normalBytes[i * 4 + 1] = 0.5f;
        g.normalBytes[i * 4 + 2] = 1.0f;
    }
    return g;
}

// With no wavelet passes and no motion, each texel blends with itself: the second frame must be a
// + (b - a) * 0.25.
TEST_F(SVGFDenoiserTest, TheFirstFramePassesThroughAndTheNextBlendsWithTheTemporalAlpha)
{
    denoiser->SetIterations(0);
    denoiser->SetTemporalAlpha(0.25f);
    auto input = Colour();
    auto output = Colour();
    const Plane first = Noisy(0);
    const Plane second = Noisy(1);
    ASSERT_TRUE(input->Upload(Flatten(first, 4)));
    Denoise({{input.get(), output.get()}}, false);
    // History is looked up by the output view, so a signal keeps its history as long as it is
    // written to the same image.
    EXPECT_TRUE(denoiser->HasHistory(output->View()));
    // Tolerance 0 is possible because the input already holds half values, which a further 16-bit
    // store leaves unchanged.
    ExpectNear(output->Read(), input->Stored(Flatten(first, 4)), 0.0f, "first frame");

    ASSERT_TRUE(input->Upload(Flatten(second, 4)));
    Denoise({{input.get(), output.get()}}, false);
    const std::vector<float> a = input->Stored(Flatten(first, 4));
    const std::vector<float> b = input->Stored(Flatten(second, 4));
    std::vector<float> blended(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        blended[i] = DeviceHalf(a[i] + (b[i] - a[i]) * 0.25f);
    }
    ExpectNear(output->Read(), blended, 1e-3f, "second frame");

    // After a reset the next frame starts again from its own input.
    denoiser->ResetHistory();
    Denoise({{input.get(), output.get()}}, false);
    ExpectNear(output->Read(), b, 0.0f, "after a reset");
}

// The first frame builds history under even guides; the second changes the guides so that three
// texels fail one history test each, while the others go on blending.
TEST_F(SVGFDenoiserTest, ADisoccludedPixelTakesTheCurrentValue)
{
    denoiser->SetIterations(0);
    denoiser->SetTemporalAlpha(0.25f);
    Guides g = FacingGuides();
    SetGuides(g);
    auto input = Colour();
    auto output = Colour();
    ASSERT_TRUE(input->Upload(Flatten(Noisy(0), 4)));
    Denoise({{input.get(), output.get()}}, false);

    const int offScreen = 2 * kDenoiseW + 0; // its motion points past the left edge
    const int deeper = 4 * kDenoiseW + 6;    // its previous position lies on a far surface
    const int turned = 6 * kDenoiseW + 10;   // its previous position faces away
    // The texel centre is at 0.5/13, about 0.04, so subtracting 0.5 leaves the image on the left.
    g.motion[offScreen * 2] = 0.5f;
    g.motion[deeper * 2] = 1.0f / kDenoiseW; // one texel to the left
    // The neighbour is changed in the current guides, because that is where the previous position
    // is looked up: 0.9 against 0.5 exceeds the limit of 0.1.
    g.depth[deeper - 1] = 0.9f;
    g.motion[turned * 2 + 1] = 1.0f / kDenoiseH; // one texel up
    // Turns the normal one row up from +z to +x; its dot with the facing normal is about 0.008,
    // far below 0.9.
    g.normalBytes[(turned - kDenoiseW) * 4 + 0] = 1.0f;
    g.normalBytes[(turned - kDenoiseW) * 4 + 2] = 0.5f;
    SetGuides(g);
    ASSERT_TRUE(input->Upload(Flatten(Noisy(1), 4)));
    Denoise({{input.get(), output.get()}}, false);
    const std::vector<float> seen = output->Read();
    const std::vector<float> current = input->Stored(Flatten(Noisy(1), 4));
    for (const int texel : {offScreen, deeper, turned}) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(seen[texel * 4 + k], current[texel * 4 + k]) << "texel " << texel;
        }
    }
    EXPECT_NE(seen[1 * 4], current[1 * 4]) << "a texel with history blends";
}

TEST_F(SVGFDenoiserTest, VarianceAndWaveletStepsMatchTheReference)
{
    Guides g = FacingGuides();
    // A depth step down the middle and a normal turned on the right, so the edge stops show.
    for (int y = 0; y < kDenoiseH; ++y) {
        for (int x = 0; x < kDenoiseW; ++x) {
            g.depth[y * kDenoiseW + x] = x < 6 ? 0.3f : 0.3f + 0.8f;
            if (x >= 10) {
                // Decodes to about 0.70 in x and z. Against a facing normal the dot of 0.70 to the
                // power 128 is practically 0, while two such normals still weigh about 0.15
                // because their length is just under 1.
                g.normalBytes[(y * kDenoiseW + x) * 4 + 0] = 0.85f;
                g.normalBytes[(y * kDenoiseW + x) * 4 + 2] = 0.85f;
            }
        }
    }
    SetGuides(g);
    for (const int iterations : {1, 2, 3}) {
        SCOPED_TRACE(iterations);
        // Device and reference have to start without history together, so the reset is paired with
        // a new ReferenceSVGF in each round.
        denoiser->ResetHistory();
        denoiser->SetIterations(iterations);
        denoiser->SetTemporalAlpha(0.2f);
        ReferenceSVGF reference;
        reference.alpha = 0.2f;
        reference.iterations = iterations;
        auto input = Colour();
        auto output = Colour();
        // The first frame only seeds the history; the following two check blended colours and
        // moments as input to the variance and the wavelet passes.
        for (int frame = 0; frame < 3; ++frame) {
            ASSERT_TRUE(input->Upload(Flatten(Noisy(frame), 4)));
            Denoise({{input.get(), output.get()}}, false);
            const Plane expected = reference.Run(Noisy(frame), g);
            ExpectNear(output->Read(), Flatten(expected, 4), 3e-3f, "filtered");
        }
    }
}

// Shadows go from 1 to 0 and occlusion from 0 to 1. At alpha 0.5 each ends at 0.5 only if it
// blends with its own previous frame.
TEST_F(SVGFDenoiserTest, TwoSignalsInOneCommandBufferKeepTheirOwnHistories)
{
    denoiser->SetIterations(0);
    denoiser->SetTemporalAlpha(0.5f);
    auto shadowIn = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kDenoiseW, kDenoiseH);
    auto aoIn = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kDenoiseW, kDenoiseH);
    auto shadowOut = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kDenoiseW, kDenoiseH);
    auto aoOut = std::make_unique<FilterTestImage>(Context(), VK_FORMAT_R16_SFLOAT, kDenoiseW, kDenoiseH);
    const std::vector<float> zeros(kDenoiseW * kDenoiseH, 0.0f), ones(kDenoiseW * kDenoiseH, 1.0f),
        halves(kDenoiseW * kDenoiseH, 0.5f);
    ASSERT_TRUE(shadowIn->Upload(ones));
    ASSERT_TRUE(aoIn->Upload(zeros));
    Denoise({{shadowIn.get(), shadowOut.get()}, {aoIn.get(), aoOut.get()}}, true);
    ASSERT_TRUE(shadowIn->Upload(zeros));
    ASSERT_TRUE(aoIn->Upload(ones));
    Denoise({{shadowIn.get(), shadowOut.get()}, {aoIn.get(), aoOut.get()}}, true);
    // Each blends with its own last frame: a shared history would give 0 and 1.
    ExpectNear(shadowOut->Read(), halves, 1e-3f, "shadows");
    ExpectNear(aoOut->Read(), halves, 1e-3f, "ambient occlusion");
    // Four denoise calls over two frames still count as two signals, so a known output is reused
    // and not added again.
    EXPECT_EQ(denoiser->GetSignalCount(), 2u);
}

TEST_F(SVGFDenoiserTest, TheResultReachesTheOutputViewFiniteWithThePlaceholderNormals)
{
    // The placeholder normal image is all zero: every normal decodes to (-1, -1, -1).
    SetGuides(Guides{});
    auto signal = Colour();
    // Neither side is given settings here, so the test also requires the denoiser's defaults to
    // match the reference's 0.05 and five iterations.
    ReferenceSVGF reference;
    for (int frame = 0; frame < 2; ++frame) {
        // Each upload overwrites the previous result in the shared image, so the history must live
        // in images of the denoiser's own.
        ASSERT_TRUE(signal->Upload(Flatten(Noisy(frame), 4)));
        Denoise({{signal.get(), signal.get()}}, false); // in place, as the render system does
        const std::vector<float> seen = signal->Read();
        for (const float value : seen) {
            ASSERT_TRUE(std::isfinite(value));
        }
        ExpectNear(seen, Flatten(reference.Run(Noisy(frame), guides), 4), 5e-3f, "in place");
    }
    EXPECT_NE(signal->Read(), signal->Stored(Flatten(Noisy(1), 4))) << "the input was filtered";
}

TEST_F(SVGFDenoiserTest, ASizeOfNoImagesFailsAndBadSettingsAreKeptInRange)
{
    SVGFDenoiser empty(Context());
    EXPECT_FALSE(empty.Initialize(0, 0));
    EXPECT_FALSE(empty.IsInitialized());

    Testing::LogCapture log;
    struct Case {
        int32_t asked;
        int32_t kept;
    };
    // Values are held to 0..16. Three of the four cases are out of range, yet a single warning is
    // expected for all of them.
    for (const Case c : {Case{1000000, 16}, Case{-1, 0}, Case{7, 7}, Case{17, 16}}) {
        denoiser->SetIterations(c.asked);
        EXPECT_EQ(denoiser->GetIterations(), c.kept) << c.asked;
    }
    EXPECT_EQ(log.Count("wavelet iterations asked for"), 1u) << "warned once";
    // The order of the cases matters: NaN and INFINITY expect the value set just before them, 0
    // and 0.3, so a non-finite request leaves the alpha alone and infinity is not clamped to 1.
    for (const auto& [asked, kept] : {std::pair{2.0f, 1.0f}, std::pair{-1.0f, 0.0f}, std::pair{NAN, 0.0f},
                                      std::pair{0.3f, 0.3f}, std::pair{INFINITY, 0.3f}}) {
        denoiser->SetTemporalAlpha(asked);
        EXPECT_FLOAT_EQ(denoiser->GetTemporalAlpha(), kept) << asked;
    }
}

} // namespace
