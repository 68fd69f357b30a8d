/*
 * Provides the X25519 operations and secret erasure on top of OpenSSL. Raw key bytes become
 * EVP_PKEY objects, whose owners free them on every return path. Failures come back as false, and
 * a failed derivation also wipes the output.
 */
#include "Networking/NetworkSecurity.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace Orvek::Networking {

namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyContextDeleter {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

} // namespace

// OPENSSL_cleanse is not optimized away, as a plain memset of dying memory may be.
void EraseSecret(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

bool X25519PublicKey(const uint8_t* privateKey, uint8_t* publicKey)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> key(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey, kSessionKeySize));
    // Goes in as the buffer's capacity and comes back as the bytes written, hence the check
    // afterwards.
    std::size_t size = kPublicKeySize;
    return key && EVP_PKEY_get_raw_public_key(key.get(), publicKey, &size) == 1 && size == kPublicKeySize;
}

bool X25519SharedSecret(const uint8_t* privateKey, const uint8_t* peerPublicKey, uint8_t* secret)
{
    std::unique_ptr<EVP_PKEY, PkeyDeleter> ours(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, privateKey, kSessionKeySize));
    std::unique_ptr<EVP_PKEY, PkeyDeleter> theirs(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey, kPublicKeySize));
    // OpenSSL returns null for a key it cannot build.
    if (!ours || !theirs) {
        return false;
    }
    std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter> context(EVP_PKEY_CTX_new(ours.get(), nullptr));
    std::size_t size = kSessionKeySize;
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_derive_set_peer(context.get(), theirs.get()) != 1 ||
        EVP_PKEY_derive(context.get(), secret, &size) != 1 || size != kSessionKeySize) {
        // The derivation may have failed after writing, so no partial secret is left for the
        // caller.
        EraseSecret(secret, kSessionKeySize);
        return false;
    }
    // A low-order public key makes the secret all zero, whatever our key: anyone could compute it.
    const uint8_t zeros[kSessionKeySize] = {};
    return !ConstantTimeEqual(secret, zeros, kSessionKeySize);
}

} // namespace Orvek::Networking
