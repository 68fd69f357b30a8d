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

InMemoryTransport::InMemoryTransport(InMemoryNetwork& network)
    : m_Network(network), m_Ring(std::make_unique<std::array<Slot, kSlots>>())
{
    m_Network.m_Transports.push_back(this);
}

InMemoryTransport::~InMemoryTransport() { std::erase(m_Network.m_Transports, this); }

bool InMemoryTransport::Bind(uint16_t port)
{
    Close();
    if (port == 0) {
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
    if (m_SendsLost) {
        return true;
    }
    InMemoryTransport* target = to.address == InMemoryNetwork::kAddress ? m_Network.At(to.port) : nullptr;
    if (target != nullptr) {
        target->Deliver(Address(), data, length);
    }
    return true;
}

bool InMemoryTransport::Deliver(const Networking::NetAddress& from, const uint8_t* data, int32_t length)
{
    if (!m_Open || m_Count == kSlots || length <= 0) {
        return false;
    }
    Slot& slot = (*m_Ring)[(m_Head + m_Count) % kSlots];
    slot.from = from;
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
        return 0;
    }
    const Slot& slot = (*m_Ring)[m_Head];
    m_Head = (m_Head + 1) % kSlots;
    --m_Count;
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

void InMemoryTransport::Close()
{
    m_Open = false;
    m_Port = 0;
    m_Head = m_Count = 0;
}

} // namespace Orvek::Testing
