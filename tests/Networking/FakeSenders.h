#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "Networking/DatagramSender.h"
#include "Networking/EntityReplication.h"
#include "Networking/NetworkRole.h"
#include "Networking/RPCTable.h"

namespace Orvek::Testing {

using Networking::IDatagramSender;
using Networking::IReplicationSender;
using Networking::IRPCSender;
using Networking::NetAddress;
using Networking::NetMessageType;
using Networking::NetworkRole;
using Networking::RPCTable;

/// One message a part handed to its sender.
struct SentMessage {
    NetAddress to;      ///< a datagram's destination
    uint8_t player = 0; ///< a routed message's player (kEverybody: all)
    uint8_t sender = 0; ///< a relayed call's caller
    NetMessageType type = NetMessageType::Ping;
    std::vector<uint8_t> payload;
    bool reliable = false;
};

/// Takes what a part sends and keeps it; the next sequence of each known address is the test's to set.
class FakeSender : public IDatagramSender, public IRPCSender, public IReplicationSender {
public:
    std::vector<SentMessage> sent;
    std::map<uint64_t, uint16_t> sequences; ///< by Key(address); an address without one has no peer
    bool connected = true;
    std::set<uint8_t> absentPlayers; ///< players without a connected peer
    /// By player: the reliable messages sent to it and not acknowledged, which the test acknowledges by
    /// lowering the count.
    std::map<uint8_t, std::size_t> pendingReliable;
    NetworkRole role = NetworkRole::Host;
    uint8_t localPlayerId = 0;

    static uint64_t Key(const NetAddress& address) { return (uint64_t{address.address} << 16) | address.port; }

    uint32_t SendDatagram(const NetAddress& to, NetMessageType type, const uint8_t* payload, std::size_t size) override
    {
        sent.push_back({to, 0, 0, type, {payload, payload + size}, false});
        if (const auto found = sequences.find(Key(to)); found != sequences.end()) {
            ++found->second;
        }
        return static_cast<uint32_t>(size);
    }
    std::optional<uint16_t> NextSequence(const NetAddress& to) const override
    {
        const auto found = sequences.find(Key(to));
        return found != sequences.end() ? std::optional<uint16_t>(found->second) : std::nullopt;
    }
    void SendCall(uint8_t player, const uint8_t* payload, std::size_t size, bool reliable) override
    {
        sent.push_back({{}, player, 0, NetMessageType::RPCCall, {payload, payload + size}, reliable});
    }
    void SendCallToAll(const uint8_t* payload, std::size_t size, bool reliable) override
    {
        sent.push_back({{}, RPCTable::kEverybody, 0, NetMessageType::RPCCall, {payload, payload + size}, reliable});
    }
    void RelayCall(uint8_t player, uint8_t caller, const uint8_t* payload, std::size_t size) override
    {
        sent.push_back({{}, player, caller, NetMessageType::RPCCall, {payload, payload + size}, false});
    }
    void SendToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size) override
    {
        sent.push_back({{}, player, 0, type, {payload, payload + size}, false});
    }
    void SendToAll(NetMessageType type, const uint8_t* payload, std::size_t size) override
    {
        sent.push_back({{}, RPCTable::kEverybody, 0, type, {payload, payload + size}, false});
    }
    void SendReliableToHost(NetMessageType type, const uint8_t* payload, std::size_t size) override
    {
        sent.push_back({{}, 0, 0, type, {payload, payload + size}, true});
    }
    bool SendReliableToPlayer(uint8_t player, NetMessageType type, const uint8_t* payload, std::size_t size) override
    {
        if (absentPlayers.contains(player)) {
            return false;
        }
        sent.push_back({{}, player, 0, type, {payload, payload + size}, true});
        ++pendingReliable[player];
        return true;
    }
    std::size_t PendingReliableTo(uint8_t player) const override
    {
        const auto found = pendingReliable.find(player);
        return found != pendingReliable.end() ? found->second : 0;
    }
    bool HasConnectedPeer() const override { return connected; }
    NetworkRole GetRole() const override { return role; }
    uint8_t GetLocalPlayerId() const override { return localPlayerId; }
};

} // namespace Orvek::Testing
