#pragma once

// Ground and plants: height-grid and 2D terrains, and the vegetation the render system instances.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// One of the four texture layers of a terrain.
struct TerrainLayer {
    std::string texturePath;
    float tileScale = 1.0f; ///< texture repeat factor
};

/// Most grid points along either side of a terrain; a larger grid is refused before anything is allocated for it.
inline constexpr uint32_t kMaxTerrainGridSide = 4096;

/// A regular height grid; the render system builds its mesh while dirty is set.
struct TerrainComponent {
    uint32_t gridWidth = 64;  ///< grid points along x, at most 4096
    uint32_t gridHeight = 64; ///< grid points along z, at most 4096
    float cellSize = 1.0f;
    float maxHeight = 20.0f;
    std::vector<float> heightmap; ///< one sample per grid point, row after row; may be short
    std::array<TerrainLayer, 4> layers;
    std::vector<float> splatmap; ///< four layer weights per grid point; may be short
    bool dirty = true;
};

/// A side-view ground strip: a polyline of control points extruded to a depth.
struct Terrain2DComponent {
    std::vector<Vector2> controlPoints;
    float depth = 5.0f;
    float uvScale = 1.0f;
    std::string texturePath;
    bool autoColliders = true;
    bool dirty = true;
};

/// Marks a mesh entity as a plant: its material sways in the wind.
struct VegetationComponent {
    float swayStrength = 1.0f;
    float swayFrequency = 1.0f;
    bool useVertexColorWeight = true;
};

/// A box centred on the entity that the render system fills with grass blades.
struct GrassVolumeComponent {
    Vector3 halfExtents{10.0f, 0.0f, 10.0f};
    uint32_t density = 5000; ///< blades drawn
    float bladeHeight = 0.3f;
    float bladeHeightVariance = 0.1f;
    float bladeWidth = 0.03f;
    Vector3 baseColor{0.2f, 0.5f, 0.1f};
    Vector3 tipColor{0.4f, 0.7f, 0.2f};
    float windSwayStrength = 1.0f;
    std::string customAssetPath;
};

struct ShrubVolumeComponent {
    Vector3 halfExtents{10.0f, 0.0f, 10.0f};
    uint32_t density = 500;
    float shrubHeight = 0.6f;
    float heightVariance = 0.2f;
    float width = 0.4f;
    Vector3 baseColor{0.15f, 0.35f, 0.1f};
    Vector3 tipColor{0.3f, 0.55f, 0.15f};
    float windSwayStrength = 0.5f;
    uint32_t quadsPerShrub = 3;
    std::string customAssetPath;
};

enum class TreeType : uint8_t { Seasonal = 0, Evergreen = 1 };

struct TreeVolumeComponent {
    Vector3 halfExtents{20.0f, 0.0f, 20.0f};
    uint32_t density = 100;
    uint8_t treeType = static_cast<uint8_t>(TreeType::Seasonal);
    float trunkHeight = 2.0f;
    float trunkWidth = 0.15f;
    float canopyRadius = 1.0f;
    float canopyOffset = 1.5f; ///< height of the canopy centre above the ground
    Vector3 trunkColor{0.35f, 0.22f, 0.1f};
    Vector3 canopyBaseColor{0.1f, 0.35f, 0.08f};
    Vector3 canopyTipColor{0.2f, 0.5f, 0.15f};
    Vector3 springCanopyColor{0.3f, 0.6f, 0.2f};
    Vector3 summerCanopyColor{0.1f, 0.35f, 0.08f};
    Vector3 fallCanopyColor{0.7f, 0.4f, 0.1f};
    float windSwayStrength = 0.3f;
    uint32_t canopyQuads = 3;
    float minHeightScale = 0.6f;
    float maxHeightScale = 1.4f;
    std::string barkTexturePath;
    std::string canopyTexturePath;
};

} // namespace Orvek::ECS
