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

float Lanczos2(float x)
{
    x = abs(x);
    if (x < 1e-4) {
        return 1.0;
    }
    if (x >= 2.0) {
        return 0.0;
    }
    const float px = 3.14159265 * x;
    return 2.0 * sin(px) * sin(px * 0.5) / (px * px);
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

    float wx[4];
    float wy[4];
    for (int i = 0; i < 4; ++i) {
        wx[i] = Lanczos2(float(i - 1) - f.x);
        wy[i] = Lanczos2(float(i - 1) - f.y);
    }
    vec3 sum = vec3(0.0);
    float weightSum = 0.0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            const ivec2 texel = clamp(base + ivec2(i - 1, j - 1), ivec2(0), last);
            const float w = wx[i] * wy[j];
            sum += texelFetch(inputImage, texel, 0).rgb * w;
            weightSum += w;
        }
    }
    imageStore(outputImage, pixel, vec4(sum / weightSum, 1.0));
}
