#version 450
// Marks every voxel a scene triangle crosses (one thread per triangle). The grid was cleared to empty.
layout(local_size_x = 64) in;

layout(binding = 0, r16f) uniform image3D voxels;
layout(std430, binding = 1) readonly buffer Triangles { vec4 corners[]; }; // three per triangle, world space
layout(std430, binding = 2) buffer Stats { uint marked; uint triangles; };
layout(std430, binding = 3) readonly buffer Unused { uint unused[]; };
layout(std140, binding = 4) uniform VoxelizeParams
{
    vec3 origin; // the grid's low corner
    float extent;
    uint resolution;
    uint triangleCount;
}
params;

// The point of triangle abc nearest p.
vec3 ClosestOnTriangle(vec3 p, vec3 a, vec3 b, vec3 c)
{
    vec3 ab = b - a, ac = c - a, ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0.0 && d2 <= 0.0) return a;
    vec3 bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0.0 && d4 <= d3) return b;
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
    vec3 cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0.0 && d5 <= d6) return c;
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    float denominator = 1.0 / (va + vb + vc);
    return a + ab * (vb * denominator) + ac * (vc * denominator);
}

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= params.triangleCount) {
        return;
    }
    float size = params.extent / float(params.resolution);
    vec3 a = (corners[index * 3u].xyz - params.origin) / size;
    vec3 b = (corners[index * 3u + 1u].xyz - params.origin) / size;
    vec3 c = (corners[index * 3u + 2u].xyz - params.origin) / size;
    atomicAdd(triangles, 1u);
    // A voxel is crossed when the triangle comes within half its diagonal of the voxel's centre: the voxels
    // whose centres lie within that reach of the triangle's box.
    const float reach = 0.8660254;
    vec3 low = min(a, min(b, c)) - reach - 0.5;
    vec3 high = max(a, max(b, c)) + reach - 0.5;
    ivec3 limit = ivec3(int(params.resolution) - 1);
    if (any(lessThan(high, vec3(0.0))) || any(greaterThan(low, vec3(limit)))) {
        return; // wholly outside the grid
    }
    ivec3 lo = clamp(ivec3(ceil(low)), ivec3(0), limit);
    ivec3 hi = clamp(ivec3(floor(high)), ivec3(0), limit);
    for (int z = lo.z; z <= hi.z; ++z) {
        for (int y = lo.y; y <= hi.y; ++y) {
            for (int x = lo.x; x <= hi.x; ++x) {
                vec3 centre = vec3(x, y, z) + 0.5;
                vec3 gap = centre - ClosestOnTriangle(centre, a, b, c);
                if (dot(gap, gap) <= reach * reach) {
                    imageStore(voxels, ivec3(x, y, z), vec4(1.0));
                    atomicAdd(marked, 1u);
                }
            }
        }
    }
}
