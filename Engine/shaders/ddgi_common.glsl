// Octahedral mapping of unit directions onto a probe's square tile, shared by the probe update and the
// sample pass: the upper hemisphere fills the inner diamond, the lower one folds out to the corners.
#ifndef DDGI_COMMON_GLSL
#define DDGI_COMMON_GLSL

vec2 SignNotZero(vec2 v) { return vec2(v.x >= 0.0 ? 1.0 : -1.0, v.y >= 0.0 ? 1.0 : -1.0); }

// Direction to tile coordinates in [-1, 1].
vec2 OctEncode(vec3 n)
{
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    vec2 p = n.xy;
    if (n.z < 0.0) {
        p = (1.0 - abs(p.yx)) * SignNotZero(p);
    }
    return p;
}

vec3 OctDecode(vec2 p)
{
    vec3 n = vec3(p, 1.0 - abs(p.x) - abs(p.y));
    if (n.z < 0.0) {
        n.xy = (1.0 - abs(n.yx)) * SignNotZero(n.xy);
    }
    return normalize(n);
}

// The texel of a tile (octSize per side) a direction falls in.
ivec2 OctTexel(vec3 direction, uint octSize)
{
    vec2 uv = OctEncode(direction) * 0.5 + 0.5;
    return clamp(ivec2(uv * float(octSize)), ivec2(0), ivec2(int(octSize) - 1));
}

// The first texel of probe's tile in the atlas.
ivec2 TileOrigin(uint probe, uint probesPerRow, uint octSize)
{
    return ivec2(int((probe % probesPerRow) * octSize), int((probe / probesPerRow) * octSize));
}

#endif
