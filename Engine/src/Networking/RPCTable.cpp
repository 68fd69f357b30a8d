// Remote procedure calls: names travel as hashes, the host runs or relays every client's call.
#include "Networking/RPCTable.h"

#include "Logging/Logger.h"

namespace Orvek::Networking {

uint32_t RPCNameHash(const std::string& name)
{
    uint32_t hash = 2166136261u;
    for (const char c : name) {
        // Signed bytes widened: the bytes 0x80 to 0xFF enter as 0xFFFFFF80 to 0xFFFFFFFF, as peers hash them.
        hash = (hash ^ static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(c)))) * 16777619u;
    }
    return hash;
}

void RPCTable::Register(const std::string& name, RPCHandler handler, bool reliable)
{
    const uint32_t hash = RPCNameHash(name);
    const auto found = m_Entries.find(hash);
    if (found != m_Entries.end() && found->second.name != name) {
        ORVEK_LOG_ERROR(NET, "RPC hash collision: '%s' and '%s' produce the same hash 0x%08X — rejecting", name.c_str(),
                        found->second.name.c_str(), hash);
        return;
    }
    m_Entries[hash] = RPCEntry{name, hash, std::move(handler), reliable};
}

bool RPCTable::IsReliable(uint32_t hash) const
{
    const auto found = m_Entries.find(hash);
    return found != m_Entries.end() && found->second.reliable;
}

void RPCTable::BuildPayload(uint32_t hash, uint8_t target, const uint8_t* data, uint32_t size)
{
    m_Payload.clear();
    WriteU32(m_Payload, hash);
    WriteU8(m_Payload, target);
    WriteU16(m_Payload, static_cast<uint16_t>(size));
    if (data != nullptr && size > 0) {
        m_Payload.insert(m_Payload.end(), data, data + size);
    }
}

void RPCTable::Call(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size)
{
    const uint32_t hash = RPCNameHash(name);
    const bool reliable = IsReliable(hash);
    // One datagram carries the call: more would be cut at every receiver's buffer.
    const uint32_t budget = MaxDataSize(reliable);
    if (size > budget) {
        ORVEK_LOG_ERROR(NET, "RPC payload too large: %u bytes (max %u)", size, budget);
        return;
    }
    BuildPayload(hash, target, data, size);
    m_Sender.SendCall(target, m_Payload.data(), m_Payload.size(), reliable);
}

void RPCTable::CallAll(const std::string& name, const uint8_t* data, uint32_t size)
{
    const uint32_t hash = RPCNameHash(name);
    const bool reliable = IsReliable(hash);
    const uint32_t budget = MaxDataSize(reliable);
    if (size > budget) {
        ORVEK_LOG_ERROR(NET, "RPC broadcast payload too large: %u bytes (max %u)", size, budget);
        return;
    }
    BuildPayload(hash, kEverybody, data, size);
    m_Sender.SendCallToAll(m_Payload.data(), m_Payload.size(), reliable);
}

void RPCTable::Receive(uint8_t sender, const uint8_t* payload, uint32_t size, uint8_t localPlayerId, bool isHost)
{
    uint32_t cursor = 0;
    const uint32_t hash = ReadU32(payload, cursor, size);
    const uint8_t target = ReadU8(payload, cursor, size);
    const uint16_t declared = ReadU16(payload, cursor, size);
    const uint32_t remaining = size - cursor;
    if (target == kEverybody || target == localPlayerId) {
        if (remaining < declared) {
            ORVEK_LOG_WARN(NET, "RPC data size mismatch (declared %u, remaining %u)", static_cast<unsigned>(declared),
                           remaining);
            return;
        }
        // The handler runs from a copy: it may register procedures, which can move the registry. It may also end
        // the session, which leaves no peer to relay to.
        if (const auto found = m_Entries.find(hash); found != m_Entries.end() && found->second.handler) {
            const RPCHandler handler = found->second.handler;
            handler(sender, payload + cursor, declared);
        }
        if (isHost && target == kEverybody) {
            m_Sender.RelayCall(kEverybody, sender, payload, size);
        }
        return;
    }
    if (!isHost) {
        return;
    }
    if (remaining < declared) {
        ORVEK_LOG_WARN(NET, "RPC forward rejected: data size mismatch (declared %u, remaining %u)",
                       static_cast<unsigned>(declared), remaining);
        return;
    }
    m_Sender.RelayCall(target, sender, payload, size);
}

} // namespace Orvek::Networking
