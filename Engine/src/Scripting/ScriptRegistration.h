#pragma once

#include "Logging/Logger.h"

// Tests the result of one engine registration call; a refusal is logged under the registering module's name and
// registration goes on. FUNCTION is the module's qualified function name, a string literal.
#define ORVEK_AS_CHECK(FUNCTION, CALL)                                                                        \
    do {                                                                                                      \
        const int orvekAsResult_ = (CALL);                                                                    \
        if (orvekAsResult_ < 0) {                                                                             \
            ::Orvek::LogDetail::Report(::Orvek::LogLevel::ERROR, ::Orvek::LogCategory::SCRIPT, __FILE__,      \
                                       static_cast<::std::uint32_t>(__LINE__), FUNCTION,                      \
                                       "AS registration failed (code %d) at %s:%d", orvekAsResult_, __FILE__, \
                                       __LINE__);                                                             \
        }                                                                                                     \
    } while (0)
