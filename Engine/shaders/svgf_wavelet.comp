#version 460
// One edge-avoiding a-trous step: a 5 x 5 B-spline kernel spread by stepSize, weighted by depth, normal and
// luminance; even iterations read ping and write pong, odd ones the other way round.
#include "svgf_common.glsl"

layout(set = 0, binding = 1) uniform sampler2D depthTex;
layout(set = 0, binding = 2) uniform sampler2D normalTex;
layout(set = 0, binding = 6, r16f) uniform readonly image2D varianceImage;
layout(set = 0, binding = 7, rgba16f) uniform image2D pingImage;
layout(set = 0, binding = 8, rgba16f) uniform image2D pongImage;

vec4 Load(bool fromPing, ivec2 at) { return fromPing ? imageLoad(pingImage, at) : imageLoad(pongImage, at); }

void main()
{
    const ivec2 size = imageSize(pingImage);
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) {
        return;
    }
    const bool fromPing = (pc.iteration & 1) == 0;
    const vec4 centre = Load(fromPing, pixel);
    const vec2 uv = (vec2(pixel) + 0.5) / vec2(size);
    const float depth = textureLod(depthTex, uv, 0.0).r;
    const vec3 normal = textureLod(normalTex, uv, 0.0).xyz * 2.0 - 1.0;
    const float lum = Luminance(centre.rgb);
    const float sigmaL = pc.sigmaLuminance * sqrt(max(imageLoad(varianceImage, pixel).r, 1e-6));
    const float kernel[3] = float[3](1.0, 2.0 / 3.0, 1.0 / 6.0);

    vec4 sum = centre;
    float weights = 1.0;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (dx == 0 && dy == 0) {
                continue;
            }
            const ivec2 at = pixel + ivec2(dx, dy) * pc.stepSize;
            if (any(lessThan(at, ivec2(0))) || any(greaterThanEqual(at, size))) {
                continue;
            }
            const vec4 colour = Load(fromPing, at);
            const vec2 atUV = (vec2(at) + 0.5) / vec2(size);
            const float dDepth = depth - textureLod(depthTex, atUV, 0.0).r;
            const vec3 atNormal = textureLod(normalTex, atUV, 0.0).xyz * 2.0 - 1.0;
            const float dLum = lum - Luminance(colour.rgb);
            // Clamped: undecoded or unnormalised normals would raise a dot above 1 to the exponent.
            const float wNormal = pow(clamp(dot(normal, atNormal), 0.0, 1.0), pc.sigmaNormal);
            const float wDepth = exp(-dDepth * dDepth / (pc.sigmaDepth * pc.sigmaDepth + 1e-6));
            const float wLum = exp(-dLum * dLum / (sigmaL * sigmaL + 1e-6));
            const float w = kernel[abs(dx)] * kernel[abs(dy)] * wDepth * wNormal * wLum;
            sum += w * colour;
            weights += w;
        }
    }
    const vec4 filtered = sum / weights;
    if (fromPing) {
        imageStore(pongImage, pixel, filtered);
    } else {
        imageStore(pingImage, pixel, filtered);
    }
}
