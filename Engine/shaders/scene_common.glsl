// Shared declarations of the scene pipelines: vertex inputs, scene uniforms and the per-draw push block.
#ifndef SCENE_COMMON_GLSL
#define SCENE_COMMON_GLSL

layout(set = 0, binding = 0) uniform UniformBufferObject {
    mat4 view;
    mat4 proj;
    mat4 viewProj;
    vec4 cameraPosition;
} ubo;

layout(push_constant) uniform PushConstants {
    mat4 model;
    vec4 baseColor;
    vec4 params0;
    vec4 params1;
    vec4 params2;
} pc;

#endif
