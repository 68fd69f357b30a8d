#pragma once

#include <limits>

namespace Orvek::Testing {

/// Values game data and scripts can hand any reader, which it must refuse or mend rather than pass on.
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

} // namespace Orvek::Testing
