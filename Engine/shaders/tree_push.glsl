// The tree volumes' members in the slots of the scene shaders' 128-byte push block.
#ifndef TREE_PUSH_GLSL
#define TREE_PUSH_GLSL

#define TREE_TRUNK_COLOR pc.baseColor
#define TREE_TRUNK_WIDTH pc.metallic
#define TREE_CANOPY_TIP_COLOR pc.emissiveColor
#define TREE_CANOPY_RADIUS pc.roughness
#define TREE_TRUNK_HEIGHT pc.emissiveStrength
#define TREE_CANOPY_OFFSET pc.opacity
#define TREE_WIND_SWAY pc.parallaxScale
#define TREE_CANOPY_BASE_COLOR vec3(pc.alphaCutoff, pc.surfaceParam1, pc.surfaceParam2)
#define TREE_SEASON_FACTOR pc.surfaceParam3

#endif
