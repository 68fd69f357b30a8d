#pragma once

namespace Orvek::ECS {
struct Water3DComponent;
}

namespace Orvek::Scripting {

/// The shared 3D water surface as graphs reach it: the settings its next grid is built with, and the wave height
/// at a point. The surface sits above the script layer and implements it.
class IWaterControl {
public:
    virtual ~IWaterControl() = default;
    /// Written directly; the next frame's copy of a water entity's settings replaces what was written.
    virtual ECS::Water3DComponent& Settings() = 0;
    /// The wave displacement at world x, z.
    virtual float WaveHeight(float x, float z) const = 0;
};

} // namespace Orvek::Scripting
