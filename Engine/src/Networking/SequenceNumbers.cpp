/*
 * Tracks received 16-bit sequences in a wrapping window and smooths round-trip time and packet
 * loss. Bit n of the mask stands for the newest sequence minus n.
 */
#include "Networking/SequenceNumbers.h"

#include <algorithm>
#include <bit>

namespace Orvek::Networking {

void RecordReceived(uint16_t& remoteSequence, uint32_t& receivedBits, uint16_t sequence)
{
    // The signed difference survives wrapping: from 65535 to 2 it is 3, hence newer.
    const auto newer = static_cast<int16_t>(static_cast<uint16_t>(sequence - remoteSequence));
    if (newer > 0) {
        // A jump of 32 or more leaves no old bit in the window, and shifting by that much would be
        // undefined.
        receivedBits = newer >= 32 ? 1u : (receivedBits << newer) | 1u;
        remoteSequence = sequence;
        return;
    }
    const auto age = static_cast<uint16_t>(remoteSequence - sequence);
    if (age >= 1 && age <= 31) {
        receivedBits |= 1u << age;
    }
}

bool Acknowledges(uint16_t ack, uint32_t ackBits, uint16_t sequence)
{
    if (sequence == ack) {
        return true;
    }
    const auto distance = static_cast<uint16_t>(ack - sequence);
    return distance >= 1 && distance <= 31 && (ackBits & (1u << distance)) != 0;
}

float NextRoundTripTime(float roundTripTime, float sendTime, float clock)
{
    const float sample = clock - sendTime;
    // A send time of 0 yields no sample.
    if (sendTime > 0.0f && sample > 0.0f && sample < 2.0f) {
        return 0.1f * sample + 0.9f * roundTripTime;
    }
    return roundTripTime;
}

float NextPacketLoss(float packetLoss, uint32_t packetsSent, uint32_t ackBits)
{
    if (packetsSent <= 1) {
        return packetLoss;
    }
    const uint32_t window = std::min<uint32_t>(packetsSent, 32);
    // Positions 1 to window; position 32 stands for bit 0.
    const uint32_t positions = window == 32 ? 0xFFFFFFFFu : (((1u << window) - 1u) << 1);
    const auto heard = static_cast<float>(std::popcount(ackBits & positions));
    // With 10 sent and 8 heard, the loss sample is 0.2 and adds 0.01.
    return 0.05f * (1.0f - heard / static_cast<float>(window)) + 0.95f * packetLoss;
}

} // namespace Orvek::Networking
