// Descriptor binding numbers of the scene shaders: included by the GLSL sources and by the C++ that builds
// and writes the sets, so a number is written only here.
#ifndef ORVEK_SCENE_BINDINGS_H
#define ORVEK_SCENE_BINDINGS_H

// Main set (set 0), shared by every scene pipeline.
#define SCENE_BINDING_UNIFORMS 0
#define SCENE_BINDING_LIGHTING 1
#define SCENE_BINDING_MATERIALS 2 // the material records; a draw's dynamic offset picks its own
#define SCENE_BINDING_BASE_COLOR_MAP 3
#define SCENE_BINDING_SHADOW_MAP 4
#define SCENE_BINDING_HEIGHT_MAP 5
#define SCENE_BINDING_NORMAL_MAP 6
#define SCENE_BINDING_BONES 7 // the draw's bone matrices
#define SCENE_BINDING_METALLIC_ROUGHNESS_MAP 8
#define SCENE_BINDING_EMISSIVE_MAP 9
#define SCENE_BINDING_POINT_SHADOW_MAPS 10
#define SCENE_BINDING_SPOT_SHADOW_MAPS 11
#define SCENE_BINDING_SHADOW_DATA 12
#define SCENE_BINDING_OBJECT_DATA 13
#define SCENE_BINDING_LIGHT_GRID 14
#define SCENE_BINDING_LIGHT_INDICES 15
#define SCENE_BINDING_SPARE_IMAGE_A 16
#define SCENE_BINDING_SPARE_IMAGE_B 17
#define SCENE_BINDING_MATCAP_MAP 18
#define SCENE_BINDING_PROBE_CUBEMAP 19
#define SCENE_BINDING_MORPH_TARGETS 20
#define SCENE_BINDING_RT_OUTPUT 21
#define SCENE_BINDING_DDGI_IRRADIANCE 22
#define SCENE_BINDING_FROXEL_VOLUME 23
#define SCENE_BINDING_COUNT 24
// The bindings a per-frame set writes (and a draw set copies) without the ray-tracing placeholders.
#define SCENE_BINDING_COUNT_WITHOUT_RT 21

// Bindless set (set 1).
#define BINDLESS_BINDING_TEXTURES 0
#define BINDLESS_BINDING_BUFFERS 1

#endif
