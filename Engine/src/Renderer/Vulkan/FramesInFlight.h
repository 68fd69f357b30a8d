#pragma once

#include <cstdint>

namespace Orvek::Renderer {

/// Frames recorded ahead of the GPU: every per-frame ring (uniform buffers, descriptor sets and pools, command
/// buffers, timestamp queries, deferred releases) has this many slots.
inline constexpr uint32_t kFramesInFlight = 2;

} // namespace Orvek::Renderer
