#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "Networking/NetworkTransport.h"

// The session's cryptography: the random source, SHA-256 and HMAC-SHA256, HKDF, the X25519 key exchange, the
// host's cookies and the replay window. Keys and secrets are erased when their holders go.
namespace Orvek::Networking {

inline constexpr std::size_t kSessionKeySize = 32;
inline constexpr std::size_t kPublicKeySize = 32;
inline constexpr std::size_t kCookieSize = 16;
inline constexpr std::size_t kTagSize = 32;
/// The auth sequence and the tag at the end of every authenticated datagram.
inline constexpr uint32_t kAuthTrailerSize = 4 + kTagSize;
/// How much of the client's public key the host's key message echoes.
inline constexpr std::size_t kKeyEchoSize = 8;
/// The host's key message: its public key, the cookie, the echo.
inline constexpr uint32_t kKeyExchangePayloadSize = kPublicKeySize + kCookieSize + kKeyEchoSize;
/// The cookie a host issues is good for this period and the next.
inline constexpr float kCookiePeriodSeconds = 5.0f;

using Digest = std::array<uint8_t, 32>;

/// Fills the bytes from the system's secure random generator; false (errorNumber set) when it fails.
using SecureRandomSource = std::function<bool(uint8_t* out, std::size_t size, int& errorNumber)>;

/// 32 bytes from source into key: true and "Generated 32-byte session key" on success; on failure a FATAL line
/// naming the system's random call with the error, a zero key and false.
bool GenerateSessionKey(const SecureRandomSource& source, std::array<uint8_t, kSessionKeySize>& key);

/// Overwrites size bytes in a way the compiler cannot drop.
void EraseSecret(void* data, std::size_t size);

/// Every byte of a and b compared, in time that does not depend on where they differ.
bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, std::size_t size);

/// Incremental SHA-256. Copyable: a copy carries on from the same point, which is how a key's pad states are kept.
class SHA256 {
public:
    SHA256() { Reset(); }

    void Reset();
    void Update(const uint8_t* data, std::size_t size);
    /// Pads, writes the big-endian digest to out and leaves the object to be Reset.
    void Final(uint8_t* out);
    Digest Final()
    {
        Digest digest;
        Final(digest.data());
        return digest;
    }

    /// One 64-byte block into state, on the CPU's SHA instructions where it has them.
    static void Transform(uint32_t* state, const uint8_t* block);
    /// The portable form of Transform.
    static void TransformPortable(uint32_t* state, const uint8_t* block);
    /// Transform on the x86 SHA extensions; call only when HasShaExtensions.
    static void TransformShaExtensions(uint32_t* state, const uint8_t* block);
    static bool HasShaExtensions();

private:
    std::array<uint32_t, 8> m_State;
    std::array<uint8_t, 64> m_Block;
    uint64_t m_Length = 0; ///< bytes taken so far
    std::size_t m_Used = 0;
};

/// HMAC-SHA256 of data under key (a key over 64 bytes is hashed first).
Digest HMACSHA256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t size);

/// An HMAC-SHA256 key with its inner and outer pad states kept, so a tag costs no set-up and no allocation.
class HmacKey {
public:
    HmacKey() = default;
    HmacKey(const HmacKey&) = default;
    HmacKey& operator=(const HmacKey&) = default;
    ~HmacKey() { Erase(); }

    void Set(const uint8_t* key, std::size_t size);
    void Erase();
    bool IsSet() const { return m_Set; }
    /// The tag of data; out receives 32 bytes.
    void Tag(const uint8_t* data, std::size_t size, uint8_t* out) const;

private:
    SHA256 m_Inner; ///< after the key xor 0x36 block
    SHA256 m_Outer; ///< after the key xor 0x5C block
    bool m_Set = false;
};

/// HKDF with SHA-256 (extract and expand); false when more than 255 blocks are asked for.
bool HKDFSHA256(const uint8_t* salt, std::size_t saltSize, const uint8_t* secret, std::size_t secretSize,
                const uint8_t* info, std::size_t infoSize, uint8_t* out, std::size_t outSize);

/// One side's X25519 key pair; the private half is erased with it.
struct X25519KeyPair {
    std::array<uint8_t, kSessionKeySize> privateKey{};
    std::array<uint8_t, kPublicKeySize> publicKey{};

    X25519KeyPair() = default;
    X25519KeyPair(const X25519KeyPair&) = default;
    X25519KeyPair& operator=(const X25519KeyPair&) = default;
    ~X25519KeyPair() { Erase(); }
    void Erase() { EraseSecret(privateKey.data(), privateKey.size()); }
};

/// A fresh key pair from source; false when the random source fails.
bool MakeX25519KeyPair(const SecureRandomSource& source, X25519KeyPair& pair);
/// The public key of a private key; false when the library refuses it.
bool X25519PublicKey(const uint8_t* privateKey, uint8_t* publicKey);
/// The shared secret of our private key and the peer's public key. False for an all-zero result (a low-order
/// public key) and when the library refuses the keys.
bool X25519SharedSecret(const uint8_t* privateKey, const uint8_t* peerPublicKey, uint8_t* secret);

/// The two keys of one client's session, from the shared secret and both public keys.
struct SessionKeys {
    HmacKey clientToHost;
    HmacKey hostToClient;

    void Erase()
    {
        clientToHost.Erase();
        hostToClient.Erase();
    }
};

/// HKDF-SHA256 without salt over secret, info "orvek session keys v1" with the client's and the host's public
/// keys: the client-to-host key, then the host-to-client key.
bool DeriveSessionKeys(const uint8_t* secret, const uint8_t* clientPublicKey, const uint8_t* hostPublicKey,
                       SessionKeys& keys);

/// The cookie of a client key at an address for one period of the host's clock.
std::array<uint8_t, kCookieSize> MakeCookie(const HmacKey& secret, const NetAddress& from,
                                            const uint8_t* clientPublicKey, uint32_t period);

/// What a replay window makes of an auth sequence.
enum class ReplayVerdict : uint8_t {
    New,          ///< never seen within the window: taken, and noted
    RepeatOfLast, ///< the sequence taken last, again: what a network that sends a datagram twice delivers
    Replayed,     ///< seen earlier within the window, or older than it
};

/// Which of the 64 auth sequences up to the highest one arrived.
struct ReplayWindow {
    uint32_t highest = 0;
    uint64_t window = 0; ///< bit k (0 to 63): highest - k was accepted
    uint32_t last = 0;   ///< the sequence accepted last, which need not be the highest
    bool valid = false;

    /// What s is to the window; a new s is noted.
    ReplayVerdict Check(uint32_t s);
    void Reset() { *this = {}; }
};

} // namespace Orvek::Networking
