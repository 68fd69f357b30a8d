#version 450
#include "cull_common.glsl"

layout(local_size_x = 64) in;

layout(std140, set = 0, binding = 2) uniform Frustum {
    vec4 planes[6];
    uint objectCount;
} frustum;

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= frustum.objectCount) {
        return;
    }
    CullObject object = objects[index];
    bool visible = BoxInFrustum(object, frustum.planes);
    visibility[index] = visible ? 1u : 0u;
    if (visible && object.gpuDraw != 0u) {
        EmitDraw(index, object);
    }
}
