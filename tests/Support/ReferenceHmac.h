#pragma once

#include <cstddef>
#include <cstdint>

namespace Orvek::Testing {

/// HMAC-SHA256 by the system's own cryptography (OpenSSL on Linux, BCrypt on Windows), to check ours against.
void ReferenceHmacSha256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t dataSize,
                         uint8_t (&outTag)[32]);

} // namespace Orvek::Testing
