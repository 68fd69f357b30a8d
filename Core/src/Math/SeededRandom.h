#pragma once

#include <cstdint>

namespace Orvek::Math {

/// The step of a 32-bit linear congruential generator: state = state * multiplier + increment.
struct RandomSteps {
    uint32_t multiplier;
    uint32_t increment;
};

/// A seeded source of random draws: the same state and steps give the same draws on every machine, so what a seed
/// made can be made again. Its owner makes it and passes it to what draws from it; the order of the draws fixes
/// the output.
class SeededRandom {
public:
    /// The procedural generators' steps: a game's seed fixes their output.
    static constexpr RandomSteps kProceduralSteps{1103515245u, 12345u};
    /// The debris' steps, whose pieces the destruction's golden tests hold.
    static constexpr RandomSteps kDebrisSteps{1664525u, 1013904223u};

    /// A source of the procedural steps from a game's seed; a seed of 0 acts as 12345.
    explicit SeededRandom(int32_t seed)
        : m_State(seed == 0 ? 12345u : static_cast<uint32_t>(seed)), m_Steps(kProceduralSteps)
    {
    }
    SeededRandom(uint32_t state, RandomSteps steps) : m_State(state), m_Steps(steps) {}

    /// One step; a whole number 0 .. 32767 from the state's bits 16 to 30.
    uint32_t Next() { return (Step() >> 16) & 0x7FFFu; }

    /// One step and its value mod n; n 0 takes no step and gives 0.
    uint32_t Below(uint32_t n) { return n == 0 ? 0u : Next() % n; }

    /// One step as a fraction in [0, 1).
    float Fraction() { return static_cast<float>(Next()) * (1.0f / 32768.0f); }

    /// One step's low 24 bits as a fraction in [0, 1].
    float LowFraction() { return static_cast<float>(Step() & 0xFFFFFFu) / 16777215.0f; }

    /// The state the next step starts from.
    uint32_t State() const { return m_State; }

private:
    uint32_t Step()
    {
        m_State = m_State * m_Steps.multiplier + m_Steps.increment;
        return m_State;
    }

    uint32_t m_State;
    RandomSteps m_Steps;
};

} // namespace Orvek::Math
