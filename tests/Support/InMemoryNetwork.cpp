/*
 * Passes datagrams between transports in one process by copying them into the receiver's ring.
 * SendTo looks up the target by port and hands the datagram to Carry, which applies the faults and
 * calls Deliver or DeliverLate; a direct Deliver skips the faults. Late datagrams move into the
 * ring as the receiver polls it empty. Transports register with the network on construction and
 * leave it on destruction.
 */
#include "InMemoryNetwork.h"

#include <algorithm>
#include <cstring>

namespace Orvek::Testing {

std::unique_ptr<Networking::INetworkTransport> InMemoryNetwork::MakeTransport()
{
    return std::make_unique<InMemoryTransport>(*this);
}

InMemoryTransport* InMemoryNetwork::At(uint16_t port) const
{
    for (InMemoryTransport* transport : m_Transports) {
        if (transport->IsOpen() && transport->GetPort() == port) {
            return transport;
        }
    }
    return nullptr;
}

void InMemoryNetwork::SetFaults(const LinkFaults& faults)
{
    m_Faults = faults;
    m_Random.seed(faults.seed);
}

// A chance of 0 returns without using the generator, so a fault that is off does not shift the
// draws of the others. Dividing by 2^32 gives a value from 0 to just under 1, so a chance of 1 is
// always true.
bool InMemoryNetwork::Draw(double chance)
{
    // By hand from the generator's bits: the standard distributions may differ between libraries.
    return chance > 0.0 && static_cast<double>(m_Random()) / 4294967296.0 < chance;
}

void InMemoryNetwork::Carry(InMemoryTransport& target, const Networking::NetAddress& from, const uint8_t* data,
                            int32_t length)
{
    // Loss, duplicate and reorder are drawn in this order; changing it changes which datagrams a
    // given seed hits.
    if (Draw(m_Faults.loss)) {
        return;
    }
    const int copies = Draw(m_Faults.duplicate) ? 2 : 1;
    const int polls = Draw(m_Faults.reorder) ? 1 + static_cast<int>(m_Random() % 3) : 0;
    for (int copy = 0; copy < copies; ++copy) {
        if (polls > 0) {
            target.DeliverLate(from, data, length, polls);
        } else {
            target.Deliver(from, data, length);
        }
    }
}

InMemoryTransport::InMemoryTransport(InMemoryNetwork& network)
    : m_Network(network), m_Ring(std::make_unique<std::array<Slot, kSlots>>())
{
    m_Network.m_Transports.push_back(this);
}

InMemoryTransport::~InMemoryTransport() { std::erase(m_Network.m_Transports, this); }

bool InMemoryTransport::Bind(uint16_t port)
{
    // Closing first frees the transport's own old port and drops what was waiting; if the bind
    // then fails, the transport stays closed.
    Close();
    if (port == 0) {
        // Skips ports that a test has bound by number.
        while (m_Network.At(m_Network.m_NextPort) != nullptr) {
            ++m_Network.m_NextPort;
        }
        port = m_Network.m_NextPort++;
    } else if (m_Network.At(port) != nullptr) {
        return false;
    }
    m_Port = port;
    m_Open = true;
    return true;
}

bool InMemoryTransport::SendTo(const Networking::NetAddress& to, const uint8_t* data, int32_t length)
{
    if (!m_Open || length <= 0) {
        return false;
    }
    // Reports success, as UDP does: the sender cannot tell that a datagram was lost. The same
    // holds below when nobody is bound at the port.
    if (m_SendsLost) {
        return true;
    }
    InMemoryTransport* target = to.address == InMemoryNetwork::kAddress ? m_Network.At(to.port) : nullptr;
    if (target != nullptr) {
        m_Network.Carry(*target, Address(), data, length);
    }
    return true;
}

void InMemoryTransport::DeliverLate(const Networking::NetAddress& from, const uint8_t* data, int32_t length, int polls)
{
    if (m_Open && length > 0) {
        m_Late.push_back({from, {data, data + length}, polls});
    }
}

bool InMemoryTransport::Deliver(const Networking::NetAddress& from, const uint8_t* data, int32_t length)
{
    if (!m_Open || m_Count == kSlots || length <= 0) {
        return false;
    }
    // The first free slot after the waiting ones, wrapped: head 510 with 3 waiting gives 513 % 512
    // = 1.
    Slot& slot = (*m_Ring)[(m_Head + m_Count) % kSlots];
    slot.from = from;
    // The full length is kept although at most kSlotBytes are copied, so that ReceiveFrom can tell
    // an oversized datagram.
    slot.length = length;
    std::memcpy(slot.bytes.data(), data, static_cast<std::size_t>(std::min(length, kSlotBytes)));
    ++m_Count;
    return true;
}

int32_t InMemoryTransport::ReceiveFrom(Networking::NetAddress& from, uint8_t* buffer, int32_t capacity)
{
    if (!m_Open) {
        return -1;
    }
    if (m_Count == 0) {
        // An empty poll ends the receiver's frame: the datagrams held back come a frame nearer.
        for (auto late = m_Late.begin(); late != m_Late.end();) {
            // A datagram held for one poll is queued by this poll, which still returns 0; the next
            // call receives it.
            if (--late->polls > 0) {
                ++late;
                continue;
            }
            Deliver(late->from, late->bytes.data(), static_cast<int32_t>(late->bytes.size()));
            late = m_Late.erase(late);
        }
        return 0;
    }
    const Slot& slot = (*m_Ring)[m_Head];
    m_Head = (m_Head + 1) % kSlots;
    --m_Count;
    // The datagram has already left the ring, so an oversized one is lost and does not block those
    // behind it.
    if (slot.length > capacity || slot.length > kSlotBytes) {
        return -1;
    }
    std::memcpy(buffer, slot.bytes.data(), static_cast<std::size_t>(slot.length));
    from = slot.from;
    return slot.length;
}

std::vector<uint8_t> InMemoryTransport::CopyWaiting(std::size_t index, Networking::NetAddress* from) const
{
    if (index >= m_Count) {
        return {};
    }
    const Slot& slot = (*m_Ring)[(m_Head + index) % kSlots];
    if (from != nullptr) {
        *from = slot.from;
    }
    const auto length = static_cast<std::size_t>(std::min(slot.length, kSlotBytes));
    return {slot.bytes.begin(), slot.bytes.begin() + static_cast<std::ptrdiff_t>(length)};
}

// Clears the port and the queues but leaves m_SendsLost as it was set, so it still applies after a
// new Bind.
void InMemoryTransport::Close()
{
    m_Open = false;
    m_Port = 0;
    DropWaiting();
}

} // namespace Orvek::Testing
