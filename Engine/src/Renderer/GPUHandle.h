#pragma once

#include <cstdint>

namespace Orvek::Renderer {

/// Handle of the GPU resource managers: slot generation in the high 32 bits, slot index in the low 32 bits.
/// Generations start at 1, so 0 is never valid and means "no resource".
using GPUHandle = uint64_t;

inline constexpr GPUHandle kInvalidGPUHandle = 0;

constexpr GPUHandle MakeGPUHandle(uint32_t generation, uint32_t index)
{
    return (static_cast<uint64_t>(generation) << 32) | index;
}
constexpr uint32_t GetGPUHandleIndex(GPUHandle handle) { return static_cast<uint32_t>(handle & 0xFFFFFFFFu); }
constexpr uint32_t GetGPUHandleGeneration(GPUHandle handle) { return static_cast<uint32_t>(handle >> 32); }

} // namespace Orvek::Renderer
