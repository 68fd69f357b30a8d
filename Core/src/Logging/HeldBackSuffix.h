#pragma once

#include <cstdint>
#include <cstdio>

namespace Orvek {

/// " (n similar lines held back)" after a held-back line, or nothing.
struct HeldBackSuffix {
    explicit HeldBackSuffix(uint32_t held)
    {
        if (held > 0) {
            std::snprintf(text, sizeof(text), " (%u similar lines held back)", held);
        }
    }
    char text[48] = {};
};

} // namespace Orvek
