/*
 * Keeps messages in one outbox shared by all destinations until they are acknowledged or run out
 * of retries. Send queues a message and transmits it at once, Acknowledge removes what a received
 * header confirms, and Resend, given the same clock, repeats what has waited too long.
 */
#include "Networking/ReliableChannel.h"

#include <algorithm>

#include "Logging/Logger.h"
#include "Networking/SequenceNumbers.h"

namespace Orvek::Networking {

void ReliableChannel::Acknowledge(const NetAddress& from, const PacketHeader& header)
{
    std::erase_if(m_Outbox, [&](const PendingReliable& record) {
        return record.destination == from && Acknowledges(header.ack, header.ackBits, record.reliableSequence);
    });
}

std::size_t ReliableChannel::PendingTo(const NetAddress& to) const
{
    return static_cast<std::size_t>(std::count_if(
        m_Outbox.begin(), m_Outbox.end(), [&](const PendingReliable& record) { return record.destination == to; }));
}

void ReliableChannel::Send(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size,
                           float clock)
{
    // The limit counts the messages of all destinations together, so one silent peer can fill the
    // outbox for the others.
    if (m_Outbox.size() >= kMaxPending) {
        ORVEK_LOG_WARN(NET, "Reliable outbox full (1024), dropping message");
        return;
    }
    PendingReliable record;
    // The sequence is taken before SendEnvelope because the envelope carries it and Acknowledge
    // matches on it; without a next sequence it is 0.
    record.reliableSequence = m_Sender.NextSequence(to).value_or(0);
    record.lastSendTime = clock;
    record.message.reserve(size + 1);
    record.message.push_back(static_cast<uint8_t>(type));
    if (size > 0) {
        record.message.insert(record.message.end(), payload, payload + size);
    }
    record.destination = to;
    m_Outbox.push_back(std::move(record));
    SendEnvelope(m_Outbox.back());
}

void ReliableChannel::SendEnvelope(const PendingReliable& record)
{
    m_EnvelopeBuffer.clear();
    WriteU16(m_EnvelopeBuffer, record.reliableSequence);
    m_EnvelopeBuffer.insert(m_EnvelopeBuffer.end(), record.message.begin(), record.message.end());
    m_Sender.SendDatagram(record.destination, NetMessageType::ReliableEnvelope, m_EnvelopeBuffer.data(),
                          m_EnvelopeBuffer.size());
}

void ReliableChannel::Resend(float clock)
{
    for (std::size_t i = 0; i < m_Outbox.size();) {
        PendingReliable& record = m_Outbox[i];
        if (clock - record.lastSendTime < kResendSeconds) {
            ++i;
            continue;
        }
        // With prompt calls, the first sending at 0 s is followed by repeats from 0.2 s to 2.0 s,
        // and the message is dropped at about 2.2 s.
        if (record.retries >= kMaxRetries) {
            ORVEK_LOG_WARN(NET, "NetworkSystem: Reliable message dropped after %d retries",
                           static_cast<int>(kMaxRetries));
            // The index stays put, because erasing moves the next record into this position.
            m_Outbox.erase(m_Outbox.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Only the latest sending can be acknowledged: the record follows the datagram that carries it now.
        if (const auto next = m_Sender.NextSequence(record.destination)) {
            // Without a next sequence the record keeps its former one and still uses up a retry.
            record.reliableSequence = *next;
        }
        SendEnvelope(record);
        record.lastSendTime = clock;
        ++record.retries;
        ++i;
    }
}

} // namespace Orvek::Networking
