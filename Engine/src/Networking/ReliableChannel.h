#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Networking/DatagramSender.h"

namespace Orvek::Networking {

/// A message sent again every 0.2 s until a datagram that carried it is acknowledged, at most 10 more times.
struct PendingReliable {
    uint16_t reliableSequence = 0; ///< sequence of the latest datagram that carried it
    float lastSendTime = 0.0f;
    uint32_t retries = 0;
    std::vector<uint8_t> message; ///< type byte, then the payload
    NetAddress destination;
};

/// The session's reliable messages: each goes in an envelope and is sent again until a datagram that carried it
/// is acknowledged. Times are seconds of the session clock.
class ReliableChannel {
public:
    explicit ReliableChannel(IDatagramSender& sender) : m_Sender(sender) {}

    /// Sends a message that is sent again until acknowledged (at most kMaxPending wait; more are dropped, logged).
    void Send(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size, float clock);
    /// Drops the messages to from that the header acknowledges.
    void Acknowledge(const NetAddress& from, const PacketHeader& header);
    /// Sends again what waited 0.2 s unacknowledged; drops (logged) what was sent again 10 times.
    void Resend(float clock);
    void Clear() { m_Outbox.clear(); }

    /// The waiting messages, oldest first.
    const std::vector<PendingReliable>& GetOutbox() const { return m_Outbox; }
    /// The waiting messages to to.
    std::size_t PendingTo(const NetAddress& to) const;

    static constexpr std::size_t kMaxPending = 1024;
    static constexpr float kResendSeconds = 0.2f;
    static constexpr uint32_t kMaxRetries = 10;

private:
    void SendEnvelope(const PendingReliable& record);

    IDatagramSender& m_Sender;
    std::vector<PendingReliable> m_Outbox;
    std::vector<uint8_t> m_EnvelopeBuffer;
};

} // namespace Orvek::Networking
