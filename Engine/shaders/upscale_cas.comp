#version 450

// Contrast-adaptive sharpening over a 5-tap cross: the sharper the local contrast already is, the less it
// sharpens, so flat areas gain detail and hard edges do not ring.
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
    // Room left to the range's ends, relative to the peak: 0 at a full-range edge.
    const vec3 amount = sqrt(clamp(min(lo, 1.0 - hi) / max(hi, vec3(1e-5)), 0.0, 1.0));
    const float peak = -1.0 / mix(8.0, 5.0, clamp(params.sharpness, 0.0, 1.0));
    const vec3 lobe = amount * peak;
    const vec3 result = (c + lobe * (n + s + w + e)) / (1.0 + 4.0 * lobe);
    imageStore(outputImage, pixel, vec4(max(result, vec3(0.0)), 1.0));
}
