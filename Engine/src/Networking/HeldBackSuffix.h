#pragma once

#include <cstdint>
#include <cstdio>

namespace Orvek::Networking {

/// " (n similar lines held back)" after a throttled warning, or nothing.
struct HeldBackSuffix {
    explicit HeldBackSuffix(uint32_t held)
    {
        if (held > 0) {
            std::snprintf(text, sizeof(text), " (%u similar lines held back)", held);
        }
    }
    char text[48] = {};
};

} // namespace Orvek::Networking
