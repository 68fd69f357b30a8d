#pragma once

#include <cstdint>

namespace Orvek::ProceduralGen {

/// The generators' one source of randomness: a 32-bit linear congruential generator. Every generator starts its
/// own from its seed, so the order of its draws fixes its output.
class ProceduralRng {
public:
    /// A seed of 0 acts as 12345.
    explicit ProceduralRng(int32_t seed) : m_State(seed == 0 ? 12345u : static_cast<uint32_t>(seed)) {}

    /// One step; a whole number 0 .. 32767.
    uint32_t Next()
    {
        m_State = m_State * 1103515245u + 12345u;
        return (m_State >> 16) & 0x7FFFu;
    }

    /// One step and its value mod n; n 0 takes no step and gives 0.
    uint32_t Below(uint32_t n) { return n == 0 ? 0u : Next() % n; }

    /// One step as a fraction in [0, 1).
    float Fraction() { return static_cast<float>(Next()) * (1.0f / 32768.0f); }

private:
    uint32_t m_State;
};

} // namespace Orvek::ProceduralGen
