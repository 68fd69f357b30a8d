#version 460
// Blends this frame's noisy signal with its reprojected history and accumulates the luminance moments.
#include "svgf_common.glsl"

layout(set = 0, binding = 0) uniform sampler2D noisyInput;
layout(set = 0, binding = 1) uniform sampler2D depthTex;
layout(set = 0, binding = 2) uniform sampler2D normalTex;
layout(set = 0, binding = 3) uniform sampler2D motionTex;
layout(set = 0, binding = 4, rgba16f) uniform image2D historyImage;
layout(set = 0, binding = 5, rg16f) uniform image2D momentsImage;
layout(set = 0, binding = 7, rgba16f) uniform writeonly image2D outputImage;

void main()
{
    const ivec2 size = imageSize(outputImage);
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) {
        return;
    }
    const vec2 uv = (vec2(pixel) + 0.5) / vec2(size);
    const vec4 current = textureLod(noisyInput, uv, 0.0);
    if ((pc.flags & kHistoryValid) == 0) {
        const float lum = Luminance(current.rgb);
        imageStore(outputImage, pixel, current);
        imageStore(historyImage, pixel, current);
        imageStore(momentsImage, pixel, vec4(lum, lum * lum, 0.0, 0.0));
        return;
    }
    const vec2 previousUV = uv - textureLod(motionTex, uv, 0.0).rg;
    bool valid = all(greaterThanEqual(previousUV, vec2(0.0))) && all(lessThanEqual(previousUV, vec2(1.0)));
    const ivec2 previousPixel = clamp(ivec2(previousUV * vec2(size)), ivec2(0), size - 1);
    vec4 history = vec4(0.0);
    if (valid) {
        history = imageLoad(historyImage, previousPixel);
        const float depth = textureLod(depthTex, uv, 0.0).r;
        const float previousDepth = textureLod(depthTex, previousUV, 0.0).r;
        const vec3 normal = textureLod(normalTex, uv, 0.0).xyz * 2.0 - 1.0;
        const vec3 previousNormal = textureLod(normalTex, previousUV, 0.0).xyz * 2.0 - 1.0;
        valid = abs(depth - previousDepth) <= 0.1 && dot(normal, previousNormal) >= 0.9;
    }
    const float alpha = valid ? pc.temporalAlpha : 1.0;
    const vec4 blended = mix(history, current, alpha);
    const vec2 previousMoments = valid ? imageLoad(momentsImage, previousPixel).rg : vec2(0.0);
    const float lum = Luminance(blended.rgb);
    const vec2 moments = mix(previousMoments, vec2(lum, lum * lum), alpha);
    imageStore(outputImage, pixel, blended);
    imageStore(historyImage, pixel, blended);
    imageStore(momentsImage, pixel, vec4(moments, 0.0, 0.0));
}
