#version 450
#extension GL_GOOGLE_include_directive : require

// Temporal accumulation of the upscaled image: the history, reprojected by the motion vectors and clamped to
// the current 3 x 3 neighbourhood, blended with the current colour (more history when still). Without valid
// history the current colour alone starts the new history.
#include "temporal_clamp.glsl"

// Each invocation does a 2 x 2 block of pixels, whose four neighbourhoods share their reads: 16 texel reads for
// four pixels instead of 40 (on a software rasteriser the reads are the pass's cost). Each pixel's range still
// takes the same texels in the same order as a pass of one pixel per invocation.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;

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
    const ivec2 size = ivec2(params.outputSize);
    const ivec2 origin = ivec2(gl_GlobalInvocationID.xy) * 2;
    if (origin.x >= size.x || origin.y >= size.y) {
        return;
    }
    // The range of each pixel's tonemapped 3 x 3 neighbourhood (edges clamped), from the block's 4 x 4 texels
    // row by row.
    vec3 lo[4];
    vec3 hi[4];
    vec3 current[4];
    for (int p = 0; p < 4; ++p) {
        lo[p] = vec3(1e20);
        hi[p] = vec3(-1e20);
    }
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const ivec2 at = clamp(origin + ivec2(x - 1, y - 1), ivec2(0), size - 1);
            const vec3 colour = texelFetch(currentColor, at, 0).rgb;
            const vec3 mapped = tonemap(colour);
            for (int j = 0; j < 2; ++j) {
                for (int i = 0; i < 2; ++i) {
                    if (y >= j && y <= j + 2 && x >= i && x <= i + 2) {
                        lo[j * 2 + i] = min(lo[j * 2 + i], mapped);
                        hi[j * 2 + i] = max(hi[j * 2 + i], mapped);
                    }
                    if (y == j + 1 && x == i + 1) {
                        current[j * 2 + i] = colour;
                    }
                }
            }
        }
    }

    const vec2 extent = vec2(params.outputSize);
    const vec2 texel = 1.0 / extent;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int p = j * 2 + i;
            const ivec2 pixel = origin + ivec2(i, j);
            vec3 result = current[p];
            if (params.historyValid != 0u) {
                const vec2 uv = (vec2(pixel) + 0.5) * texel;
                const vec2 motion = texture(motionVectors, uv).rg;
                const vec2 previousUV = uv - motion;
                const vec3 history = texture(historyColor, previousUV).rgb;
                const bool inside =
                    all(greaterThanEqual(previousUV, vec2(0.0))) && all(lessThanEqual(previousUV, vec2(1.0)));
                if (inside && !any(isnan(history)) && !any(isinf(history))) {
                    const vec3 clamped = untonemap(clamp(tonemap(history), lo[p], hi[p]));
                    const float weight =
                        mix(params.feedbackMax, params.feedbackMin, clamp(length(motion * extent) / 8.0, 0.0, 1.0));
                    result = mix(current[p], clamped, weight);
                }
            }
            // A block at the right or bottom edge may reach past the image.
            if (pixel.x < size.x && pixel.y < size.y) {
                imageStore(newHistory, pixel, vec4(result, 1.0));
            }
        }
    }
}
