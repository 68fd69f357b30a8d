#pragma once

#include <cstdint>

// The acknowledgement rules of the session's datagram numbers: which datagrams of a peer arrived, whether a
// header acknowledges a sequence, and the smoothed round-trip time and loss. Sequences wrap at 65535; the
// difference of two is read as a signed 16-bit value, so 0 comes right after 65535.
namespace Orvek::Networking {

/// Marks sequence as received: a newer one moves remoteSequence up and shifts the bits (a jump of 32 or more
/// keeps only bit 0); an older one sets bit (remoteSequence - sequence) when that age is 1 to 31.
void RecordReceived(uint16_t& remoteSequence, uint32_t& receivedBits, uint16_t sequence);

/// True when a header with ack and ackBits acknowledges sequence: it is ack itself, or 1 to 31 below it with its
/// bit set.
bool Acknowledges(uint16_t ack, uint32_t ackBits, uint16_t sequence);

/// The round-trip time after a sample from a datagram sent at sendTime and acknowledged at clock; a sample of
/// 2 s or more, of no time, or from an unused slot (sendTime 0) leaves it as it was.
float NextRoundTripTime(float roundTripTime, float sendTime, float clock);

/// The loss estimate after a header's ackBits, given how many datagrams went to the peer.
float NextPacketLoss(float packetLoss, uint32_t packetsSent, uint32_t ackBits);

} // namespace Orvek::Networking
