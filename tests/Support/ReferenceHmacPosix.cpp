/*
 * Computes the HMAC-SHA256 tag with OpenSSL's one-shot call, giving the tests a result to compare
 * the engine's own against.
 */
#include "Support/ReferenceHmac.h"

#include <openssl/hmac.h>

namespace Orvek::Testing {

void ReferenceHmacSha256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t dataSize,
                         uint8_t (&outTag)[32])
{
    unsigned int length = 0;
    HMAC(EVP_sha256(), key, static_cast<int>(keySize), data, dataSize, outTag, &length);
}

} // namespace Orvek::Testing
