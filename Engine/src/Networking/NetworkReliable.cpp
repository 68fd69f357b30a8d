// The session's reliable messages: sent again until a datagram that carried them is acknowledged.
#include "Logging/Logger.h"
#include "Networking/NetworkSystem.h"
#include "Networking/SequenceNumbers.h"

namespace Orvek::Networking {

namespace {

// Bounds the outbox over all destinations together; once it is full, SendReliable drops new
// messages and keeps the queued ones.
constexpr std::size_t kMaxPendingReliable = 1024;
constexpr float kReliableResendSeconds = 0.2f;
// With 0.2 seconds between sendings, ten resends mean that an unanswered message is given up about
// 2.2 seconds after it first went out.
constexpr uint32_t kMaxReliableRetries = 10;

} // namespace

// Address and sequence must both match, because each peer has its own sequence count and the same
// number can be pending for several of them. One header can clear several records through its ack
// bits.
void NetworkSystem::AcknowledgeReliable(const NetAddress& from, const PacketHeader& header)
{
    std::erase_if(m_ReliableOutbox, [&](const PendingReliable& record) {
        return record.destination == from && Acknowledges(header.ack, header.ackBits, record.reliableSequence);
    });
}

void NetworkSystem::SendReliable(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size)
{
    if (m_ReliableOutbox.size() >= kMaxPendingReliable) {
        ORVEK_LOG_WARN(NET, "Reliable outbox full (1024), dropping message");
        return;
    }
    PendingReliable record;
    const NetworkPeer* peer = FindPeer(to);
    // This is the number SendPacketAs is about to give the datagram, so nothing else may be sent
    // to this peer before SendEnvelope below. Otherwise the acknowledgement would be matched to
    // the wrong datagram.
    record.reliableSequence = peer != nullptr ? peer->localSequence : 0;
    record.lastSendTime = m_Clock;
    record.message.reserve(size + 1);
    // The real type leads the stored message, since the packet header will only say
    // ReliableEnvelope.
    record.message.push_back(static_cast<uint8_t>(type));
    if (size > 0) {
        record.message.insert(record.message.end(), payload, payload + size);
    }
    record.destination = to;
    m_ReliableOutbox.push_back(std::move(record));
    SendEnvelope(m_ReliableOutbox.back());
}

// The envelope is the reliable sequence, the inner type and the payload. It is rebuilt for every
// sending because the sequence changes with each one.
void NetworkSystem::SendEnvelope(const PendingReliable& record)
{
    m_EnvelopeBuffer.clear();
    WriteU16(m_EnvelopeBuffer, record.reliableSequence);
    m_EnvelopeBuffer.insert(m_EnvelopeBuffer.end(), record.message.begin(), record.message.end());
    SendPacket(record.destination, NetMessageType::ReliableEnvelope, m_EnvelopeBuffer.data(), m_EnvelopeBuffer.size());
}

void NetworkSystem::UpdateReliableMessages()
{
    // The index moves on only when the record stays; after an erase the next record has slid into
    // the same place.
    for (std::size_t i = 0; i < m_ReliableOutbox.size();) {
        PendingReliable& record = m_ReliableOutbox[i];
        if (m_Clock - record.lastSendTime < kReliableResendSeconds) {
            ++i;
            continue;
        }
        if (record.retries >= kMaxReliableRetries) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Reliable message dropped after %d retries",
                           static_cast<int>(kMaxReliableRetries));
            m_ReliableOutbox.erase(m_ReliableOutbox.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Only the latest sending can be acknowledged: the record follows the datagram that carries it now.
        if (const NetworkPeer* peer = FindPeer(record.destination)) {
            record.reliableSequence = peer->localSequence;
        }
        SendEnvelope(record);
        record.lastSendTime = m_Clock;
        ++record.retries;
        ++i;
    }
}

} // namespace Orvek::Networking
