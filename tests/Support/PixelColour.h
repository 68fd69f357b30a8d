#pragma once

#include <cstdlib>
#include <ostream>

namespace Orvek::Testing {

/// A pixel's colour as the pixel tests read it back, 0..255 per channel.
struct Rgb {
    int r = 0, g = 0, b = 0;
    int Sum() const { return r + g + b; }
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

/// True when no channel of a and b differs by more than tolerance.
inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 4)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

} // namespace Orvek::Testing
