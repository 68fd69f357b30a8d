/*
 * Derives a session's keys and authenticates its datagrams with them. A random private key gives
 * an X25519 pair, and the shared secret made from two such pairs goes through HKDF to become one
 * HMAC key per direction. HKDF, datagram tags and cookies all rest on HmacKey, which in turn runs
 * on the SHA-256 code here. An HmacKey must be Set before it can Tag, and temporary key material
 * is erased after use. The replay window stands apart from the hashing and judges sequence numbers
 * only.
 */
#include "Networking/NetworkSecurity.h"

#include <cstring>
#include <memory>

#include "Logging/Logger.h"
#include "Networking/BigEndian.h"
#include "Platform/SecureRandom.h"

namespace Orvek::Networking {

namespace {

constexpr std::array<uint32_t, 8> kInitialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Fixed by SHA-256, like the initial state above. A single changed word would alter every digest,
// and with it the derived keys and tags, so peers would no longer agree.
constexpr uint32_t kRoundConstants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, as shifting a 32-bit value by 32 is undefined; the calls here use 2
// to 25.
inline uint32_t Rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

using TransformFunction = void (*)(uint32_t*, const uint8_t*);

// Chosen once at start-up: the SHA instructions where the CPU has them.
const TransformFunction sTransform =
    SHA256::HasShaExtensions() ? &SHA256::TransformShaExtensions : &SHA256::TransformPortable;

// Mixed into the key derivation, so both ends need exactly this text. Changing it yields different
// keys from the same secret.
constexpr char kSessionKeysInfo[] = "orvek session keys v1";

} // namespace

bool GenerateSessionKey(const SecureRandomSource& source, std::array<uint8_t, kSessionKeySize>& key)
{
    int error = 0;
    // An empty source counts as a failure like one that returns false; the logged status is then
    // 0.
    if (!source || !source(key.data(), key.size(), error)) {
        // A source may have written part of the key before failing, and no caller should be left
        // with such a half-filled one.
        EraseSecret(key.data(), key.size());
        ORVEK_LOG_FATAL(NET, "%s failed (status=0x%08lX) — cannot generate secure session key",
                        Platform::SecureRandomCallName(), static_cast<unsigned long>(static_cast<uint32_t>(error)));
        return false;
    }
    ORVEK_LOG_INFO(NET, "Generated %u-byte session key", static_cast<unsigned>(key.size()));
    return true;
}

bool ConstantTimeEqual(const uint8_t* a, const uint8_t* b, std::size_t size)
{
    uint8_t difference = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Differences are gathered and judged only after the last byte. Returning at the first
        // mismatch would show through timing how many leading bytes were right.
        difference |= static_cast<uint8_t>(a[i] ^ b[i]);
    }
    return difference == 0;
}

void SHA256::Reset()
{
    // m_Block keeps its old bytes, which do no harm: with m_Used at 0 they are overwritten before
    // they are read.
    m_State = kInitialState;
    m_Length = 0;
    m_Used = 0;
}

void SHA256::Transform(uint32_t* state, const uint8_t* block) { sTransform(state, block); }

void SHA256::TransformPortable(uint32_t* state, const uint8_t* block)
{
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) {
        w[t] = Load32(block + 4 * t);
    }
    // Stretches the 16 words of the block to the 64 the rounds need, each from four earlier words.
    for (int t = 16; t < 64; ++t) {
        const uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
        const uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
        w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
        const uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        const uint32_t choose = (e & f) ^ (~e & g);
        const uint32_t t1 = h + s1 + choose + kRoundConstants[t] + w[t];
        const uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        const uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
        const uint32_t t2 = s0 + majority;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // The rounds' result is added to the old state instead of replacing it, which chains the
    // blocks and keeps the step from being run backwards.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
}

// Tops up a partly filled block first, hashes whole blocks straight from the input and keeps the
// rest. With 10 bytes held and 150 arriving, 54 complete the block, 64 are hashed directly and 32
// are kept. On return m_Used is below 64, so Final has room for its padding byte.
void SHA256::Update(const uint8_t* data, std::size_t size)
{
    m_Length += size;
    if (m_Used > 0) {
        const std::size_t take = std::min(size, m_Block.size() - m_Used);
        std::memcpy(m_Block.data() + m_Used, data, take);
        m_Used += take;
        data += take;
        size -= take;
        if (m_Used < m_Block.size()) {
            return;
        }
        sTransform(m_State.data(), m_Block.data());
        m_Used = 0;
    }
    for (; size >= 64; data += 64, size -= 64) {
        sTransform(m_State.data(), data);
    }
    if (size > 0) {
        std::memcpy(m_Block.data(), data, size);
        m_Used = size;
    }
}

void SHA256::Final(uint8_t* out)
{
    const uint64_t bits = m_Length * 8;
    m_Block[m_Used++] = 0x80;
    // The last 8 bytes of the final block hold the length. A 55-byte message fills exactly 56 with
    // its 0x80 and needs one block; a 56-byte one reaches 57, so this block is closed with zeros
    // and the length goes into another.
    if (m_Used > 56) {
        std::memset(m_Block.data() + m_Used, 0, m_Block.size() - m_Used);
        sTransform(m_State.data(), m_Block.data());
        m_Used = 0;
    }
    std::memset(m_Block.data() + m_Used, 0, 56 - m_Used);
    Store32(m_Block.data() + 56, static_cast<uint32_t>(bits >> 32));
    Store32(m_Block.data() + 60, static_cast<uint32_t>(bits));
    sTransform(m_State.data(), m_Block.data());
    for (int i = 0; i < 8; ++i) {
        Store32(out + 4 * i, m_State[static_cast<std::size_t>(i)]);
    }
    m_Used = 0;
}

// A key of up to 64 bytes is padded with zeros to one block. Each pad is exactly one block too, so
// Update hashes it at once, and the two stored states spare every later Tag that work.
void HmacKey::Set(const uint8_t* key, std::size_t size)
{
    uint8_t block[64] = {};
    if (size > sizeof(block)) {
        SHA256 hash;
        hash.Update(key, size);
        hash.Final(block);
    } else if (size > 0) {
        std::memcpy(block, key, size);
    }
    uint8_t pad[64];
    for (std::size_t i = 0; i < sizeof(pad); ++i) {
        pad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    }
    m_Inner.Reset();
    m_Inner.Update(pad, sizeof(pad));
    for (std::size_t i = 0; i < sizeof(pad); ++i) {
        pad[i] = static_cast<uint8_t>(block[i] ^ 0x5C);
    }
    m_Outer.Reset();
    m_Outer.Update(pad, sizeof(pad));
    EraseSecret(block, sizeof(block));
    EraseSecret(pad, sizeof(pad));
    m_Set = true;
}

void HmacKey::Erase()
{
    // The pad states are as good as the key: they go with it.
    EraseSecret(static_cast<void*>(&m_Inner), sizeof(m_Inner));
    EraseSecret(static_cast<void*>(&m_Outer), sizeof(m_Outer));
    // SendPacketAs tests IsSet before it tags, as an erased key has no usable pad states until Set
    // is called again.
    m_Set = false;
}

// Works on copies, so the stored states serve any number of tags. out is written only after data
// has been read in full, which lets SendPacketAs place the tag right behind the bytes it covers.
void HmacKey::Tag(const uint8_t* data, std::size_t size, uint8_t* out) const
{
    SHA256 inner = m_Inner;
    inner.Update(data, size);
    uint8_t innerDigest[32];
    inner.Final(innerDigest);
    SHA256 outer = m_Outer;
    outer.Update(innerDigest, sizeof(innerDigest));
    outer.Final(out);
}

Digest HMACSHA256(const uint8_t* key, std::size_t keySize, const uint8_t* data, std::size_t size)
{
    HmacKey hmac;
    hmac.Set(key, keySize);
    Digest tag;
    hmac.Tag(data, size, tag.data());
    return tag;
}

bool HKDFSHA256(const uint8_t* salt, std::size_t saltSize, const uint8_t* secret, std::size_t secretSize,
                const uint8_t* info, std::size_t infoSize, uint8_t* out, std::size_t outSize)
{
    // The block counter is one byte and starts at 1, so at most 255 blocks of 32 bytes, 8160 in
    // all, can be told apart.
    if (outSize > 255 * 32) {
        return false;
    }
    // Extract: no salt means a salt of 32 zero bytes.
    const uint8_t zeros[32] = {};
    HmacKey extract;
    if (salt == nullptr || saltSize == 0) {
        extract.Set(zeros, sizeof(zeros));
    } else {
        extract.Set(salt, saltSize);
    }
    uint8_t prk[32];
    extract.Tag(secret, secretSize, prk);
    HmacKey expand;
    expand.Set(prk, sizeof(prk));
    EraseSecret(prk, sizeof(prk));

    // Expand: T(i) = HMAC(PRK, T(i-1) | info | i).
    uint8_t previous[32];
    std::size_t previousSize = 0;
    std::size_t written = 0;
    // Keeps info within the message buffer below. DeriveSessionKeys needs 85 bytes: a label of 21
    // and two keys of 32.
    if (infoSize > 256) {
        return false; // every info here is a label and two keys
    }
    uint8_t message[32 + 256 + 1];
    for (uint8_t counter = 1; written < outSize; ++counter) {
        // Copies nothing in the first round, where previousSize is 0; from then on the previous
        // block leads the message.
        std::memcpy(message, previous, previousSize);
        if (infoSize > 0) {
            std::memcpy(message + previousSize, info, infoSize);
        }
        message[previousSize + infoSize] = counter;
        uint8_t block[32];
        expand.Tag(message, previousSize + infoSize + 1, block);
        // The last block is cut to what is still wanted: 40 bytes of output take 32 from the first
        // block and 8 from the second.
        const std::size_t take = std::min<std::size_t>(32, outSize - written);
        std::memcpy(out + written, block, take);
        written += take;
        std::memcpy(previous, block, sizeof(block));
        previousSize = sizeof(block);
        EraseSecret(block, sizeof(block));
    }
    EraseSecret(message, sizeof(message));
    EraseSecret(previous, sizeof(previous));
    return true;
}

bool MakeX25519KeyPair(const SecureRandomSource& source, X25519KeyPair& pair)
{
    if (!GenerateSessionKey(source, pair.privateKey)) {
        return false;
    }
    // The result is also false when X25519PublicKey fails, and the private key is then already
    // filled in.
    return X25519PublicKey(pair.privateKey.data(), pair.publicKey.data());
}

// Both ends must pass the client's key first and the host's second, whichever is their own, or
// they derive different keys. On failure keys is left untouched.
bool DeriveSessionKeys(const uint8_t* secret, const uint8_t* clientPublicKey, const uint8_t* hostPublicKey,
                       SessionKeys& keys)
{
    // Leaves out the terminating zero of the label.
    constexpr std::size_t kLabel = sizeof(kSessionKeysInfo) - 1;
    uint8_t info[kLabel + 2 * kPublicKeySize];
    std::memcpy(info, kSessionKeysInfo, kLabel);
    std::memcpy(info + kLabel, clientPublicKey, kPublicKeySize);
    std::memcpy(info + kLabel + kPublicKeySize, hostPublicKey, kPublicKeySize);
    uint8_t material[2 * kSessionKeySize];
    if (!HKDFSHA256(nullptr, 0, secret, kSessionKeySize, info, sizeof(info), material, sizeof(material))) {
        return false;
    }
    // Separate keys per direction mean that a datagram sent back to its sender does not pass as
    // one from the other side.
    keys.clientToHost.Set(material, kSessionKeySize);
    keys.hostToClient.Set(material + kSessionKeySize, kSessionKeySize);
    EraseSecret(material, sizeof(material));
    return true;
}

// Tags 42 bytes, made up of address, port, public key and period, and keeps the first 16 of the
// tag's 32. The same inputs give the same cookie again, so it can be recomputed instead of stored.
std::array<uint8_t, kCookieSize> MakeCookie(const HmacKey& secret, const NetAddress& from,
                                            const uint8_t* clientPublicKey, uint32_t period)
{
    uint8_t message[4 + 2 + kPublicKeySize + 4];
    Store32(message, from.address);
    Store16(message + 4, from.port);
    std::memcpy(message + 6, clientPublicKey, kPublicKeySize);
    Store32(message + 6 + kPublicKeySize, period);
    uint8_t tag[kTagSize];
    secret.Tag(message, sizeof(message), tag);
    std::array<uint8_t, kCookieSize> cookie;
    std::memcpy(cookie.data(), tag, kCookieSize);
    return cookie;
}

ReplayVerdict ReplayWindow::Check(uint32_t s)
{
    if (!valid) {
        // Bit 0 stands for the highest itself, so the first sequence is remembered once a newer one arrives.
        highest = s;
        window = 1;
        last = s;
        valid = true;
        return ReplayVerdict::New;
    }
    // The signed difference keeps the order right when the counter wraps: with highest at
    // 0xFFFFFFFE, a sequence of 1 gives 3 and counts as newer.
    const auto d = static_cast<int32_t>(s - highest);
    if (d > 0) {
        // Shifting 64 bits by 64 or more is undefined, and a jump that far leaves nothing of the
        // old window anyway. Going from 10 to 13 shifts by 3, so bit 3 now stands for 10 and bit 0
        // for 13.
        window = d >= 64 ? 0 : window << d;
        window |= 1;
        highest = s;
        last = s;
        return ReplayVerdict::New;
    }
    // How far s lies behind highest. Subtracting as unsigned avoids negating the smallest int32_t,
    // which would overflow.
    const uint32_t age = 0u - static_cast<uint32_t>(d);
    // With highest at 100, sequence 37 has age 63 and can still be new, while 36 has age 64 and is
    // refused. The age test must come before the shift, which is undefined from 64 on.
    if (age == 0 || age >= 64 || (window >> age & 1u) != 0) {
        return s == last ? ReplayVerdict::RepeatOfLast : ReplayVerdict::Replayed;
    }
    window |= uint64_t{1} << age;
    // A late arrival becomes the last one taken while highest stays, so its immediate repeat is
    // told apart from an older replay.
    last = s;
    return ReplayVerdict::New;
}

} // namespace Orvek::Networking
