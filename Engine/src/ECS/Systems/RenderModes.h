#pragma once

#include <cstdint>

namespace Orvek::ECS {

/// A rebuild the render system carries out at its next update, once the device is idle; the passes swap in
/// the shaders a reload left waiting first. The larger of two requests holds.
enum class PendingRecreation : uint8_t {
    None = 0,
    PassPipelines = 1, ///< the pipelines of the passes whose shaders were reloaded
    Pipelines = 2,     ///< every scene pipeline (culling, wireframe, MSAA, shaders the others build on)
};

/// The scene's anti-aliasing mode as the render settings store it; values without a name draw like None.
enum class AntiAliasingMode : uint32_t {
    None = 0,
    Fxaa = 1,     ///< post-processing only
    Temporal = 2, ///< jitters the camera
    Msaa2x = 4,
    Msaa4x = 5,
    Msaa8x = 6,
};

/// The main pass's sample count of a mode: 2, 4 or 8 for the MSAA modes, 1 for every other.
constexpr int32_t MsaaSamplesFor(AntiAliasingMode mode)
{
    switch (mode) {
    case AntiAliasingMode::Msaa2x: return 2;
    case AntiAliasingMode::Msaa4x: return 4;
    case AntiAliasingMode::Msaa8x: return 8;
    default: return 1;
    }
}

/// Which ray tracing the scene asks for, as the render settings store it; values without a name trace the effects.
enum class RayTracingMode : uint32_t {
    Effects = 0,    ///< the traced effects (shadows, reflections, ambient occlusion, ...) over the main pass
    PathTracer = 1, ///< the path tracer alone, with none of the traced effects
};

/// What the scene holds, recounted when its components change: it decides the lighting the main pass gets.
enum class SceneMode : uint8_t {
    Unlit = 0,      ///< neither meshes nor lights
    LightsOnly = 1, ///< lights, and no meshes besides those of the sprites and tilemaps
    Meshes = 2,
};

} // namespace Orvek::ECS
