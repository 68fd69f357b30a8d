/*
 * Computes the tag through BCrypt in one pass: open the algorithm, create a keyed hash, feed it
 * the data, finish, then release the hash before the algorithm.
 */
#include "Support/ReferenceHmac.h"

// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <cstring>

namespace Orvek::Testing {

void ReferenceHmacSha256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t dataSize,
                         uint8_t (&outTag)[32])
{
    // If the provider or the hash cannot be opened, the caller gets zeros and not whatever the
    // array held before.
    std::memset(outTag, 0, sizeof(outTag));
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    // The HMAC flag makes the hash a keyed one, so the key can go in as the secret of
    // BCryptCreateHash.
    if (::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, BCRYPT_ALG_HANDLE_HMAC_FLAG) != 0) {
        return;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (::BCryptCreateHash(algorithm, &hash, nullptr, 0, const_cast<PUCHAR>(key), static_cast<ULONG>(keySize), 0) ==
        0) {
        ::BCryptHashData(hash, const_cast<PUCHAR>(data), static_cast<ULONG>(dataSize), 0);
        ::BCryptFinishHash(hash, outTag, sizeof(outTag), 0);
        ::BCryptDestroyHash(hash);
    }
    ::BCryptCloseAlgorithmProvider(algorithm, 0);
}

} // namespace Orvek::Testing
