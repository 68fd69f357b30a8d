#version 450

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
