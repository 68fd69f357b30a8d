#version 450
#extension GL_GOOGLE_include_directive : require

// Temporal resolve: the current colour blended with the reprojected history, the history clamped to the
// current 3 x 3 neighbourhood.
#include "temporal_clamp.glsl"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D currentColor;
layout(set = 0, binding = 1) uniform sampler2D historyColor;
layout(set = 0, binding = 2) uniform sampler2D velocityBuffer;
layout(set = 0, binding = 3) uniform sampler2D depthBuffer;
layout(set = 0, binding = 4, rgba16f) uniform writeonly image2D outputColor;

layout(push_constant) uniform TAAParams {
    vec2 resolution;
    vec2 invResolution;
    float feedbackMin;
    float feedbackMax;
    float sharpness;
    uint frameIndex;
} params;

void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= int(params.resolution.x) || pixel.y >= int(params.resolution.y)) {
        return;
    }
    const vec2 uv = (vec2(pixel) + 0.5) * params.invResolution;
    const vec3 current = texture(currentColor, uv).rgb;
    const vec2 velocity = texture(velocityBuffer, uv).rg;
    const vec2 historyUV = uv - velocity;
    const vec3 history = texture(historyColor, historyUV).rgb;
    const bool historyValid = all(greaterThanEqual(historyUV, vec2(0.0))) && all(lessThanEqual(historyUV, vec2(1.0)));

    const vec3 clampedHistory =
        historyValid ? ClampToNeighbourhood(currentColor, pixel, ivec2(params.resolution), history) : current;

    const float weight = mix(params.feedbackMax, params.feedbackMin,
                             clamp(length(velocity * params.resolution) / 8.0, 0.0, 1.0));
    vec3 result = mix(current, clampedHistory, weight);

    if (params.sharpness > 0.0) {
        const vec3 blur = (texture(currentColor, uv + vec2(params.invResolution.x, 0.0)).rgb +
                           texture(currentColor, uv - vec2(params.invResolution.x, 0.0)).rgb +
                           texture(currentColor, uv + vec2(0.0, params.invResolution.y)).rgb +
                           texture(currentColor, uv - vec2(0.0, params.invResolution.y)).rgb) * 0.25;
        result = max(result + (result - blur) * params.sharpness, vec3(0.0));
    }
    imageStore(outputColor, pixel, vec4(result, 1.0));
}
