/*
 * Computes X25519 public keys and shared secrets with its own field arithmetic. Both go through
 * ScalarMult, which unpacks a point into limbs, runs the ladder on Add, Sub, Mul and MulSmall, and
 * packs the result into 32 bytes. Between steps the limbs may exceed 51 bits and a value may have
 * several forms; only Pack makes it unique.
 */
#include "Networking/NetworkSecurity.h"

#include <windows.h>

#include <cstring>

// X25519 on Windows without a third-party library: the Montgomery ladder over GF(2^255 - 19) in five 51-bit
// limbs, every step independent of the secret scalar's bits.
namespace Orvek::Networking {

namespace {

using Limb = uint64_t;
using Wide = unsigned __int128;

// Stands for v[0] + v[1] * 2^51 + v[2] * 2^102 + v[3] * 2^153 + v[4] * 2^204.
struct FieldElement {
    Limb v[5];
};

constexpr Limb kMask51 = (Limb{1} << 51) - 1;

// Reads little-endian whatever the machine's order: bytes 1, 2 and six zeros give 0x0201.
Limb LoadWord(const uint8_t* bytes)
{
    Limb word = 0;
    for (int i = 7; i >= 0; --i) {
        word = (word << 8) | bytes[i];
    }
    return word;
}

void StoreWord(uint8_t* bytes, Limb word)
{
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(word >> (8 * i));
    }
}

/// The little-endian u-coordinate, its top bit ignored.
FieldElement Unpack(const uint8_t* bytes)
{
    const Limb w0 = LoadWord(bytes);
    const Limb w1 = LoadWord(bytes + 8);
    const Limb w2 = LoadWord(bytes + 16);
    const Limb w3 = LoadWord(bytes + 24);
    // Limbs start at bits 0, 51, 102, 153 and 204, so most straddle two words: the second takes
    // the top 13 bits of w0 and the low 38 of w1.
    return {{w0 & kMask51, ((w0 >> 51) | (w1 << 13)) & kMask51, ((w1 >> 38) | (w2 << 26)) & kMask51,
             ((w2 >> 25) | (w3 << 39)) & kMask51, (w3 >> 12) & kMask51}};
}

void Carry(FieldElement& a)
{
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= kMask51;
    }
    // 2^255 equals 19 modulo p, so what overflows the top limb returns at the bottom times 19.
    a.v[0] += 19 * (a.v[4] >> 51);
    a.v[4] &= kMask51;
}

/// The canonical 32 bytes: fully reduced below p.
void Pack(uint8_t* bytes, FieldElement a)
{
    Carry(a);
    Carry(a);
    // a >= p exactly when a + 19 reaches 2^255.
    Limb q = (a.v[0] + 19) >> 51;
    // Carries a + 19 through the limbs without storing it, which leaves q at 1 when a >= p and at
    // 0 otherwise. For a = p every limb carries and q is 1; adding 19 then gives 2^255.
    for (int i = 1; i < 5; ++i) {
        q = (a.v[i] + q) >> 51;
    }
    a.v[0] += 19 * q;
    for (int i = 0; i < 4; ++i) {
        a.v[i + 1] += a.v[i] >> 51;
        a.v[i] &= kMask51;
    }
    // Dropping bit 255 completes the subtraction of p after the 19 was added: for a = p, 0
    // remains.
    a.v[4] &= kMask51;
    StoreWord(bytes, a.v[0] | (a.v[1] << 51));
    StoreWord(bytes + 8, (a.v[1] >> 13) | (a.v[2] << 38));
    StoreWord(bytes + 16, (a.v[2] >> 26) | (a.v[3] << 25));
    StoreWord(bytes + 24, (a.v[3] >> 39) | (a.v[4] << 12));
}

// Does not carry, so the limbs grow by a bit; Mul has room for that and reduces them again.
FieldElement Add(const FieldElement& a, const FieldElement& b)
{
    FieldElement r;
    for (int i = 0; i < 5; ++i) {
        r.v[i] = a.v[i] + b.v[i];
    }
    return r;
}

/// a - b with 4p added, so no limb goes below zero for reduced inputs.
FieldElement Sub(const FieldElement& a, const FieldElement& b)
{
    // The limbs of 4p: 4 * (2^51 - 19) for the lowest and 4 * (2^51 - 1) for the others. A
    // multiple of p does not change the value modulo p.
    constexpr Limb kFourP0 = 0x1FFFFFFFFFFFB4;
    constexpr Limb kFourP = 0x1FFFFFFFFFFFFC;
    FieldElement r;
    r.v[0] = a.v[0] + kFourP0 - b.v[0];
    for (int i = 1; i < 5; ++i) {
        r.v[i] = a.v[i] + kFourP - b.v[i];
    }
    return r;
}

FieldElement Reduce(Wide t0, Wide t1, Wide t2, Wide t3, Wide t4)
{
    FieldElement r;
    t1 += t0 >> 51;
    r.v[0] = static_cast<Limb>(t0) & kMask51;
    t2 += t1 >> 51;
    r.v[1] = static_cast<Limb>(t1) & kMask51;
    t3 += t2 >> 51;
    r.v[2] = static_cast<Limb>(t2) & kMask51;
    t4 += t3 >> 51;
    r.v[3] = static_cast<Limb>(t3) & kMask51;
    r.v[4] = static_cast<Limb>(t4) & kMask51;
    const Wide low = static_cast<Wide>(r.v[0]) + (t4 >> 51) * 19;
    r.v[0] = static_cast<Limb>(low) & kMask51;
    // This last carry is not passed on, so v[1] may end slightly above 51 bits, which the 4p in
    // Sub still covers.
    r.v[1] += static_cast<Limb>(low >> 51);
    return r;
}

FieldElement Mul(const FieldElement& a, const FieldElement& b)
{
    const Limb* x = a.v;
    const Limb* y = b.v;
    // Products of weight 2^255 and above wrap around times 19. x[1] * y[4] has weight 2^(51 +
    // 204), so it lands in limb 0 as x[1] * y4.
    const Limb y1 = 19 * y[1], y2 = 19 * y[2], y3 = 19 * y[3], y4 = 19 * y[4];
    const auto m = [](Limb p, Limb q) { return static_cast<Wide>(p) * q; };
    return Reduce(m(x[0], y[0]) + m(x[1], y4) + m(x[2], y3) + m(x[3], y2) + m(x[4], y1),
                  m(x[0], y[1]) + m(x[1], y[0]) + m(x[2], y4) + m(x[3], y3) + m(x[4], y2),
                  m(x[0], y[2]) + m(x[1], y[1]) + m(x[2], y[0]) + m(x[3], y4) + m(x[4], y3),
                  m(x[0], y[3]) + m(x[1], y[2]) + m(x[2], y[1]) + m(x[3], y[0]) + m(x[4], y4),
                  m(x[0], y[4]) + m(x[1], y[3]) + m(x[2], y[2]) + m(x[3], y[1]) + m(x[4], y[0]));
}

FieldElement MulSmall(const FieldElement& a, Limb factor)
{
    const auto m = [factor](Limb p) { return static_cast<Wide>(p) * factor; };
    return Reduce(m(a.v[0]), m(a.v[1]), m(a.v[2]), m(a.v[3]), m(a.v[4]));
}

/// a^(p-2) = 1/a; the exponent 2^255 - 21 is public, so its bits may steer the loop.
FieldElement Invert(const FieldElement& a)
{
    FieldElement r{{1, 0, 0, 0, 0}};
    for (int bit = 254; bit >= 0; --bit) {
        r = Mul(r, r);
        // 2^255 - 21 is 2^255 - 1 less 16 and 4, so of its 255 bits only bits 4 and 2 are zero.
        if (bit != 2 && bit != 4) {
            r = Mul(r, a);
        }
    }
    return r;
}

// swap must be 0 or 1: it becomes a mask of all zeros or all ones, and the same instructions run
// either way.
void ConditionalSwap(FieldElement& a, FieldElement& b, Limb swap)
{
    const Limb mask = 0 - swap;
    for (int i = 0; i < 5; ++i) {
        const Limb t = mask & (a.v[i] ^ b.v[i]);
        a.v[i] ^= t;
        b.v[i] ^= t;
    }
}

void ScalarMult(uint8_t* out, const uint8_t* scalar, const uint8_t* point)
{
    uint8_t k[32];
    std::memcpy(k, scalar, sizeof(k));
    // Clamps a copy, as X25519 requires: a multiple of 8 with bit 255 clear and bit 254 set. The
    // caller's key stays as it was.
    k[0] &= 248;
    k[31] &= 127;
    k[31] |= 64;
    const FieldElement x1 = Unpack(point);
    FieldElement x2{{1, 0, 0, 0, 0}};
    FieldElement z2{{0, 0, 0, 0, 0}};
    FieldElement x3 = x1;
    FieldElement z3{{1, 0, 0, 0, 0}};
    Limb swap = 0;
    for (int t = 254; t >= 0; --t) {
        const Limb bit = (k[t >> 3] >> (t & 7)) & 1;
        // Swaps only when the bit differs from the one before, instead of swapping and swapping
        // back each round. For bits 1, 1, 0 it swaps, leaves alone, then swaps again.
        swap ^= bit;
        ConditionalSwap(x2, x3, swap);
        ConditionalSwap(z2, z3, swap);
        swap = bit;
        const FieldElement a = Add(x2, z2);
        const FieldElement aa = Mul(a, a);
        const FieldElement b = Sub(x2, z2);
        const FieldElement bb = Mul(b, b);
        const FieldElement e = Sub(aa, bb);
        const FieldElement c = Add(x3, z3);
        const FieldElement d = Sub(x3, z3);
        const FieldElement da = Mul(d, a);
        const FieldElement cb = Mul(c, b);
        const FieldElement sum = Add(da, cb);
        const FieldElement difference = Sub(da, cb);
        x3 = Mul(sum, sum);
        z3 = Mul(x1, Mul(difference, difference));
        x2 = Mul(aa, bb);
        // 121665 is (486662 - 2) / 4, from the curve's coefficient 486662.
        z2 = Mul(e, Add(aa, MulSmall(e, 121665)));
    }
    // Settles the swap still owed from the last bit.
    ConditionalSwap(x2, x3, swap);
    ConditionalSwap(z2, z3, swap);
    // The ladder yields the fraction x2 / z2. For z2 = 0 Invert returns 0, so the output is all
    // zero, which X25519SharedSecret refuses.
    Pack(out, Mul(x2, Invert(z2)));
    EraseSecret(k, sizeof(k));
}

} // namespace

// SecureZeroMemory is kept by the compiler even when the memory is not read again.
void EraseSecret(void* data, std::size_t size) { ::SecureZeroMemory(data, size); }

bool X25519PublicKey(const uint8_t* privateKey, uint8_t* publicKey)
{
    // The standard base point, u = 9, in little-endian order with the other bytes zero.
    static constexpr uint8_t kBasePoint[32] = {9};
    ScalarMult(publicKey, privateKey, kBasePoint);
    return true;
}

bool X25519SharedSecret(const uint8_t* privateKey, const uint8_t* peerPublicKey, uint8_t* secret)
{
    ScalarMult(secret, privateKey, peerPublicKey);
    // A low-order public key makes the secret all zero, whatever our key: anyone could compute it.
    const uint8_t zeros[kSessionKeySize] = {};
    return !ConstantTimeEqual(secret, zeros, kSessionKeySize);
}

} // namespace Orvek::Networking
