#version 450

// Robust contrast-adaptive sharpening over a 5-tap cross: the sharpening lobe is limited so the result stays
// inside the range of its neighbourhood, so it never rings.
//
// Each invocation does a 2 x 2 block of pixels, whose crosses share their reads: the block's 4 x 4 texels less
// the corners, 12 for four pixels instead of 20 (on a software rasteriser the reads are the pass's cost).
layout(local_size_x = 4, local_size_y = 4, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D inputImage;
layout(set = 0, binding = 1, rgba16f) uniform writeonly image2D outputImage;

layout(push_constant) uniform SharpenParams {
    uvec2 size;
    float sharpness;
    float unused;
} params;

void main()
{
    const ivec2 size = ivec2(params.size);
    const ivec2 origin = ivec2(gl_GlobalInvocationID.xy) * 2;
    if (origin.x >= size.x || origin.y >= size.y) {
        return;
    }
    const ivec2 last = size - 1;
    vec3 t[16];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool corner = (x == 0 || x == 3) && (y == 0 || y == 3);
            t[y * 4 + x] =
                corner ? vec3(0.0) : texelFetch(inputImage, clamp(origin + ivec2(x - 1, y - 1), ivec2(0), last), 0).rgb;
        }
    }
    // Below -0.25 the weights would no longer sum to a positive value.
    const float lobe = -0.1875 * clamp(params.sharpness * 2.0, 0.0, 1.0);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int at = (j + 1) * 4 + i + 1;
            const vec3 c = t[at];
            const vec3 n = t[at - 4];
            const vec3 s = t[at + 4];
            const vec3 w = t[at - 1];
            const vec3 e = t[at + 1];

            const vec3 lo = min(c, min(min(n, s), min(w, e)));
            const vec3 hi = max(c, max(max(n, s), max(w, e)));
            const vec3 sharpened = (c + lobe * (n + s + w + e)) / (1.0 + 4.0 * lobe);
            // A block at the right or bottom edge may reach past the image.
            const ivec2 pixel = origin + ivec2(i, j);
            if (pixel.x < size.x && pixel.y < size.y) {
                imageStore(outputImage, pixel, vec4(clamp(sharpened, lo, hi), 1.0));
            }
        }
    }
}
