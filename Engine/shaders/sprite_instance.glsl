// The sprite quad and its instance record, shared by the unlit and lit sprite vertex shaders.
#ifndef SPRITE_INSTANCE_GLSL
#define SPRITE_INSTANCE_GLSL

layout(location = 0) in vec2 inQuadPos;
layout(location = 1) in vec2 inQuadUV;
layout(location = 2) in vec3 inPosition;
layout(location = 3) in vec2 inSize;
layout(location = 4) in float inRotation;
layout(location = 5) in vec4 inUVRect;
layout(location = 6) in vec4 inTintAlpha;
layout(location = 7) in int inFlipFlags;

layout(location = 0) out vec2 fragUV;
layout(location = 1) out vec4 fragTintAlpha;

// Places the rotated, sized quad and maps its uv into the instance's texture rectangle (its top edge at the
// rectangle's first row); returns world space.
vec3 PlaceSprite(out float c, out float s)
{
    c = cos(inRotation);
    s = sin(inRotation);
    vec2 rotated = vec2(inQuadPos.x * c - inQuadPos.y * s, inQuadPos.x * s + inQuadPos.y * c);
    vec3 worldPos = inPosition + vec3(rotated.x * inSize.x, rotated.y * inSize.y, 0.0);
    gl_Position = ubo.proj * ubo.view * vec4(worldPos, 1.0);
    // The quad's v runs up the sprite, an image's rows run down it: v 0 at the top shows the image upright,
    // as mesh textures are.
    vec2 uv = vec2(inQuadUV.x, 1.0 - inQuadUV.y);
    if ((inFlipFlags & 1) != 0) {
        uv.x = 1.0 - uv.x;
    }
    if ((inFlipFlags & 2) != 0) {
        uv.y = 1.0 - uv.y;
    }
    fragUV = vec2(mix(inUVRect.x, inUVRect.z, uv.x), mix(inUVRect.y, inUVRect.w, uv.y));
    fragTintAlpha = inTintAlpha;
    return worldPos;
}

#endif
