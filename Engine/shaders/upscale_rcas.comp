#version 450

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
