/*
 * Checks hashing, HMAC, key derivation, X25519, session keys, replay checking, constant-time
 * comparison and secure random filling against fixed vectors, a reference HMAC and scripted
 * sequences. Inputs written as hex are turned into bytes, passed to the code under test, and the
 * output is turned back into hex, so a failed comparison prints readable digests. Each test builds
 * its own objects and does not depend on another having run. The one piece of shared mutable state
 * is the interruption counter, which the random-source test sets before handing over the fake that
 * counts it down.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Networking/NetworkSecurity.h"
#include "Platform/SecureRandom.h"
#include "Support/LogCapture.h"
#include "Support/ReferenceHmac.h"

namespace Orvek::Networking {
namespace {

using Testing::LogCapture;

// Takes two digits at a time, so "0b14" gives 11 and 20. An odd digit at the end is dropped, and
// an empty string gives an empty vector.
std::vector<uint8_t> FromHex(const std::string& text)
{
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Writes the high half of each byte first, in lower case. The expected strings are compared as
// text, so they must be lower case too.
std::string ToHex(const uint8_t* data, std::size_t size)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

using Transform = void (*)(uint32_t*, const uint8_t*);

/// SHA-256 of message with one given block function, padded by hand: each transform answers to the vectors
/// alone, whichever of them the CPU picks for SHA256.
std::string DigestWith(Transform transform, const std::vector<uint8_t>& message)
{
    uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::vector<uint8_t> padded = message;
    // The padding is 0x80, then zeros up to 56 modulo 64, then the length in bits as eight
    // big-endian bytes, which ends on a whole block. "abc" takes 4 bytes, grows to 56 and ends at
    // 64 with a last byte of 24. A 56-byte message is already at 57 after the 0x80, so it runs on
    // to 120 and fills two blocks.
    padded.push_back(0x80);
    while (padded.size() % 64 != 56) {
        padded.push_back(0);
    }
    const uint64_t bits = uint64_t{message.size()} * 8;
    for (int i = 7; i >= 0; --i) {
        padded.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
    // The transform updates the state in place, so the blocks must go through in order, each
    // starting from the result of the one before.
    for (std::size_t offset = 0; offset < padded.size(); offset += 64) {
        transform(state, padded.data() + offset);
    }
    uint8_t digest[32];
    for (int i = 0; i < 8; ++i) {
        for (int b = 0; b < 4; ++b) {
            // SHA-256 writes its words with the high byte first, whatever the byte order of the
            // CPU: b = 0 takes the top eight bits.
            digest[4 * i + b] = static_cast<uint8_t>(state[i] >> (24 - 8 * b));
        }
    }
    return ToHex(digest, 32);
}

TEST(SHA256Test, EveryTransformAndTheStreamMatchThePublishedDigests)
{
    // The lengths exercise the padding: 0 bytes is a block of padding alone, 3 bytes fit in one
    // block, 56 bytes push the length into a second, and 1,000,000 bytes are exactly 15,625
    // blocks, so the padding gets one of its own.
    const struct {
        std::vector<uint8_t> message;
        const char* digest;
    } vectors[] = {
        {TextBytes("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {TextBytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::vector<uint8_t>(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    std::vector<std::pair<const char*, Transform>> transforms = {{"portable", &SHA256::TransformPortable}};
    // Calling the SHA instructions on a CPU without them would crash the test, so that transform
    // joins the list only when the CPU reports them.
    if (SHA256::HasShaExtensions()) {
        transforms.push_back({"SHA extensions", &SHA256::TransformShaExtensions});
    }
    for (const auto& v : vectors) {
        for (const auto& [name, transform] : transforms) {
            EXPECT_EQ(DigestWith(transform, v.message), v.digest) << name << ", " << v.message.size() << " bytes";
        }
        // The stream in uneven pieces crosses its block boundaries at every offset.
        SHA256 stream;
        std::size_t offset = 0;
        // Piece sizes run from 1 to 97 and start again at 1. One cycle is 4753 bytes, 17 past a
        // multiple of 64, so the next cycle meets the blocks at other offsets. The empty message
        // skips the loop and tests Final with no Update before it.
        for (std::size_t piece = 1; offset < v.message.size(); piece = piece % 97 + 1) {
            const std::size_t take = std::min(piece, v.message.size() - offset);
            stream.Update(v.message.data() + offset, take);
            offset += take;
        }
        const Digest digest = stream.Final();
        EXPECT_EQ(ToHex(digest.data(), 32), v.digest) << "stream, " << v.message.size() << " bytes";
    }
}

TEST(HMACSHA256Test, MatchesTheRfc4231CasesAndOpenSsl)
{
    const struct {
        std::vector<uint8_t> key;
        std::vector<uint8_t> data;
        const char* tag; // case 5 is published truncated to 128 bits
    } cases[] = {
        {std::vector<uint8_t>(20, 0x0b), TextBytes("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::vector<uint8_t>(20, 0xaa), std::vector<uint8_t>(50, 0xdd),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::vector<uint8_t>(50, 0xcd),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::vector<uint8_t>(20, 0x0c), TextBytes("Test With Truncation"), "a3b6167473100ee06e0c796c2955552b"},
        {std::vector<uint8_t>(131, 0xaa), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::vector<uint8_t>(131, 0xaa),
         TextBytes("This is a test using a larger than block-size key and a larger than block-size data. The key needs "
                   "to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    int number = 1;
    for (const auto& c : cases) {
        const Digest tag = HMACSHA256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
        const std::string expected = c.tag;
        // Cuts our tag to the length of the expected text: 32 digits for the truncated case, all
        // 64 for the others.
        EXPECT_EQ(ToHex(tag.data(), 32).substr(0, expected.size()), expected) << "case " << number++;
    }

    // A kept key tags any length as the system's own HMAC does.
    std::mt19937 random(1234);
    std::vector<uint8_t> key(32);
    for (uint8_t& byte : key) {
        byte = static_cast<uint8_t>(random());
    }
    HmacKey kept;
    // The key is set once and used for every round below, so this also shows that Tag leaves the
    // kept key unchanged.
    kept.Set(key.data(), key.size());
    for (int round = 0; round < 300; ++round) {
        // Lengths run from 0 to 2000, covering empty data and many blocks. The generator has a
        // fixed seed, so a failing length comes up again on the next run.
        std::vector<uint8_t> data(random() % 2001);
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(random());
        }
        uint8_t ours[32];
        kept.Tag(data.data(), data.size(), ours);
        uint8_t theirs[32];
        Testing::ReferenceHmacSha256(key.data(), key.size(), data.data(), data.size(), theirs);
        ASSERT_EQ(ToHex(ours, 32), ToHex(theirs, 32)) << data.size() << " bytes";
    }
}

TEST(HKDFTest, MatchesRfc5869CaseOne)
{
    const auto secret = std::vector<uint8_t>(22, 0x0b);
    const auto salt = FromHex("000102030405060708090a0b0c");
    const auto info = FromHex("f0f1f2f3f4f5f6f7f8f9");
    uint8_t out[42];
    // 42 bytes need one full 32-byte HMAC block and 10 bytes of a second, so both the chaining of
    // blocks and the cut at the end are checked.
    ASSERT_TRUE(HKDFSHA256(salt.data(), salt.size(), secret.data(), secret.size(), info.data(), info.size(), out, 42));
    EXPECT_EQ(ToHex(out, 42), "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
    // HKDF numbers its blocks with one byte, which limits the output to 255 * 32 = 8160 bytes. One
    // byte more must be refused.
    std::vector<uint8_t> tooLong(255 * 32 + 1);
    EXPECT_FALSE(HKDFSHA256(nullptr, 0, secret.data(), secret.size(), nullptr, 0, tooLong.data(), tooLong.size()));
}

TEST(X25519Test, MatchesRfc7748AndRefusesLowOrderKeys)
{
    // These inputs need the bit masking of X25519. The first scalar starts with 0xa5, whose low
    // three bits must be cleared to give 0xa0, and the second u ends in 0x93, whose top bit must
    // be ignored.
    const struct {
        const char* scalar;
        const char* u;
        const char* result;
    } vectors[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& v : vectors) {
        uint8_t out[32];
        // The temporary vectors live until the whole call has finished, so their pointers are
        // valid inside it.
        ASSERT_TRUE(X25519SharedSecret(FromHex(v.scalar).data(), FromHex(v.u).data(), out));
        EXPECT_EQ(ToHex(out, 32), v.result);
    }

    const auto alicePrivate = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bobPrivate = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    uint8_t alicePublic[32];
    uint8_t bobPublic[32];
    ASSERT_TRUE(X25519PublicKey(alicePrivate.data(), alicePublic));
    ASSERT_TRUE(X25519PublicKey(bobPrivate.data(), bobPublic));
    EXPECT_EQ(ToHex(alicePublic, 32), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(ToHex(bobPublic, 32), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    uint8_t aliceShared[32];
    uint8_t bobShared[32];
    ASSERT_TRUE(X25519SharedSecret(alicePrivate.data(), bobPublic, aliceShared));
    ASSERT_TRUE(X25519SharedSecret(bobPrivate.data(), alicePublic, bobShared));
    EXPECT_EQ(ToHex(aliceShared, 32), "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742");
    EXPECT_EQ(ToHex(bobShared, 32), ToHex(aliceShared, 32));

    // Points of small order give a secret of zeros, which anyone could compute.
    uint8_t secret[32];
    // A masked scalar is a multiple of 8, so it takes these points to zero whatever the private
    // key. Coordinates are little-endian, so setting byte 0 to 1 makes u = 1.
    std::vector<uint8_t> lowOrder(32, 0);
    EXPECT_FALSE(X25519SharedSecret(alicePrivate.data(), lowOrder.data(), secret)) << "u = 0";
    lowOrder[0] = 1;
    EXPECT_FALSE(X25519SharedSecret(alicePrivate.data(), lowOrder.data(), secret)) << "u = 1";
}

TEST(SessionKeysTest, BothSidesDeriveTheSameTwoDistinctKeys)
{
    const auto alicePrivate = FromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
    const auto bobPrivate = FromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb");
    uint8_t clientPublic[32];
    uint8_t hostPublic[32];
    X25519PublicKey(alicePrivate.data(), clientPublic);
    X25519PublicKey(bobPrivate.data(), hostPublic);
    uint8_t clientSecret[32];
    uint8_t hostSecret[32];
    X25519SharedSecret(alicePrivate.data(), hostPublic, clientSecret);
    X25519SharedSecret(bobPrivate.data(), clientPublic, hostSecret);
    SessionKeys client;
    SessionKeys host;
    // Both sides pass the client's public key first and the host's second. Each side passing its
    // own key first would give them different keys.
    ASSERT_TRUE(DeriveSessionKeys(clientSecret, clientPublic, hostPublic, client));
    ASSERT_TRUE(DeriveSessionKeys(hostSecret, clientPublic, hostPublic, host));
    const auto message = TextBytes("a datagram");
    uint8_t a[32], b[32], c[32];
    client.clientToHost.Tag(message.data(), message.size(), a);
    host.clientToHost.Tag(message.data(), message.size(), b);
    host.hostToClient.Tag(message.data(), message.size(), c);
    EXPECT_EQ(ToHex(a, 32), ToHex(b, 32));
    EXPECT_NE(ToHex(b, 32), ToHex(c, 32)) << "one key per direction";

    // The same secret under another client key (the info binds both public keys) gives other keys.
    SessionKeys other;
    // Only the client key changes here: the host's key stands in its place, while the secret stays
    // the same.
    ASSERT_TRUE(DeriveSessionKeys(hostSecret, hostPublic, hostPublic, other));
    other.clientToHost.Tag(message.data(), message.size(), c);
    EXPECT_NE(ToHex(b, 32), ToHex(c, 32));
}

TEST(ReplayWindowTest, AcceptsEachSequenceOnceWithinSixtyFour)
{
    ReplayWindow window;
    // The window reaches 63 back from the highest sequence. After 100, 36 is 64 behind and
    // refused, while 37 is 63 behind and accepted once. The step to 164 moves the window by its
    // full width, so 100 drops out, yet 163 and 101 are still new.
    const struct {
        uint32_t sequence;
        bool accepted;
    } steps[] = {{10, true},  {12, true},   {10, false}, {11, true},  {11, false}, {12, false},
                 {100, true}, {36, false},  {37, true},  {37, false}, {99, true},  {100, false},
                 {164, true}, {100, false}, {163, true}, {101, true}};
    for (const auto& step : steps) {
        EXPECT_EQ(window.Check(step.sequence) == ReplayVerdict::New, step.accepted) << "sequence " << step.sequence;
    }
    // Past the wrap, newer is still newer.
    ReplayWindow wrapping;
    EXPECT_TRUE(wrapping.Check(0xFFFFFFFEu) == ReplayVerdict::New);
    // Distance is taken modulo 2^32: 1 is three ahead of 0xFFFFFFFE, and 0xFFFFFFFF below is then
    // two behind and not yet seen.
    EXPECT_TRUE(wrapping.Check(1) == ReplayVerdict::New);
    EXPECT_FALSE(wrapping.Check(0xFFFFFFFEu) == ReplayVerdict::New);
    EXPECT_TRUE(wrapping.Check(0xFFFFFFFFu) == ReplayVerdict::New);
}

TEST(ReplayWindowTest, TellsTheLastSequenceAgainFromAReplay)
{
    ReplayWindow window;
    // The last sequence is the one accepted most recently, not the highest: after 12 and then 11,
    // 11 is the repeat and 12 a replay. 100 was not seen before but is too far behind 200, which
    // also counts as replayed. That refusal leaves 200 as the last.
    const struct {
        uint32_t sequence;
        ReplayVerdict verdict;
    } steps[] = {{10, ReplayVerdict::New},          {10, ReplayVerdict::RepeatOfLast}, {12, ReplayVerdict::New},
                 {11, ReplayVerdict::New},          {11, ReplayVerdict::RepeatOfLast}, {12, ReplayVerdict::Replayed},
                 {10, ReplayVerdict::Replayed},     {200, ReplayVerdict::New},         {100, ReplayVerdict::Replayed},
                 {200, ReplayVerdict::RepeatOfLast}};
    for (const auto& step : steps) {
        EXPECT_EQ(window.Check(step.sequence), step.verdict) << "sequence " << step.sequence;
    }
}

TEST(ConstantTimeEqualTest, FindsADifferenceAnywhere)
{
    std::vector<uint8_t> a(32, 7);
    for (std::size_t i = 0; i < a.size(); ++i) {
        std::vector<uint8_t> b = a;
        // Flips only the top bit of one byte, 7 becoming 0x87, so a comparison that skips a
        // position or drops high bits would fail.
        b[i] ^= 0x80;
        EXPECT_FALSE(ConstantTimeEqual(a.data(), b.data(), a.size())) << "byte " << i;
    }
    EXPECT_TRUE(ConstantTimeEqual(a.data(), a.data(), a.size()));
}

// getrandom stand-ins: what the kernel may do to a caller.
ssize_t sInterruptions = 0;
ssize_t InterruptedThenShort(void* buffer, std::size_t size, unsigned int)
{
    // A count of 3 gives three EINTR failures and then data. The counter goes on below zero with
    // later calls, so it must be set again before another use.
    if (sInterruptions-- > 0) {
        errno = EINTR;
        return -1;
    }
    const std::size_t give = std::min<std::size_t>(size, 5);
    std::memset(buffer, 0xAB, give);
    return static_cast<ssize_t>(give);
}
// ENOSYS is an error that trying again cannot cure, so the caller must give up rather than loop.
ssize_t Failing(void*, std::size_t, unsigned int)
{
    errno = ENOSYS;
    return -1;
}

TEST(SecureRandomTest, RetriesInterruptionsAndShortReadsAndReportsFailure)
{
    std::vector<uint8_t> out(32, 0);
    // Starts at -1 so that the check for 0 shows that success really writes the error number.
    int error = -1;
    sInterruptions = 3;
    ASSERT_TRUE(Platform::FillSecureRandomWith(&InterruptedThenShort, out.data(), out.size(), error));
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0xAB)) << "seven short reads fill it";
    EXPECT_EQ(error, 0);

    // The buffer still holds 0xAB from the fill above, so finding zeros afterwards proves that the
    // failure path clears it.
    EXPECT_FALSE(Platform::FillSecureRandomWith(&Failing, out.data(), out.size(), error));
    EXPECT_EQ(error, ENOSYS);
    EXPECT_EQ(out, std::vector<uint8_t>(32, 0)) << "nothing half-random is left behind";

    ASSERT_TRUE(Platform::FillSecureRandom(out.data(), out.size(), error));
    EXPECT_NE(out, std::vector<uint8_t>(32, 0));

    LogCapture log;
    std::array<uint8_t, kSessionKeySize> key{};
    // Fits the failing fake to the signature GenerateSessionKey takes, so its errno travels
    // through errorNumber into the log line.
    const SecureRandomSource failing = [](uint8_t* bytes, std::size_t size, int& errorNumber) {
        return Platform::FillSecureRandomWith(&Failing, bytes, size, errorNumber);
    };
    EXPECT_FALSE(GenerateSessionKey(failing, key));
    // The line names the system's own call: getrandom here, BCryptGenRandom on Windows.
    char expected[128];
    // The status is the errno as eight upper-case hex digits: an ENOSYS of 38, as on common Linux
    // systems, reads 0x00000026.
    std::snprintf(expected, sizeof expected, "%s failed (status=0x%08X) — cannot generate secure session key",
                  Platform::SecureRandomCallName(), static_cast<unsigned>(ENOSYS));
    EXPECT_TRUE(log.Contains(expected)) << expected;
    EXPECT_TRUE(GenerateSessionKey(&Platform::FillSecureRandom, key));
    EXPECT_TRUE(log.Contains("Generated 32-byte session key"));
}

} // namespace
} // namespace Orvek::Networking
