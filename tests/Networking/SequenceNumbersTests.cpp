/*
 * Checks the arithmetic behind acknowledgements, round-trip time and packet loss. The functions
 * take the old value and return or update the new one, so each case stands alone. Received
 * sequences are kept as the newest number and 32 bits for it and those before it, and comparisons
 * wrap at 65536.
 */
#include <gtest/gtest.h>

#include "Networking/SequenceNumbers.h"

namespace Orvek::Networking {
namespace {

TEST(SequenceNumbers, ReceivedBitsFollowTheNewestSequence)
{
    // In the bits, position n means n before the newest. A step from 10 to 11 moves 0b101 to
    // 0b1010 and sets bit 0, giving 0b1011. Sequence 69 is 31 behind 100 and sets the top bit; 68
    // no longer fits and is forgotten.
    const struct {
        const char* what;
        uint16_t remote;
        uint32_t bits;
        uint16_t arriving;
        uint16_t remoteAfter;
        uint32_t bitsAfter;
    } cases[] = {
        {"0 after 65535 is newer", 65535, 1, 0, 0, 0b11},
        {"a step of one shifts", 10, 0b101, 11, 11, 0b1011},
        {"a jump of exactly 32 keeps only bit 0", 10, 0xFFFFFFFF, 42, 42, 1},
        {"31 behind sets bit 31", 100, 1, 69, 100, 0x80000001},
        {"32 behind sets nothing", 100, 1, 68, 100, 1},
        {"the newest again changes nothing", 100, 1, 100, 100, 1},
    };
    for (const auto& c : cases) {
        uint16_t remote = c.remote;
        uint32_t bits = c.bits;
        RecordReceived(remote, bits, c.arriving);
        EXPECT_EQ(remote, c.remoteAfter) << c.what;
        EXPECT_EQ(bits, c.bitsAfter) << c.what;
    }
}

TEST(SequenceNumbers, AcknowledgementReachesBack31Sequences)
{
    EXPECT_TRUE(Acknowledges(500, 0, 500));
    EXPECT_TRUE(Acknowledges(500, 1u << 31, 469));
    // Every bit except 31 is set, and 500 - 469 = 31 asks for just that one.
    EXPECT_FALSE(Acknowledges(500, 0x7FFFFFFF, 469));
    EXPECT_FALSE(Acknowledges(500, 0xFFFFFFFF, 468)) << "32 below ack is not acknowledged, bit 0 or not";
    // 3 - 65534 wraps to 5 in 16 bits, so bit 5 answers for it.
    EXPECT_TRUE(Acknowledges(3, 1u << 5, 65534)) << "across the wrap";
    EXPECT_FALSE(Acknowledges(3, 0xFFFFFFFF, 4)) << "a sequence above ack";
}

TEST(SequenceNumbers, RoundTripSamplesBelowTwoSecondsFromUsedSlots)
{
    // A tenth of the difference is taken over: 0 + 0.1 * (0.1 - 0) = 0.01. The arguments are the
    // old estimate, the time of sending and the time now.
    EXPECT_FLOAT_EQ(NextRoundTripTime(0.0f, 1.0f, 1.1f), 0.01f);
    EXPECT_FLOAT_EQ(NextRoundTripTime(0.5f, 1.0f, 3.0f), 0.5f) << "a sample of 2 s";
    EXPECT_FLOAT_EQ(NextRoundTripTime(0.5f, 1.0f, 3.5f), 0.5f);
    EXPECT_FLOAT_EQ(NextRoundTripTime(0.5f, 0.0f, 0.1f), 0.5f) << "a slot still 0";
    EXPECT_FLOAT_EQ(NextRoundTripTime(0.5f, 2.0f, 2.0f), 0.5f) << "no time";
}

TEST(SequenceNumbers, CountBitsCountsEveryPosition)
{
    EXPECT_EQ(CountBits(0), 0u);
    EXPECT_EQ(CountBits(1), 1u);
    EXPECT_EQ(CountBits(0x80000001u), 2u);
    EXPECT_EQ(CountBits(0xAAAAAAAAu), 16u);
    EXPECT_EQ(CountBits(0xFFFFFFFFu), 32u);
}

TEST(SequenceNumbers, LossCountsTheAcknowledgedPositions)
{
    EXPECT_FLOAT_EQ(NextPacketLoss(0.3f, 1, 0), 0.3f) << "one datagram sent: no estimate";
    EXPECT_FLOAT_EQ(NextPacketLoss(0.0f, 40, 0xFFFFFFFF), 0.0f);
    // Nothing heard is a loss of 1, and the estimate moves a twentieth of the way to it.
    EXPECT_FLOAT_EQ(NextPacketLoss(0.0f, 40, 0), 0.05f);
    // Four sent, positions 1 to 4; two of them heard.
    EXPECT_FLOAT_EQ(NextPacketLoss(0.0f, 4, 0b10010), 0.05f * 0.5f);
    // With 32 sent, bit 0 stands for position 32.
    EXPECT_FLOAT_EQ(NextPacketLoss(0.0f, 32, 1), 0.05f * (1.0f - 1.0f / 32.0f));
    EXPECT_FLOAT_EQ(NextPacketLoss(0.0f, 4, 1), 0.05f) << "bit 0 is outside positions 1 to 4";
    // A clean stretch lowers the estimate just as slowly: from 1 to 0.95.
    EXPECT_FLOAT_EQ(NextPacketLoss(1.0f, 40, 0xFFFFFFFF), 0.95f);
}

} // namespace
} // namespace Orvek::Networking
