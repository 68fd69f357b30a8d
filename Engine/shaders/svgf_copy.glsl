// Copies the filter's last result (ping when iteration is even, pong when odd) into the signal's own image,
// whose format SVGF_OUTPUT_FORMAT names.
#include "svgf_common.glsl"

layout(set = 0, binding = 7, rgba16f) uniform readonly image2D pingImage;
layout(set = 0, binding = 8, rgba16f) uniform readonly image2D pongImage;
layout(set = 0, binding = 9, SVGF_OUTPUT_FORMAT) uniform writeonly image2D outputImage;

void main()
{
    const ivec2 size = imageSize(pingImage);
    const ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) {
        return;
    }
    imageStore(outputImage, pixel, (pc.iteration & 1) == 0 ? imageLoad(pingImage, pixel) : imageLoad(pongImage, pixel));
}
