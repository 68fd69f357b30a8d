#version 450

layout(push_constant) uniform SolidColorConstants {
    mat4 transform;
    vec4 color;
} constants;

layout(location = 0) out vec4 outColor;

void main() {
    outColor = constants.color;
}
