// Blends a traced effect's output with its reprojected history and writes the result back over the output; the
// output's format is RT_REUSE_OUTPUT_FORMAT (r16f for visibility, rgba16f for colour).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 0) uniform sampler2D currentInput;
layout(set = 0, binding = 1) uniform sampler2D depthTex;
layout(set = 0, binding = 2) uniform sampler2D normalTex;
layout(set = 0, binding = 3) uniform sampler2D motionTex;
layout(set = 0, binding = 4, rgba16f) uniform image2D historyImage;
layout(set = 0, binding = 5, RT_REUSE_OUTPUT_FORMAT) uniform writeonly image2D outputImage;
layout(set = 0, binding = 6, r8) uniform writeonly image2D confidenceImage;

layout(push_constant) uniform PushConstants
{
    float historyLength;
    float disocclusionThreshold;
    float normalThreshold;
    int flags; // bit 0: single channel; bit 1: history valid
}
pc;

void main()
{
    const ivec2 size = imageSize(outputImage);
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) {
        return;
    }
    const vec2 uv = (vec2(pixel) + 0.5) / vec2(size);
    const vec4 current = textureLod(currentInput, uv, 0.0);
    if ((pc.flags & 2) == 0) {
        imageStore(outputImage, pixel, current);
        imageStore(historyImage, pixel, current);
        imageStore(confidenceImage, pixel, vec4(0.0));
        return;
    }
    const vec2 previousUV = uv - textureLod(motionTex, uv, 0.0).rg;
    bool valid = all(greaterThanEqual(previousUV, vec2(0.0))) && all(lessThanEqual(previousUV, vec2(1.0)));
    vec4 history = vec4(0.0);
    if (valid) {
        const ivec2 previousPixel = clamp(ivec2(previousUV * vec2(size)), ivec2(0), size - 1);
        history = imageLoad(historyImage, previousPixel);
        const float depth = textureLod(depthTex, uv, 0.0).r;
        const float previousDepth = textureLod(depthTex, previousUV, 0.0).r;
        const float depthChange = abs(depth / max(previousDepth, 1e-7) - 1.0);
        const vec3 normal = normalize(textureLod(normalTex, uv, 0.0).xyz * 2.0 - 1.0);
        const vec3 previousNormal = normalize(textureLod(normalTex, previousUV, 0.0).xyz * 2.0 - 1.0);
        valid = depthChange <= pc.disocclusionThreshold && dot(normal, previousNormal) >= pc.normalThreshold;
    }
    vec4 blended = current;
    float confidence = 0.0;
    if (valid) {
        blended = mix(history, current, 1.0 - pc.historyLength);
        confidence = pc.historyLength;
    }
    if ((pc.flags & 1) != 0) {
        blended.gb = vec2(0.0);
    }
    imageStore(outputImage, pixel, blended);
    imageStore(historyImage, pixel, blended);
    imageStore(confidenceImage, pixel, vec4(confidence));
}
