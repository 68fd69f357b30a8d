#version 450
// Writes one draw sequence (the main pipeline's push block, then an indexed draw) for every visible object the culled
// path draws, and the number written; the push block switches the vertex shader to the object's record.
layout(local_size_x = 64) in;

struct CullObject {
    vec4 boundsMin;
    vec4 boundsMax;
    mat4 model;
    uint entityIndex;
    uint reserved0;
    uint indexCount;
    uint firstIndex;
    int vertexOffset;
    uint gpuDraw;
    uint reserved1[2];
};

layout(std430, set = 0, binding = 0) readonly buffer Objects {
    CullObject objects[];
};
// The object records are read by the vertex shader at the draw's instance; the binding keeps the layout whole.
layout(std430, set = 0, binding = 1) readonly buffer ObjectRecords {
    uint objectWords[];
};
layout(std430, set = 0, binding = 2) readonly buffer Visibility {
    uint visibility[];
};
// 40 words a sequence: 32 of push block, 5 of draw, 3 of padding.
layout(std430, set = 0, binding = 3) writeonly buffer Sequences {
    uint sequenceWords[];
};
layout(std430, set = 0, binding = 4) buffer SequenceCount {
    uint sequenceCount;
};

layout(push_constant) uniform Push {
    uint objectCount;
} pc;

const uint kSequenceWords = 40u;
const uint kParallaxScaleWord = 28u;

void main()
{
    uint index = gl_GlobalInvocationID.x;
    if (index >= pc.objectCount || visibility[index] == 0u || objects[index].gpuDraw == 0u) {
        return;
    }
    uint slot = atomicAdd(sequenceCount, 1u);
    uint base = slot * kSequenceWords;
    for (uint i = 0u; i < 32u; ++i) {
        sequenceWords[base + i] = 0u;
    }
    // Identity model matrix, every material value 0, parallax scale -1: the indirect-mode marker.
    for (uint c = 0u; c < 4u; ++c) {
        sequenceWords[base + c * 5u] = floatBitsToUint(1.0);
    }
    sequenceWords[base + kParallaxScaleWord] = floatBitsToUint(-1.0);
    CullObject object = objects[index];
    sequenceWords[base + 32u] = object.indexCount;
    sequenceWords[base + 33u] = 1u;
    sequenceWords[base + 34u] = object.firstIndex;
    sequenceWords[base + 35u] = uint(object.vertexOffset);
    sequenceWords[base + 36u] = index;
}
