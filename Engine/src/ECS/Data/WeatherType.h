#pragma once

#include <cstdint>

namespace Orvek {

/// The weather kind: one byte, as the weather, the season driver, the script constants and the graph nodes
/// store and compare it.
enum class WeatherType : uint8_t {
    Clear = 0,
    Cloudy = 1,
    Rain = 2,
    HeavyRain = 3,
    Snow = 4,
    Fog = 5,
    Storm = 6,
};

/// Kinds 0 to 6; anything above is no weather kind.
constexpr uint8_t kWeatherTypeCount = 7;

/// Whether a script's or a graph's number names a kind; negative numbers are refused.
constexpr bool IsWeatherType(int64_t value) { return static_cast<uint64_t>(value) < kWeatherTypeCount; }

} // namespace Orvek
