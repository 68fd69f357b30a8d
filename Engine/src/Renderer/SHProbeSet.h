#pragma once

#include <array>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::Renderer {

/// One spherical-harmonic irradiance probe: nine coefficients per colour channel, in the basis order of
/// ReflectionProbeSystem::EvaluateSH.
struct SHProbe {
    Math::Vector3 position;
    std::array<float, 9> red{};
    std::array<float, 9> green{};
    std::array<float, 9> blue{};
    bool valid = false; ///< an invalid nearest probe gives no irradiance
};

/// The irradiance probes the ambient term reads; the render system only reads it.
struct SHProbeSet {
    std::vector<SHProbe> probes;
};

} // namespace Orvek::Renderer
