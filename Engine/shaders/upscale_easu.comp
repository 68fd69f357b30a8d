#version 450

// Edge-adaptive upscale: a 12-tap radial Lanczos-2-like kernel stretched along the local edge (so edges stay sharp
// across and smooth along), its result clamped to the nearest 2 x 2 input texels so it never rings.
//
// Each invocation does a 2 x 2 block of pixels. Upscaling, neighbouring pixels' taps start at most one texel
// apart, so the block's four sets of 12 taps lie in the 5 x 5 texels from its first pixel's (less the corners):
// 21 reads for four pixels instead of 48 (on a software rasteriser the reads are the pass's cost). A block whose
// taps lie further apart (an input larger than the output) reads each pixel's own.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;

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

// Where a pixel's centre falls in the input, in texels from the first texel's centre.
vec2 Source(ivec2 pixel) { return (vec2(pixel) + 0.5) * vec2(params.inputSize) / vec2(params.outputSize) - 0.5; }

// The upscaled colour at f (0..1 past tap 3) from the 12 taps and their lumas.
vec3 Upscale(vec3 colour[12], float luma[12], vec2 f)
{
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
    return weightSum > 1e-4 ? clamp(sum / weightSum, lo, hi) : colour[3];
}

void main()
{
    const ivec2 origin = ivec2(gl_GlobalInvocationID.xy) * 2;
    const ivec2 size = ivec2(params.outputSize);
    if (origin.x >= size.x || origin.y >= size.y) {
        return;
    }
    const ivec2 last = ivec2(params.inputSize) - 1;
    // A pixel's source depends on its column for x and on its row for y, so two corners give all four.
    const vec2 sources[2] = vec2[2](Source(origin), Source(origin + 1));
    const ivec2 bases[2] = ivec2[2](ivec2(floor(sources[0])), ivec2(floor(sources[1])));
    const ivec2 step = bases[1] - bases[0];
    const bool together = all(greaterThanEqual(step, ivec2(0))) && all(lessThanEqual(step, ivec2(1)));

    vec4 block[25];
    if (together) {
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool corner = (x == 0 || x == 4) && (y == 0 || y == 4);
                const vec3 c =
                    corner ? vec3(0.0)
                           : texelFetch(inputImage, clamp(bases[0] + ivec2(x - 1, y - 1), ivec2(0), last), 0).rgb;
                block[y * 5 + x] = vec4(c, Luma(c));
            }
        }
    }
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const vec2 source = vec2(sources[i].x, sources[j].y);
            const ivec2 base = ivec2(bases[i].x, bases[j].y);
            const vec2 f = source - vec2(base);
            vec3 colour[12];
            float luma[12];
            if (together) {
                const ivec2 shift = base - bases[0];
                for (int k = 0; k < 12; ++k) {
                    const int at = (kTaps[k].y + 1) * 5 + kTaps[k].x + 1;
                    const vec4 texel = shift.y == 0 ? (shift.x == 0 ? block[at] : block[at + 1])
                                                    : (shift.x == 0 ? block[at + 5] : block[at + 6]);
                    colour[k] = texel.rgb;
                    luma[k] = texel.a;
                }
            } else {
                for (int k = 0; k < 12; ++k) {
                    colour[k] = texelFetch(inputImage, clamp(base + kTaps[k], ivec2(0), last), 0).rgb;
                    luma[k] = Luma(colour[k]);
                }
            }
            // A block at the right or bottom edge may reach past the image.
            const ivec2 pixel = origin + ivec2(i, j);
            if (pixel.x < size.x && pixel.y < size.y) {
                imageStore(outputImage, pixel, vec4(Upscale(colour, luma, f), 1.0));
            }
        }
    }
}
