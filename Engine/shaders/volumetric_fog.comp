#version 450
// Froxel fog: one thread per froxel column integrates in-scattered light (rgb) and transmittance (a) from the
// near plane outwards over exponential depth slices, lit by the sun and the clustered point and spot lights,
// then blends each froxel with the previous frame's volume.
layout(local_size_x = 8, local_size_y = 8) in;

layout(binding = 0, rgba16f) uniform writeonly image3D volume;
layout(binding = 1) uniform sampler3D history;

struct ClusterLight {
    float position[3];
    float range;
    float color[3];
    float intensity;
    float direction[3];
    float outerConeAngle;
};
layout(std430, binding = 2) readonly buffer Grid { uvec2 grid[]; };
layout(std430, binding = 3) readonly buffer Indices { uint indices[]; };
layout(std430, binding = 4) readonly buffer Lights { ClusterLight lights[]; };

layout(std140, binding = 8) uniform FogParams
{
    mat4 inverseViewProjection;
    mat4 view;
    vec3 cameraPosition;
    float time;
    float nearPlane;
    float farPlane;
    float density;
    float anisotropy;
    vec3 sunDirection; // the way the light travels
    float temporal;
    vec3 sunColor;
    float sunIntensity;
    uvec3 froxelCount;
    uint clustered;
}
params;

const float PI = 3.14159265;
const uint TILES_X = 16u;
const uint TILES_Y = 9u;
const uint SLICES = 24u;

vec3 Unproject(vec2 ndc, float z)
{
    vec4 p = params.inverseViewProjection * vec4(ndc, z, 1.0);
    return p.xyz / p.w;
}

float ViewDepth(vec3 world) { return -(params.view * vec4(world, 1.0)).z; }

float SliceDepth(float k)
{
    return params.nearPlane * pow(params.farPlane / params.nearPlane, k / float(params.froxelCount.z));
}

float HenyeyGreenstein(float cosTheta, float g)
{
    float denominator = 1.0 + g * g - 2.0 * g * cosTheta;
    return (1.0 - g * g) / (4.0 * PI * pow(max(denominator, 1e-4), 1.5));
}

vec3 ClusteredLight(vec3 world, vec2 ndc, float depth)
{
    if (params.clustered == 0u) {
        return vec3(0.0);
    }
    uint tx = min(uint(clamp(ndc.x * 0.5 + 0.5, 0.0, 1.0) * float(TILES_X)), TILES_X - 1u);
    uint ty = min(uint(clamp(ndc.y * 0.5 + 0.5, 0.0, 1.0) * float(TILES_Y)), TILES_Y - 1u);
    float s = log(depth / params.nearPlane) / log(params.farPlane / params.nearPlane) * float(SLICES);
    uint slice = min(uint(max(s, 0.0)), SLICES - 1u);
    uvec2 entry = grid[tx + ty * TILES_X + slice * TILES_X * TILES_Y];
    vec3 sum = vec3(0.0);
    for (uint k = 0u; k < min(entry.y, 32u); ++k) {
        ClusterLight light = lights[indices[entry.x + k]];
        vec3 position = vec3(light.position[0], light.position[1], light.position[2]);
        vec3 toPoint = world - position;
        float distance = length(toPoint);
        if (!(light.range > 0.0) || distance >= light.range) {
            continue;
        }
        vec3 direction = vec3(light.direction[0], light.direction[1], light.direction[2]);
        if (light.outerConeAngle > 0.0 && dot(direction, direction) > 0.0 && distance > 0.0 &&
            dot(toPoint / distance, direction) < cos(radians(light.outerConeAngle))) {
            continue;
        }
        float falloff = 1.0 - distance / light.range;
        sum += vec3(light.color[0], light.color[1], light.color[2]) * light.intensity * falloff * falloff /
               (4.0 * PI);
    }
    return sum;
}

void main()
{
    uvec3 counts = params.froxelCount;
    if (gl_GlobalInvocationID.x >= counts.x || gl_GlobalInvocationID.y >= counts.y) {
        return;
    }
    vec2 cell = vec2(gl_GlobalInvocationID.xy) + 0.5;
    vec2 ndc = cell / vec2(counts.xy) * 2.0 - 1.0;
    // Two points on the froxel column's ray: view depth is linear along it.
    vec3 a = Unproject(ndc, 0.0);
    vec3 b = Unproject(ndc, 0.5);
    float depthA = ViewDepth(a);
    float depthB = ViewDepth(b);
    float perDepth = abs(depthB - depthA) > 1e-6 ? 1.0 / (depthB - depthA) : 0.0;
    vec3 rayDirection = normalize(b - a);
    float sunPhase = HenyeyGreenstein(-dot(params.sunDirection, rayDirection), params.anisotropy);
    vec3 sunLight = params.sunColor * params.sunIntensity * sunPhase;
    float sigma = params.density;

    vec3 scattered = vec3(0.0);
    float transmittance = 1.0;
    for (uint z = 0u; z < counts.z; ++z) {
        float near = SliceDepth(float(z));
        float far = SliceDepth(float(z + 1u));
        vec3 p0 = a + (b - a) * (near - depthA) * perDepth;
        vec3 p1 = a + (b - a) * (far - depthA) * perDepth;
        vec3 middle = 0.5 * (p0 + p1);
        float len = length(p1 - p0);
        vec3 source = sunLight + ClusteredLight(middle, ndc, 0.5 * (near + far));
        float extinction = exp(-sigma * len);
        // The slice's in-scatter, integrated exactly for a constant density inside it.
        scattered += transmittance * source * (1.0 - extinction);
        transmittance *= extinction;
        vec4 current = vec4(scattered, transmittance);
        vec3 uvw = vec3(cell / vec2(counts.xy), (float(z) + 0.5) / float(counts.z));
        vec4 previous = textureLod(history, uvw, 0.0);
        imageStore(volume, ivec3(gl_GlobalInvocationID.xy, z), mix(current, previous, params.temporal));
    }
}
