#pragma once

// Water surfaces, interactive water with the bodies that disturb it, and fluid volumes.

#include "ECS/Components/ComponentValueTypes.h"

namespace Orvek::ECS {

/// A wide animated water plane built as a grid of tiles.
struct Water3DComponent {
    Vector3 center; ///< of the grid in entity space: x and z offset it, y is its base height
    float width = 100.0f;
    float depth = 100.0f;
    float tileSize = 2.0f; ///< edge of one grid cell
    int32_t style = 2;     ///< 0 to 4; 2 to 4 displace the grid by waves
    Vector3 shallowColor{0.1f, 0.4f, 0.5f};
    Vector3 deepColor{0.0f, 0.1f, 0.3f};
    float opacity = 0.7f;
    float waveSpeed = 1.0f;
    float waveHeight = 0.3f;
    float waveFrequency = 0.5f;
    Vector2 waveDirection{1.0f, 0.5f}; ///< in the xz plane
    Vector2 uvScrollSpeed{0.02f, 0.01f};
    float reflectionStrength = 0.5f;
    float fresnelPower = 2.0f;
    bool enableFoam = false;
    float foamThreshold = 0.5f;
    float foamScale = 1.0f;
    bool meshCreated = false; ///< the render system has built the surface mesh
};

/// A box of water with a shore band that can freeze over.
struct WaterVolumeComponent {
    Vector3 halfExtents{50.0f, 5.0f, 50.0f};
    int32_t waterType = 0; ///< 0 to 3, picks the surface shading
    Vector3 waterColor{0.1f, 0.3f, 0.5f};
    float opacity = 0.7f;
    float waveSpeed = 1.0f;
    float waveHeight = 0.2f;
    bool enableShore = true;
    float shoreWidth = 0.15f;
    float foamIntensity = 0.6f;
    float foamScale = 8.0f;
    Vector3 shoreColor{0.3f, 0.6f, 0.7f};
    int32_t priority = 0;
    float freezeAmount = 0.0f; ///< 0 liquid to 1 frozen
    bool isFreezing = false;
    float freezeRate = 0.3f;
    float thawRate = 0.5f;
    Vector3 iceColor{0.7f, 0.85f, 0.95f};
    float iceOpacity = 0.95f;
    bool meshCreated = false;
};

/// A fluid volume's kind of fluid, 0 to 4: scene files carry it, and no system of the player tells the kinds
/// apart, so they are named by number.
enum class FluidType : int32_t { Kind0 = 0, Kind1, Kind2, Kind3, Kind4 };

/// A box of simulated fluid, solved on a 2D or 3D grid.
struct FluidVolumeComponent {
    Vector3 halfExtents{5.0f, 5.0f, 5.0f};
    FluidType fluidType = FluidType::Kind0;
    int32_t dimension = 0; ///< 0 two-dimensional grid, 1 three-dimensional
    int32_t gridSize = 64; ///< cells per side
    float viscosity = 0.0001f;
    float diffusion = 0.0001f;
    float dissipation = 0.995f;         ///< density kept per step
    float velocityDissipation = 0.999f; ///< velocity kept per step
    int32_t solverIterations = 20;
    float buoyancy = 0.0f;
    Vector3 fluidColor{0.2f, 0.4f, 0.8f};
    float opacity = 0.7f;
    float densityThreshold = 0.01f; ///< thinner cells are not drawn
    bool renderEnabled = true;
    float sourceRadius = 2.0f;
    float sourceDensity = 100.0f;
    float sourceVelocityScale = 50.0f;
    bool isActive = true;
    bool gridAllocated = false; ///< the solver has allocated the grids
    int32_t priority = 0;
};

} // namespace Orvek::ECS

namespace Orvek::Effects {

/// A square water surface with rippling heights, simulated on a grid of gridResolution points per side.
struct InteractiveWaterComponent {
    int32_t gridResolution = 64; ///< kept between 16 and 256 by the simulation
    float gridSize = 20.0f;      ///< world size of the square
    float baseHeight = 0.0f;
    float waveSpeed = 2.0f;
    float damping = 0.98f;
    float tension = 0.5f; ///< coupling of a point to its four neighbours
    Math::Vector3 shallowColor{0.2f, 0.6f, 0.9f};
    Math::Vector3 deepColor{0.05f, 0.15f, 0.4f};
    float depthColorThreshold = 2.0f;
    float foamThreshold = 0.3f;
    Math::Vector3 foamColor{0.9f, 0.95f, 1.0f};
    float opacity = 0.85f;
    float uvScrollSpeed = 0.02f;
    Math::Vector2 uvScrollDirection{1.0f, 0.5f};
    float uvTiling = 1.0f;
    float interactionRadius = 1.0f;
    float interactionStrength = 0.5f;
    bool enableBuoyancy = true;
    float buoyancyForce = 9.81f;
    float waterDrag = 0.5f;
    bool edgeFoam = true;
    float edgeFoamWidth = 1.0f;
    uint8_t boundaryMode = 0; ///< 0 holds the edges at baseHeight; 1 and 2 let them follow their neighbours
    std::vector<float> heights;
    std::vector<float> previousHeights;
    std::vector<float> velocities;
    float simulationTime = 0.0f;
    bool initialized = false; ///< the three lists are sized to gridResolution squared
};

/// A body that makes splashes and wakes in interactive water and is buoyed by it.
struct WaterInteractorComponent {
    float splashMultiplier = 1.0f;
    float wakeWidth = 0.5f;
    bool generateWake = true;
    bool applyBuoyancy = true;
};

} // namespace Orvek::Effects
