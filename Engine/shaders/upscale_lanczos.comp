#version 450

// Lanczos-2 upscale: each output pixel is the normalised 4 x 4 Lanczos-2 blend of the input texels around
// its position (edges clamped).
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

// The four Lanczos-2 weights of taps at -1, 0, 1 and 2 from a sample f (0..1) past tap 0. Every tap's
// sin(pi x) is +-sin(pi f) and its sin(pi x / 2) is sin or cos of pi f / 2, so one sine and one cosine do.
vec4 Weights(float f)
{
    const float halfAngle = 1.57079633 * f;
    const float s = sin(halfAngle);
    const float c = cos(halfAngle);
    const float full = 2.0 * s * c; // sin(pi f)
    const vec4 x = vec4(1.0 + f, f, 1.0 - f, 2.0 - f);
    const vec4 numerator = 2.0 * vec4(-full * c, full * s, full * c, -full * s);
    const vec4 px = 3.14159265 * x;
    const vec4 w = numerator / max(px * px, vec4(1e-8));
    // At the tap itself the limit is 1.
    return vec4(w.x, f < 1e-4 ? 1.0 : w.y, f > 1.0 - 1e-4 ? 1.0 : w.z, w.w);
}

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
    const vec4 wx = Weights(f.x);
    const vec4 wy = Weights(f.y);

    vec3 sum = vec3(0.0);
    for (int j = 0; j < 4; ++j) {
        vec3 row = vec3(0.0);
        for (int i = 0; i < 4; ++i) {
            row += texelFetch(inputImage, clamp(base + ivec2(i - 1, j - 1), ivec2(0), last), 0).rgb * wx[i];
        }
        sum += row * wy[j];
    }
    const float weightSum = dot(wx, vec4(1.0)) * dot(wy, vec4(1.0));
    imageStore(outputImage, pixel, vec4(sum / weightSum, 1.0));
}
