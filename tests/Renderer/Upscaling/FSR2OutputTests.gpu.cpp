/*
 * Holds the shipped FSR 2 passes to a plain reference, bit for bit, on the GPU. SetUp compiles the
 * plain GLSL into a temporary shader folder, and Start makes one upscaler from the build's shaders
 * and one from that folder, by changing the working directory around Initialize. The test then
 * feeds both the same generated colour and motion for five frames per size and compares the
 * display image and a history image after every frame. History carries over between frames, so
 * both upscalers must get the same dispatches in the same order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Renderer/Upscaling/FSR2Upscaler.h"
#include "Renderer/Upscaling/UpscalerFixture.h"
#include "Renderer/Upscaling/UpscalerRenderSize.h"
#include "Renderer/Vulkan/ShaderCompiler.h"
#include "Support/TempFolder.h"

namespace Orvek::Testing {
namespace {

namespace fs = std::filesystem;

// The plain form of FSR 2's edge-adaptive upscale, temporal accumulation and robust sharpening: one pixel per
// invocation, each pixel reading its own neighbourhood, as the passes were first written. The shipped passes
// share their reads between neighbouring pixels; what they compute for each pixel must stay exactly this.
const char* const kPlainEasu = R"glsl(#version 450

// Edge-adaptive upscale: a 12-tap radial Lanczos-2-like kernel stretched along the local edge (so edges stay sharp
// across and smooth along), its result clamped to the nearest 2 x 2 input texels so it never rings.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D inputImage;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D outputImage;

layout(push_constant) uniform UpscaleParams {
    uvec2 outputSize;
    uvec2 inputSize;
    float unused0;
    uint unused1;
    uint unused2;
    uint unused3;
} params;

// The 4 x 4 neighbourhood without its corners; taps 3, 4, 7 and 8 are the nearest 2 x 2.
const ivec2 kTaps[12] = ivec2[12](ivec2(0, -1), ivec2(1, -1), ivec2(-1, 0), ivec2(0, 0), ivec2(1, 0), ivec2(2, 0),
                                  ivec2(-1, 1), ivec2(0, 1), ivec2(1, 1), ivec2(2, 1), ivec2(0, 2), ivec2(1, 2));

// A Lanczos-2-like window in the squared distance (no root, no sine): 1 at 0, 0 from 2 on, a negative lobe
// between about 1.3 and 2 that sharpens.
float Kernel(float d2)
{
    if (d2 >= 4.0) {
        return 0.0;
    }
    const float window = 1.0 - 0.25 * d2;
    return window * window * (1.0 - 0.6 * d2);
}

float Luma(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= int(params.outputSize.x) || pixel.y >= int(params.outputSize.y)) {
        return;
    }
    const vec2 source = (vec2(pixel) + 0.5) * vec2(params.inputSize) / vec2(params.outputSize) - 0.5;
    const ivec2 base = ivec2(floor(source));
    const vec2 f = source - vec2(base);
    const ivec2 last = ivec2(params.inputSize) - 1;

    vec3 colour[12];
    float luma[12];
    for (int k = 0; k < 12; ++k) {
        colour[k] = texelFetch(inputImage, clamp(base + kTaps[k], ivec2(0), last), 0).rgb;
        luma[k] = Luma(colour[k]);
    }

    // The luma gradient at the sample point, from the nearest 2 x 2 and their outer neighbours.
    // The outer differences span three texels.
    const float gx = 0.5 * (mix(luma[4] - luma[3], luma[8] - luma[7], f.y) +
                            mix(luma[5] - luma[2], luma[9] - luma[6], f.y) / 3.0);
    const float gy = 0.5 * (mix(luma[7] - luma[3], luma[8] - luma[4], f.x) +
                            mix(luma[10] - luma[0], luma[11] - luma[1], f.x) / 3.0);
    const vec2 gradient = vec2(gx, gy);
    const float strength = length(gradient);
    const vec2 across = strength > 1e-5 ? gradient / strength : vec2(1.0, 0.0);
    const vec2 along = vec2(-across.y, across.x);
    // A strong edge widens the kernel along itself by up to half.
    const float stretch = 1.0 + 0.5 * clamp(strength * 4.0, 0.0, 1.0);

    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    for (int k = 0; k < 12; ++k) {
        const vec2 d = vec2(kTaps[k]) - f;
        const float u = dot(d, across);
        const float v = dot(d, along) / stretch;
        const float w = Kernel(u * u + v * v);
        sum += colour[k] * w;
        weightSum += w;
    }
    const vec3 lo = min(min(colour[3], colour[4]), min(colour[7], colour[8]));
    const vec3 hi = max(max(colour[3], colour[4]), max(colour[7], colour[8]));
    const vec3 result = weightSum > 1e-4 ? clamp(sum / weightSum, lo, hi) : colour[3];
    imageStore(outputImage, pixel, vec4(result, 1.0));
}
)glsl";

// History weight falls with motion measured in output pixels: a still pixel takes feedbackMax, a
// motion of 4 pixels lands halfway between the two values, and 8 pixels or more take feedbackMin.
// History is dropped for the pixel when its previous position lies outside 0 to 1, or when it
// holds a NaN or infinity, which could otherwise be blended into the new history and passed on
// from frame to frame. The 3 x 3 clamp comes before the blend, so stale colour is bounded by what
// the current frame shows around the pixel.
const char* const kPlainTemporal = R"glsl(#version 450
#extension GL_GOOGLE_include_directive : require

// Temporal accumulation of the upscaled image: the history, reprojected by the motion vectors and clamped to
// the current 3 x 3 neighbourhood, blended with the current colour (more history when still). Without valid
// history the current colour alone starts the new history.
#include "temporal_clamp.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D currentColor;
layout(set = 0, binding = 1) uniform sampler2D historyColor;
layout(set = 0, binding = 2) uniform sampler2D motionVectors;
layout(set = 0, binding = 3) uniform sampler2D depthBuffer;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D newHistory;

layout(push_constant) uniform TemporalParams {
    uvec2 outputSize;
    uvec2 inputSize;
    float feedbackMin;
    float feedbackMax;
    float sharpness;
    uint historyValid;
} params;

void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= int(params.outputSize.x) || pixel.y >= int(params.outputSize.y)) {
        return;
    }
    const vec3 current = texelFetch(currentColor, pixel, 0).rgb;
    vec3 result = current;
    if (params.historyValid != 0u) {
        const vec2 size = vec2(params.outputSize);
        const vec2 texel = 1.0 / size;
        const vec2 uv = (vec2(pixel) + 0.5) * texel;
        const vec2 motion = texture(motionVectors, uv).rg;
        const vec2 previousUV = uv - motion;
        const vec3 history = texture(historyColor, previousUV).rgb;
        const bool inside = all(greaterThanEqual(previousUV, vec2(0.0))) && all(lessThanEqual(previousUV, vec2(1.0)));
        if (inside && !any(isnan(history)) && !any(isinf(history))) {
            const vec3 clamped = ClampToNeighbourhood(currentColor, pixel, ivec2(params.outputSize), history);
            const float weight =
                mix(params.feedbackMax, params.feedbackMin, clamp(length(motion * size) / 8.0, 0.0, 1.0));
            result = mix(current, clamped, weight);
        }
    }
    imageStore(newHistory, pixel, vec4(result, 1.0));
}
)glsl";

// The divisor 1 + 4 * lobe keeps a flat area unchanged: with all five taps equal to a, the result
// is a. A sharpness of 0.2 gives a lobe of -0.075 and a divisor of 0.7; from 0.5 up the lobe stays
// at -0.1875 and the divisor at 0.25. A lone pixel of 1 among zeros then becomes 1 / 0.25 = 4, and
// the clamp to the cross's own range brings it back to 1.
const char* const kPlainRcas = R"glsl(#version 450

// Robust contrast-adaptive sharpening over a 5-tap cross: the sharpening lobe is limited so the result stays
// inside the range of its neighbourhood, so it never rings.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D inputImage;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D outputImage;

layout(push_constant) uniform SharpenParams {
    uvec2 size;
    float sharpness;
    float unused;
} params;

void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= int(params.size.x) || pixel.y >= int(params.size.y)) {
        return;
    }
    const ivec2 last = ivec2(params.size) - 1;
    const vec3 c = texelFetch(inputImage, pixel, 0).rgb;
    const vec3 n = texelFetch(inputImage, clamp(pixel + ivec2(0, -1), ivec2(0), last), 0).rgb;
    const vec3 s = texelFetch(inputImage, clamp(pixel + ivec2(0, 1), ivec2(0), last), 0).rgb;
    const vec3 w = texelFetch(inputImage, clamp(pixel + ivec2(-1, 0), ivec2(0), last), 0).rgb;
    const vec3 e = texelFetch(inputImage, clamp(pixel + ivec2(1, 0), ivec2(0), last), 0).rgb;

    const vec3 lo = min(c, min(min(n, s), min(w, e)));
    const vec3 hi = max(c, max(max(n, s), max(w, e)));
    // Below -0.25 the weights would no longer sum to a positive value.
    const float lobe = -0.1875 * clamp(params.sharpness * 2.0, 0.0, 1.0);
    const vec3 sharpened = (c + lobe * (n + s + w + e)) / (1.0 + 4.0 * lobe);
    imageStore(outputImage, pixel, vec4(clamp(sharpened, lo, hi), 1.0));
}
)glsl";

/// A colour, of hard edges and soft detail above and below 1, that moves with the frame.
float Channel(uint32_t x, uint32_t y, uint32_t channel, uint32_t frame)
{
    // The pattern slides 3 pixels left and 1 up with each frame, so the history never simply
    // matches the current image.
    const uint32_t xm = x + frame * 3;
    const uint32_t ym = y + frame;
    // Blocks of 5 x 3 pixels in which exactly one of the three channels is 2.5 and the other two
    // 0.1; which one it is changes from block to block.
    const float edge = ((xm / 5 + ym / 3 + channel) % 3 == 0) ? 2.5f : 0.1f;
    // Stays between 0.05 and 0.95, below the edge's bright value and mostly above its dark one.
    const float detail = 0.5f + 0.45f * std::sin(0.9f * static_cast<float>(xm) + 0.4f * static_cast<float>(channel)) *
                                    std::cos(0.6f * static_cast<float>(ym));
    // Picks 4 of every 13 pixels along a row for the hard edge, the same ones in all three
    // channels. At x = 0, y = 0, frame 0 the remainder is 0, so the pixel is an edge of (2.5, 0.1,
    // 0.1).
    return (xm * 7 + ym * 11) % 13 < 4 ? edge : detail;
}

/// FSR 2 run twice on the same frames: from the build's shaders and from the plain passes (with the build's
/// Lanczos and CAS), each in a shader folder of its own.
class FSR2OutputTest : public UpscalerTest {
protected:
    void SetUp() override
    {
        UpscalerTest::SetUp();
        // A failed ASSERT in the base's SetUp returns only from that function, so it has to be
        // asked for here.
        if (HasFatalFailure()) {
            return;
        }
        const fs::path shaders = plainFolder / "shaders";
        fs::create_directories(shaders);
        // kPlainTemporal includes temporal_clamp.glsl, which glslc finds through this folder. The
        // plain temporal pass therefore shares its neighbourhood clamp with the engine's sources,
        // and a change to that file reaches the reference too.
        const fs::path includes = fs::path(ORVEK_TEST_FIXTURES).parent_path().parent_path() / "Engine" / "shaders";
        const std::pair<const char*, const char*> plain[] = {{"upscale_easu.comp.spv", kPlainEasu},
                                                             {"upscale_temporal_accumulate.comp.spv", kPlainTemporal},
                                                             {"upscale_rcas.comp.spv", kPlainRcas}};
        // Compiled as the build compiles the shipped ones: the same source through another compiler rounds some
        // pixels differently on the same driver.
        for (const auto& [file, source] : plain) {
            // stem() drops only the last extension: "upscale_easu.comp.spv" becomes
            // "upscale_easu.comp", and glslc takes the compute stage from the ".comp" that is
            // left.
            const std::string name = fs::path(file).stem().string();
            plainFolder.WriteFile(name, source);
            ASSERT_EQ(
                Renderer::ShaderCompiler::RunProcess({"glslc", "--target-env=vulkan1.3", "-O", "-I", includes.string(),
                                                      "-o", (shaders / file).string(), (plainFolder / name).string()}),
                0)
                << file;
        }
        // These two have no plain form here. Copying the build's own files lets the plain upscaler
        // start, and leaves the three passes above as the difference between the two folders.
        for (const char* file : {"upscale_lanczos.comp.spv", "upscale_cas.comp.spv"}) {
            fs::copy_file(fs::path(ORVEK_SHADER_DIR) / file, shaders / file);
        }
    }

    /// shipped from the build's folder, plain from the plain passes' one, both for these sizes.
    void Start(Renderer::UpscalerSize render, Renderer::UpscalerSize display)
    {
        shipped = std::make_unique<Renderer::FSR2Upscaler>(Context());
        plain = std::make_unique<Renderer::FSR2Upscaler>(Context());
        ASSERT_TRUE(shipped->Initialize(render.width, render.height, display.width, display.height, 2));
        // Initialize looks for "shaders/" under the working directory, which is the build's folder
        // at this point. The result is kept in started and asserted only once the directory is
        // back, because an ASSERT that returned earlier would leave the process in the temporary
        // folder.
        const fs::path bin = fs::current_path();
        fs::current_path(plainFolder.Path());
        const bool started = plain->Initialize(render.width, render.height, display.width, display.height, 2);
        fs::current_path(bin);
        ASSERT_TRUE(started);
        // FSR 2 also starts without these passes and falls back to Lanczos and CAS. Without this
        // check, two upscalers that had both fallen back would compare equal and prove nothing
        // about the passes.
        ASSERT_TRUE(shipped->HasEasu() && shipped->HasRcas() && shipped->HasTemporal());
        ASSERT_TRUE(plain->HasEasu() && plain->HasRcas() && plain->HasTemporal());
    }

    /// Where two read-backs first differ, or empty when they are equal to the bit.
    static std::string FirstDifference(const Pixels& a, const Pixels& b)
    {
        for (size_t i = 0; i < a.rgba.size(); ++i) {
            // Compares bits, not values: 0.0 and -0.0 count as different, and two NaNs with the
            // same bits count as equal. Both read-backs must have the same size, since a alone
            // sets the loop's end.
            if (std::memcmp(&a.rgba[i], &b.rgba[i], sizeof(float)) != 0) {
                const size_t pixel = i / 4;
                // For a width of 100, i = 405 is pixel 101, channel 1, reported as "1,1 channel
                // 1".
                return std::to_string(pixel % a.width) + "," + std::to_string(pixel / a.width) + " channel " +
                       std::to_string(i % 4) + ": " + std::to_string(a.rgba[i]) + " vs " + std::to_string(b.rgba[i]);
            }
        }
        return {};
    }

    // Holds the GLSL sources at its top and the SPIR-V files under "shaders/".
    TempFolder plainFolder;
    std::unique_ptr<Renderer::FSR2Upscaler> shipped;
    std::unique_ptr<Renderer::FSR2Upscaler> plain;
};

TEST_F(FSR2OutputTest, TheShippedPassesGiveThePlainPassesOutputToTheBit)
{
    struct Sizes {
        Renderer::UpscalerSize render;
        Renderer::UpscalerSize display;
    };
    // Odd sizes leave part-filled tiles at the right and bottom; the last case renders above the display size.
    const Sizes kSizes[] = {
        {{67, 41}, {100, 61}}, {{50, 30}, {100, 60}}, {{100, 61}, {100, 61}}, {{123, 70}, {100, 61}}};
    // An output 100 x 61 in groups of 8 x 8 needs 13 x 8 groups, the last column covering 4 pixels
    // and the last row 5. At 67 to 100, kPlainEasu puts the first output column at 0.5 * 0.67 -
    // 0.5 = -0.165, so its base texel is -1 and the taps are clamped to the border.
    for (const Sizes& sizes : kSizes) {
        const Renderer::UpscalerSize render = sizes.render;
        const Renderer::UpscalerSize display = sizes.display;
        SCOPED_TRACE(::testing::Message()
                     << render.width << "x" << render.height << " -> " << display.width << "x" << display.height);
        Start(render, display);
        if (HasFatalFailure()) {
            return;
        }
        // The first frame has no history, the second starts it, the later ones blend into it, with the sample
        // moving under motion vectors that reach past the borders.
        for (uint32_t frame = 0; frame < 5; ++frame) {
            SCOPED_TRACE(frame);
            std::vector<float> rgba;
            std::vector<float> moves;
            for (uint32_t y = 0; y < render.height; ++y) {
                for (uint32_t x = 0; x < render.width; ++x) {
                    rgba.insert(rgba.end(),
                                {Channel(x, y, 0, frame), Channel(x, y, 1, frame), Channel(x, y, 2, frame), 1.0f});
                    // In UV units, up to 0.03 of the width and 0.02 of the height, about 3 by 1.2
                    // pixels at 100 x 61. In frame 2 the left column has u of about 0.012 while
                    // its own uv is 0.005, so its history lies outside and the current colour is
                    // used. The vectors don't follow the pattern's real movement; the two
                    // upscalers need only be given the same ones.
                    const float u = 0.03f * std::sin(0.2f * static_cast<float>(x + frame));
                    const float v = 0.02f * std::cos(0.3f * static_cast<float>(y + 2 * frame));
                    moves.insert(moves.end(), {u, v, 0.0f, 0.0f});
                }
            }
            const auto colour = Image(render.width, render.height, rgba);
            const auto motion = Image(render.width, render.height, moves);
            // One frame is sharpened harder, so the comparison covers two strengths.
            Renderer::UpscaleInputs inputs = Inputs(*colour, motion.get(), frame == 3 ? 0.9f : 0.2f);
            Dispatch(*shipped, inputs);
            Dispatch(*plain, inputs);
            const Pixels out = Read(shipped->Chain().outputImage.GetImage(), display.width, display.height);
            const Pixels expected = Read(plain->Chain().outputImage.GetImage(), display.width, display.height);
            EXPECT_EQ(FirstDifference(out, expected), "") << "output";
            // The index picks the history image for both upscalers below, so they must agree on it
            // first.
            ASSERT_EQ(shipped->GetHistoryIndex(), plain->GetHistoryIndex());
            // The history is a pair of images, 0 and 1, and this takes the one the current index
            // does not name.
            const uint32_t written = 1 - shipped->GetHistoryIndex();
            // Compared apart from the output, because sharpening and its clamp come between the
            // two and can hide a difference in the accumulated colour.
            EXPECT_EQ(FirstDifference(Read(shipped->GetHistoryImage(written), display.width, display.height),
                                      Read(plain->GetHistoryImage(written), display.width, display.height)),
                      "")
                << "history";
        }
        // The last Read has waited for the GPU, so nothing still uses these images. Without the
        // reset, the last pair would live on past TearDown until the fixture itself is destroyed.
        shipped.reset();
        plain.reset();
    }
}

} // namespace
} // namespace Orvek::Testing
