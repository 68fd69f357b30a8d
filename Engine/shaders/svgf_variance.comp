#version 460
// Luminance variance from the moments averaged over the 3 x 3 neighbourhood inside the image.
#include "svgf_common.glsl"

layout(set = 0, binding = 5, rg16f) uniform readonly image2D momentsImage;
layout(set = 0, binding = 6, r16f) uniform writeonly image2D varianceImage;

void main()
{
    const ivec2 size = imageSize(varianceImage);
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) {
        return;
    }
    vec2 sum = vec2(0.0);
    float count = 0.0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const ivec2 at = pixel + ivec2(dx, dy);
            if (all(greaterThanEqual(at, ivec2(0))) && all(lessThan(at, size))) {
                sum += imageLoad(momentsImage, at).rg;
                count += 1.0;
            }
        }
    }
    const vec2 mean = sum / count;
    imageStore(varianceImage, pixel, vec4(max(0.0, mean.y - mean.x * mean.x), 0.0, 0.0, 0.0));
}
