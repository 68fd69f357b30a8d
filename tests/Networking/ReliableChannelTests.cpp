/*
 * Checks the layer that repeats messages until the other side acknowledges them. A fake sender
 * hands out sequence numbers per address and records each datagram, while the test passes in the
 * clock. Send wraps a message and keeps it in the outbox, Resend repeats what is due under a new
 * sequence, and Acknowledge removes what a header confirms. The outbox is the state that ties
 * these steps together.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "FakeSenders.h"
#include "Networking/ReliableChannel.h"
#include "Networking/SequenceNumbers.h"

namespace Orvek::Networking {
namespace {

using Testing::FakeSender;

// Both peers have the same IP address and differ only in port, so the tests also show that the
// port is part of the identity.
constexpr NetAddress kPeerA{0x7F000001, 4000};
constexpr NetAddress kPeerB{0x7F000001, 4001};

/// A reliable channel over a sender that knows two peers, the next sequence to each 10 and 50.
class Reliable : public ::testing::Test {
protected:
    void SetUp() override
    {
        sender.sequences[FakeSender::Key(kPeerA)] = 10;
        sender.sequences[FakeSender::Key(kPeerB)] = 50;
    }

    void Send(const NetAddress& to, uint8_t value, float clock)
    {
        channel.Send(to, NetMessageType::RPCCall, &value, 1, clock);
    }

    /// An acknowledgement of sequence and nothing before it.
    static PacketHeader Ack(uint16_t sequence)
    {
        PacketHeader header;
        header.ack = sequence;
        // Bit 0 stands for ack itself and bit n for the sequence n before it, so a lone bit 0
        // confirms one datagram.
        header.ackBits = 1;
        return header;
    }

    FakeSender sender;
    ReliableChannel channel{sender};
};

TEST_F(Reliable, AMessageGoesInAnEnvelopeOfTheSequenceThatCarriesIt)
{
    Send(kPeerA, 7, 0.0f);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].type, NetMessageType::ReliableEnvelope);
    // The sequence 10 takes two bytes, high byte first.
    const std::vector<uint8_t> envelope{0, 10, static_cast<uint8_t>(NetMessageType::RPCCall), 7};
    EXPECT_EQ(sender.sent[0].payload, envelope) << "reliable sequence, inner type, payload";
    ASSERT_EQ(channel.GetOutbox().size(), 1u);
    EXPECT_EQ(channel.GetOutbox()[0].reliableSequence, 10);
}

TEST_F(Reliable, ResendsEveryFifthOfASecondFollowingTheLatestSequenceAndGivesUpAfterTen)
{
    Send(kPeerA, 1, 0.0f);
    channel.Resend(0.19f);
    EXPECT_EQ(sender.sent.size(), 1u) << "not due yet";
    // Steps of 0.25 s exceed the 0.2 s interval, and the extra call 0.1 s later falls within it.
    // Retry 1 goes out at 0.25 s as sequence 11, and retry 10 at 2.5 s as sequence 20.
    float clock = 0.0f;
    for (uint32_t retry = 1; retry <= ReliableChannel::kMaxRetries; ++retry) {
        clock += 0.25f;
        channel.Resend(clock);
        channel.Resend(clock + 0.1f); // not due again yet
        ASSERT_EQ(sender.sent.size(), 1u + retry);
        EXPECT_EQ(channel.GetOutbox()[0].reliableSequence, 10 + retry) << "only the latest sending is acknowledged";
        EXPECT_EQ(sender.sent.back().payload[1], 10 + retry);
    }
    clock += 0.25f;
    // At 2.75 s the message is due once more, but its retries are used up: it is removed and
    // nothing is sent.
    channel.Resend(clock);
    EXPECT_TRUE(channel.GetOutbox().empty()) << "dropped after ten more sendings";
    EXPECT_EQ(sender.sent.size(), 1u + ReliableChannel::kMaxRetries);
}

TEST_F(Reliable, AnAcknowledgementDropsOnlyItsAddressesAcknowledgedMessagesAndKeepsTheOrder)
{
    Send(kPeerA, 1, 0.0f); // sequence 10
    Send(kPeerB, 2, 0.0f); // 50
    Send(kPeerA, 3, 0.0f); // 11
    Send(kPeerA, 4, 0.0f); // 12
    // Sequences are counted per address. 11 is outstanding for the first peer only, so the same
    // number from the second one must not remove it.
    channel.Acknowledge(kPeerB, Ack(11));
    EXPECT_EQ(channel.GetOutbox().size(), 4u) << "another address's acknowledgement";
    channel.Acknowledge(kPeerA, Ack(11));
    ASSERT_EQ(channel.GetOutbox().size(), 3u);
    std::vector<uint8_t> left;
    for (const PendingReliable& record : channel.GetOutbox()) {
        // A stored message starts with its inner type, so the value given to Send is at index 1.
        left.push_back(record.message[1]);
    }
    EXPECT_EQ(left, (std::vector<uint8_t>{1, 2, 4})) << "the rest wait in the order they were sent";
    PacketHeader both;
    both.ack = 12;
    both.ackBits = 0b101; // 12 and 10
    channel.Acknowledge(kPeerA, both);
    ASSERT_EQ(channel.GetOutbox().size(), 1u);
    EXPECT_EQ(channel.GetOutbox()[0].destination, kPeerB);
}

TEST_F(Reliable, AGonePeerKeepsItsSequenceAndAFullOutboxTakesNoMore)
{
    Send(kPeerA, 1, 0.0f);
    // Without an entry for the address the sender has no next sequence to report, as when the peer
    // has left.
    sender.sequences.clear();
    channel.Resend(0.2f);
    EXPECT_EQ(channel.GetOutbox()[0].reliableSequence, 10) << "no datagram to follow";
    channel.Clear();
    for (std::size_t i = 0; i < ReliableChannel::kMaxPending + 5; ++i) {
        Send(kPeerA, 1, 0.0f);
    }
    EXPECT_EQ(channel.GetOutbox().size(), ReliableChannel::kMaxPending);
    // The 2 counts the first sending and its repeat at 0.2 s, which is just due. Clear empties the
    // outbox but not the sender's record.
    EXPECT_EQ(sender.sent.size(), 2u + ReliableChannel::kMaxPending) << "the refused ones are not sent";
}

} // namespace
} // namespace Orvek::Networking
