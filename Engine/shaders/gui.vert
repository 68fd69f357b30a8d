#version 450

// The GUI's vertices in screen pixels, mapped to clip space by a scale and an offset.
layout(location = 0) in vec2 inPosition;
layout(location = 1) in vec2 inUV;
layout(location = 2) in vec4 inColor;

layout(push_constant) uniform GuiConstants {
    vec2 scale;
    vec2 translate;
} constants;

// GUI colours are sRGB values; a target that encodes sRGB on store must be given linear ones.
layout(constant_id = 0) const bool kSrgbTarget = false;

layout(location = 0) out vec4 outColor;
layout(location = 1) out vec2 outUV;

vec3 ToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), greaterThan(c, vec3(0.04045)));
}

void main() {
    outColor = kSrgbTarget ? vec4(ToLinear(inColor.rgb), inColor.a) : inColor;
    outUV = inUV;
    gl_Position = vec4(inPosition * constants.scale + constants.translate, 0.0, 1.0);
}
