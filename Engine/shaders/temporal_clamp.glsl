// History clamping shared by the temporal resolve and the upscaler's accumulation: the history is clamped to
// the current 3 x 3 neighbourhood in tonemapped space, so bright pixels do not dominate the box. The upscaler
// takes the same range for a block of pixels at a time (upscale_temporal_accumulate.comp).
#ifndef TEMPORAL_CLAMP_GLSL
#define TEMPORAL_CLAMP_GLSL

float luma(vec3 x) { return dot(x, vec3(0.2126, 0.7152, 0.0722)); }
vec3 tonemap(vec3 x) { return x / (1.0 + luma(x)); }
vec3 untonemap(vec3 x) { return x / (1.0 - luma(x)); }

// history clamped to the range of current's 3 x 3 neighbourhood around pixel (edges clamped to the image of size).
vec3 ClampToNeighbourhood(sampler2D current, ivec2 pixel, ivec2 size, vec3 history)
{
    vec3 lo = vec3(1e20);
    vec3 hi = vec3(-1e20);
    for (int y = -1; y <= 1; ++y) {
        for (int x = -1; x <= 1; ++x) {
            const ivec2 texel = clamp(pixel + ivec2(x, y), ivec2(0), size - 1);
            const vec3 c = tonemap(texelFetch(current, texel, 0).rgb);
            lo = min(lo, c);
            hi = max(hi, c);
        }
    }
    return untonemap(clamp(tonemap(history), lo, hi));
}

#endif
