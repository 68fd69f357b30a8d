#version 460
// Applies the traced shadows and ambient occlusion (multiplied) and reflections and global illumination (added)
// to the image at binding 1 of the shared ray-tracing set, in place.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(set = 0, binding = 1, rgba16f) uniform image2D sceneHDR;
layout(set = 0, binding = 5, r16f) uniform readonly image2D shadowImg;
layout(set = 0, binding = 6, rgba16f) uniform readonly image2D reflectImg;
layout(set = 0, binding = 7, r16f) uniform readonly image2D aoImg;
layout(set = 0, binding = 8, rgba16f) uniform readonly image2D giImg;

layout(push_constant) uniform PushConstants
{
    float shadowStrength;
    float reflectionStrength;
    float aoStrength;
    float giStrength;
    int enableFlags; // 1 shadows, 2 reflections, 4 ambient occlusion, 8 global illumination
    float pad1;
    float pad2;
    int pad3;
}
pc;

void main()
{
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(sceneHDR)))) {
        return;
    }
    vec4 colour = imageLoad(sceneHDR, pixel);
    if ((pc.enableFlags & 1) != 0) {
        colour.rgb *= mix(1.0, imageLoad(shadowImg, pixel).r, pc.shadowStrength);
    }
    if ((pc.enableFlags & 4) != 0) {
        colour.rgb *= mix(1.0, imageLoad(aoImg, pixel).r, pc.aoStrength);
    }
    if ((pc.enableFlags & 2) != 0) {
        colour.rgb += imageLoad(reflectImg, pixel).rgb * pc.reflectionStrength;
    }
    if ((pc.enableFlags & 8) != 0) {
        colour.rgb += imageLoad(giImg, pixel).rgb * pc.giStrength;
    }
    imageStore(sceneHDR, pixel, colour);
}
