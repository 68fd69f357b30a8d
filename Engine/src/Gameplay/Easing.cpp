/*
 * Turns linear progress into eased progress by a numeric curve code. Ease clamps t first, so
 * callers may pass values outside [0, 1], and then evaluates a single formula. The curves run from
 * 0 to 1, but the back and elastic ones (16 to 21) leave that range on the way. Codes 22 to 24
 * share Bounce, which is an ease-out and is mirrored or halved for the other two.
 */
#include "Gameplay/Easing.h"

#include <algorithm>
#include <cmath>

namespace Orvek::Gameplay {

namespace {

float Bounce(float u)
{
    constexpr float k = 7.5625f;
    if (u < 0.36363637f) {
        return k * u * u;
    }
    if (u < 0.72727275f) {
        u -= 0.54545456f;
        return k * u * u + 0.75f;
    }
    if (u < 0.90909094f) {
        u -= 0.8181818f;
        return k * u * u + 0.9375f;
    }
    u -= 0.95454544f;
    return k * u * u + 0.984375f;
}

} // namespace

float Ease(float t, uint8_t easing)
{
    t = std::clamp(t, 0.0f, 1.0f);
    constexpr float pi = 3.14159265358979f;
    switch (easing) {
    case 1: return t * t;
    case 2: return (2.0f - t) * t;
    case 3: return t < 0.5f ? 2.0f * t * t : (4.0f - 2.0f * t) * t - 1.0f;
    case 4: return t * t * t;
    case 5: return (t - 1.0f) * (t - 1.0f) * (t - 1.0f) + 1.0f;
    case 6: return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
    case 7: return t * t * t * t;
    case 8: return 1.0f - std::pow(t - 1.0f, 4.0f);
    case 9: return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - 8.0f * std::pow(t - 1.0f, 4.0f);
    case 10: return 1.0f - std::cos(t * pi / 2.0f);
    case 11: return std::sin(t * pi / 2.0f);
    case 12: return (1.0f - std::cos(t * pi)) / 2.0f;
    // The formula gives about 0.001 at t = 0, so the start is returned exactly.
    case 13: return t == 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
    case 14: return t == 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case 15:
        if (t == 0.0f || t == 1.0f) {
            return t;
        }
        return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f : 1.0f - std::pow(2.0f, 10.0f - 20.0f * t) / 2.0f;
    // Pulls back below zero first: t = 0.5 gives about -0.088.
    case 16: return t * t * (2.70158f * t - 1.70158f);
    case 17: return 1.0f + (t - 1.0f) * (t - 1.0f) * (2.70158f * (t - 1.0f) + 1.70158f);
    case 18: {
        if (t < 0.5f) {
            return 4.0f * t * t * (7.189819f * t - 2.5949094f) / 2.0f;
        }
        const float u = 2.0f * t - 2.0f;
        return (u * u * (3.5949094f * u + 2.5949094f) + 2.0f) / 2.0f;
    }
    case 19:
        if (t == 0.0f || t == 1.0f) {
            return t;
        }
        return -std::pow(2.0f, 10.0f * t - 10.0f) * std::sin((10.0f * t - 10.75f) * 2.0943952f);
    case 20:
        if (t == 0.0f || t == 1.0f) {
            return t;
        }
        return std::pow(2.0f, -10.0f * t) * std::sin((10.0f * t - 0.75f) * 2.0943952f) + 1.0f;
    case 21:
        if (t == 0.0f || t == 1.0f) {
            return t;
        }
        return t < 0.5f
                   ? -std::pow(2.0f, 20.0f * t - 10.0f) * std::sin((20.0f * t - 11.125f) * 1.3962635f) / 2.0f
                   : std::pow(2.0f, 10.0f - 20.0f * t) * std::sin((20.0f * t - 11.125f) * 1.3962635f) / 2.0f + 1.0f;
    // The ease-out played backwards, in both time and value.
    case 22: return 1.0f - Bounce(1.0f - t);
    case 23: return Bounce(t);
    // Each half runs a full bounce at double speed, and the two meet at 0.5.
    case 24: return t < 0.5f ? (1.0f - Bounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + Bounce(2.0f * t - 1.0f)) / 2.0f;
    default: return t; // 0, and codes past the table
    }
}

} // namespace Orvek::Gameplay
