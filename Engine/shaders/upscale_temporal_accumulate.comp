#version 450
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
