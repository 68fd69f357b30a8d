/*
 * Checks a host's defences against floods, misbehaving senders and forged or repeated datagrams.
 * The fixture sets small limits and replaces the random source, so each outcome can be worked out
 * by hand. Times are passed in as plain seconds, so rate limits, bans and cookie periods are
 * tested without waiting. The object keeps its limiters, sender records and drop counts between
 * calls, so the order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Networking/BigEndian.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/SessionSecurity.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

constexpr NetAddress kPlayer{0x7F000001, 4000};

/// Counting bytes for keys: every session of a test makes the same ones.
bool CountingRandom(uint8_t* out, std::size_t size, int&)
{
    for (std::size_t i = 0; i < size; ++i) {
        // The cast keeps the low byte, so the bytes run 1, 8, 15 and wrap at index 37, where 260
        // becomes 4.
        out[i] = static_cast<uint8_t>(i * 7 + 1);
    }
    return true;
}

/// A host's defences under a small budget: 3 packets of burst at 1 a second, a ban at the third violation.
class Defences : public ::testing::Test {
protected:
    void SetUp() override
    {
        config.maxPacketsPerSecond = 1.0f;
        config.burstPackets = 3.0f;
        // The byte budget plays no part with this setting, so the packet budget alone decides in
        // the tests below.
        config.maxBytesPerSecond = 0.0f;
        config.maxViolations = 3;
        config.violationWindowSeconds = 10.0f;
        config.banSeconds = 30.0f;
        ASSERT_TRUE(security.StartHost());
    }

    /// The smallest datagram with a trailer of sequence under key.
    static std::vector<uint8_t> TaggedDatagram(const HmacKey& key, uint32_t sequence)
    {
        std::vector<uint8_t> bytes(kPacketHeaderSize + 4 + kTagSize, 0);
        Store32(bytes.data() + kPacketHeaderSize, sequence);
        // The tag covers the header and the sequence, everything in front of it, so a change to
        // either breaks the match.
        key.Tag(bytes.data(), kPacketHeaderSize + 4, bytes.data() + kPacketHeaderSize + 4);
        return bytes;
    }

    static HmacKey TestKey()
    {
        HmacKey key;
        const uint8_t secret[32] = {9};
        key.Set(secret, sizeof(secret));
        return key;
    }

    // The object below is built on this before SetUp fills in the limits, and the tests rely on it
    // seeing the values written afterwards.
    NetworkConfig config;
    SessionSecurity security{config, &CountingRandom};
};

TEST_F(Defences, ABucketLetsItsBurstThroughThenRefillsAtItsRate)
{
    TokenBucket packets;
    TokenBucket bytes;
    int passed = 0;
    for (int i = 0; i < 5; ++i) {
        // All five arrive at the same moment, so nothing refills between them: three use up the
        // burst and two are refused.
        passed += security.RateLimit(kPlayer, &packets, &bytes, 100, 1.0f) ? 1 : 0;
    }
    EXPECT_EQ(passed, 3);
    EXPECT_EQ(security.GetDropCount(DropReason::RateLimited), 2u);
    // Half a second at one token a second gives 0.5, too little for a packet. The refusal costs
    // nothing, so by 2.1 s there is 1.1 and the next one passes.
    EXPECT_FALSE(security.RateLimit(kPlayer, &packets, &bytes, 100, 1.5f)) << "half a token back";
    EXPECT_TRUE(security.RateLimit(kPlayer, &packets, &bytes, 100, 2.1f)) << "a whole one";
}

TEST_F(Defences, StrangersShareABoundedTableOfLimitersThatEmptiesWhenIdle)
{
    for (uint32_t i = 0; i < SessionSecurity::kMaxUnknownSenders + 40; ++i) {
        // The null buckets mark a sender that brings none of its own, so its budget comes from the
        // shared table. A full table does not turn new addresses away: the last 40 still pass.
        EXPECT_TRUE(security.RateLimit({0x0A000000 + i, 5000}, nullptr, nullptr, 50, 1.0f));
    }
    EXPECT_EQ(security.GetUnknownSenderCount(), SessionSecurity::kMaxUnknownSenders);
    for (int i = 0; i < 3; ++i) {
        // Three packets use up the burst for an address that turns up when the table is already
        // full.
        security.RateLimit({0x0B000000, 5000}, nullptr, nullptr, 50, 2.0f);
    }
    EXPECT_FALSE(security.RateLimit({0x0B000000, 5000}, nullptr, nullptr, 50, 2.0f)) << "a stranger has a budget";
    security.Prune(5.0f, [](const NetAddress&) { return false; });
    EXPECT_EQ(security.GetUnknownSenderCount(), SessionSecurity::kMaxUnknownSenders) << "10 s before idle";
    // The latest packet came at 2 s, so by 13 s every limiter has been idle for more than 10 s.
    security.Prune(13.0f, [](const NetAddress&) { return false; });
    EXPECT_EQ(security.GetUnknownSenderCount(), 0u);
}

TEST_F(Defences, ViolationsWithinTheWindowBanUntilTheBanEnds)
{
    EXPECT_FALSE(security.RecordViolation(kPlayer, "test", 1.0f));
    EXPECT_FALSE(security.RecordViolation(kPlayer, "test", 2.0f));
    // The window opened at 1 s and lasts 10, so this violation counts as the first of a new one.
    // Those at 21 and 22 s make it three, and the ban runs from 22 to 52 s.
    EXPECT_FALSE(security.RecordViolation(kPlayer, "test", 20.0f)) << "the window started again";
    EXPECT_FALSE(security.RecordViolation(kPlayer, "test", 21.0f));
    EXPECT_FALSE(security.IsBanned(kPlayer, 21.0f));
    EXPECT_TRUE(security.RecordViolation(kPlayer, "test", 22.0f));
    EXPECT_TRUE(security.IsBanned(kPlayer, 22.0f));
    EXPECT_TRUE(security.IsBanned(kPlayer, 51.9f));
    EXPECT_FALSE(security.IsBanned(kPlayer, 52.1f));
    EXPECT_FALSE(security.IsBanned({0x7F000001, 4001}, 22.0f)) << "only that address";
    security.Prune(60.0f, [](const NetAddress&) { return false; });
    EXPECT_NE(security.FindSenderRecord(kPlayer), nullptr) << "a ban's record outlives it by a minute";
    security.Prune(83.0f, [](const NetAddress&) { return false; });
    EXPECT_EQ(security.FindSenderRecord(kPlayer), nullptr);
}

TEST_F(Defences, ACookieHoldsForItsAddressAndKeyInThisPeriodAndTheLast)
{
    std::array<uint8_t, kPublicKeySize> clientKey{};
    clientKey.fill(0x42);
    // The answer holds the host's public key, then the cookie, then the first bytes of the
    // client's key as an echo.
    const auto answer = security.KeyAnswer(kPlayer, clientKey.data(), 1.0f);
    EXPECT_EQ(std::memcmp(answer.data(), security.GetKeyPair().publicKey.data(), kPublicKeySize), 0);
    EXPECT_EQ(std::memcmp(answer.data() + kPublicKeySize + kCookieSize, clientKey.data(), kKeyEchoSize), 0);
    const uint8_t* cookie = answer.data() + kPublicKeySize;
    std::array<uint8_t, kPublicKeySize> otherKey = clientKey;
    otherKey[0] = 0x43;
    EXPECT_TRUE(security.CookieValid(kPlayer, clientKey.data(), cookie, 1.0f));
    // One period later the cookie belongs to the previous period and still holds, so a client that
    // answers across the change is not turned away. Two periods later it has expired.
    EXPECT_TRUE(security.CookieValid(kPlayer, clientKey.data(), cookie, kCookiePeriodSeconds + 1.0f));
    EXPECT_FALSE(security.CookieValid(kPlayer, clientKey.data(), cookie, 2 * kCookiePeriodSeconds + 1.0f));
    EXPECT_FALSE(security.CookieValid({0x7F000001, 4001}, clientKey.data(), cookie, 1.0f));
    EXPECT_FALSE(security.CookieValid(kPlayer, otherKey.data(), cookie, 1.0f));
    EXPECT_FALSE(security.CookieValid(kPlayer, clientKey.data(), nullptr, 1.0f));
}

TEST_F(Defences, ATrailerMustBeLongEnoughTaggedUnderTheKeyAndNew)
{
    const HmacKey key = TestKey();
    const auto datagram = [&](uint32_t sequence) { return TaggedDatagram(key, sequence); };
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        bool passes;
        DropReason reason;
    };
    std::vector<uint8_t> forged = datagram(2);
    // Byte 3 lies in the header, which the tag covers, so one flipped bit makes the tag wrong.
    forged[3] ^= 1;
    // The rows share one replay window and depend on their order: the repeated datagram counts as
    // a replay only because the first row was accepted.
    const std::vector<Row> rows = {
        {"a tagged datagram", datagram(1), true, DropReason::Count},
        {"too short for a trailer", std::vector<uint8_t>(kPacketHeaderSize + 3, 0), false, DropReason::TagTooShort},
        {"a changed byte", forged, false, DropReason::TagMismatch},
        {"the same one again", datagram(1), false, DropReason::Replay},
        {"a later one", datagram(3), true, DropReason::Count},
    };
    ReplayWindow replay;
    for (const Row& row : rows) {
        // Passing rows carry Count, which names no reason, so no drop count is asked for them.
        const uint32_t before = row.passes ? 0 : security.GetDropCount(row.reason);
        EXPECT_EQ(security.VerifyTrailer(key, replay, row.bytes.data(), static_cast<uint32_t>(row.bytes.size()), 1.0f),
                  row.passes)
            << row.what;
        if (!row.passes) {
            EXPECT_EQ(security.GetDropCount(row.reason), before + 1) << row.what;
        }
    }
}

TEST_F(Defences, ADatagramTheNetworkSentTwiceIsDroppedWithoutAWarning)
{
    const HmacKey key = TestKey();
    ReplayWindow replay;
    // Sends a correctly tagged datagram through the shared window, so only its sequence can decide
    // the result.
    const auto verify = [&](uint32_t sequence) {
        const std::vector<uint8_t> bytes = TaggedDatagram(key, sequence);
        return security.VerifyTrailer(key, replay, bytes.data(), static_cast<uint32_t>(bytes.size()), 1.0f);
    };
    Testing::LogCapture log;
    ASSERT_TRUE(verify(4));
    ASSERT_TRUE(verify(6));
    EXPECT_FALSE(verify(6));
    ASSERT_TRUE(verify(5)); // late
    // 5 is not the highest sequence seen, but it was the last one accepted, so its immediate
    // repeat still passes for a network copy. Such copies add to the drop count without a warning.
    EXPECT_FALSE(verify(5));
    EXPECT_EQ(security.GetDropCount(DropReason::Replay), 2u);
    EXPECT_FALSE(log.Contains("Replay detected")) << "the copy right after its datagram";
    // Anything else seen already is a replay.
    EXPECT_FALSE(verify(4));
    // 4 was accepted before 6 and 5, so its return cannot be a copy straight after its datagram,
    // and the warning appears.
    EXPECT_TRUE(log.Contains("NetworkSystem: Replay detected (seq=4), dropping packet"));
    EXPECT_EQ(security.GetDropCount(DropReason::Replay), 3u);
}

} // namespace
} // namespace Orvek::Networking
