#pragma once

#include <cstdint>
#include <vector>

#include "Math/Vector3.h"

namespace Orvek::Renderer {

/// One probe of the ray-traced passes, as the packing reads it.
struct GPUProbeRecord {
    uint8_t flag = 0; ///< packed as a float of the same value
    Math::Vector3 position;
    Math::Vector3 second;
    Math::Vector3 third;
    uint8_t secondFlag = 0;
    float scalar = 0.0f;
};

/// The probe records the ray-traced passes read; nothing in the system fills it.
struct GPUProbeList {
    std::vector<GPUProbeRecord> records;
};

/// One record as the GPU reads it: 48 bytes, std430, little-endian floats.
struct GPUProbeEntry {
    float position[3];
    float flag;
    float second[3];
    float secondFlag;
    float third[3];
    float scalar;
};
static_assert(sizeof(GPUProbeEntry) == 48, "the probe buffer's entry layout");

/// The probe buffer: a 16-byte header (the entry count, then zeros) and at most this many entries.
inline constexpr uint32_t kMaxGPUProbeEntries = 256;
inline constexpr uint32_t kGPUProbeHeaderBytes = 16;

} // namespace Orvek::Renderer
