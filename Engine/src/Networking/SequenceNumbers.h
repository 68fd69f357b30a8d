#pragma once

#include <algorithm>
#include <cstdint>

// The acknowledgement rules of the session's datagram numbers: which datagrams of a peer arrived, whether a
// header acknowledges a sequence, and the smoothed round-trip time and loss. Sequences wrap at 65535; the
// difference of two is read as a signed 16-bit value, so 0 comes right after 65535. Inline: every datagram
// received runs them.
namespace Orvek::Networking {

/// Marks sequence as received: a newer one moves remoteSequence up and shifts the bits (a jump of 32 or more
/// keeps only bit 0); an older one sets bit (remoteSequence - sequence) when that age is 1 to 31.
inline void RecordReceived(uint16_t& remoteSequence, uint32_t& receivedBits, uint16_t sequence)
{
    const auto newer = static_cast<int16_t>(static_cast<uint16_t>(sequence - remoteSequence));
    if (newer > 0) {
        receivedBits = newer >= 32 ? 1u : (receivedBits << newer) | 1u;
        remoteSequence = sequence;
        return;
    }
    const auto age = static_cast<uint16_t>(remoteSequence - sequence);
    if (age >= 1 && age <= 31) {
        receivedBits |= 1u << age;
    }
}

/// True when a header with ack and ackBits acknowledges sequence: it is ack itself, or 1 to 31 below it with its
/// bit set.
inline bool Acknowledges(uint16_t ack, uint32_t ackBits, uint16_t sequence)
{
    if (sequence == ack) {
        return true;
    }
    const auto distance = static_cast<uint16_t>(ack - sequence);
    return distance >= 1 && distance <= 31 && (ackBits & (1u << distance)) != 0;
}

/// The round-trip time after a sample from a datagram sent at sendTime and acknowledged at clock; a sample of
/// 2 s or more, of no time, or from an unused slot (sendTime 0) leaves it as it was.
inline float NextRoundTripTime(float roundTripTime, float sendTime, float clock)
{
    const float sample = clock - sendTime;
    if (sendTime > 0.0f && sample > 0.0f && sample < 2.0f) {
        return 0.1f * sample + 0.9f * roundTripTime;
    }
    return roundTripTime;
}

/// Set bits of bits. By hand: the baseline x86-64 target has no popcount instruction, and std::popcount would
/// call into the compiler's runtime library.
inline uint32_t CountBits(uint32_t bits)
{
    bits = bits - ((bits >> 1) & 0x55555555u);
    bits = (bits & 0x33333333u) + ((bits >> 2) & 0x33333333u);
    return (((bits + (bits >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24;
}

/// The loss estimate after a header's ackBits, given how many datagrams went to the peer.
inline float NextPacketLoss(float packetLoss, uint32_t packetsSent, uint32_t ackBits)
{
    if (packetsSent <= 1) {
        return packetLoss;
    }
    const uint32_t window = std::min<uint32_t>(packetsSent, 32);
    // Positions 1 to window; position 32 stands for bit 0.
    const uint32_t positions = window == 32 ? 0xFFFFFFFFu : (((1u << window) - 1u) << 1);
    const auto heard = static_cast<float>(CountBits(ackBits & positions));
    return 0.05f * (1.0f - heard / static_cast<float>(window)) + 0.95f * packetLoss;
}

} // namespace Orvek::Networking
