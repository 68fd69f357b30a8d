#pragma once

#include <algorithm>

namespace Orvek {

/// Tokens that refill at a steady rate up to a capacity; a datagram or a log line passes when it can take what it
/// costs.
struct TokenBucket {
    float tokens = 0.0f;
    float capacity = 0.0f;
    float rate = 0.0f; ///< tokens per second
    float lastRefillTime = 0.0f;

    /// Refills for the time since the last refill, then takes amount when that many are there; nothing is taken
    /// on a refusal.
    bool TryConsume(float amount, float now)
    {
        const float elapsed = now - lastRefillTime;
        if (elapsed > 0.0f) {
            tokens = std::min(tokens + elapsed * rate, capacity);
            lastRefillTime = now;
        }
        if (amount > tokens) {
            return false;
        }
        tokens -= amount;
        return true;
    }

    /// Makes the bucket capacity and rate, full, when either differs: a new bucket starts full and a change of
    /// settings refills it.
    void Configure(float newCapacity, float newRate, float now)
    {
        if (capacity != newCapacity || rate != newRate) {
            capacity = newCapacity;
            rate = newRate;
            tokens = newCapacity;
            lastRefillTime = now;
        }
    }
};

} // namespace Orvek
