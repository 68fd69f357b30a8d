#version 450

// Flat-coloured geometry in the standard vertex layout; only the position is read.
layout(location = 0) in vec3 inPosition;

layout(push_constant) uniform SolidColorConstants {
    mat4 transform;
    vec4 color;
} constants;

void main() {
    gl_Position = constants.transform * vec4(inPosition, 1.0);
}
