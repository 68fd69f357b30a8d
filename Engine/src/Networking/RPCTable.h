#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Networking/NetworkSecurity.h"
#include "Networking/NetworkSerializer.h"
#include "Networking/RPCControl.h"

namespace Orvek::Networking {

/// A procedure registered under its name's hash.
struct RPCEntry {
    std::string name;
    uint32_t hash = 0;
    RPCHandler handler;
    bool reliable = false; ///< calls of it go through the reliable outbox
};

/// The 32-bit hash a procedure's name travels as: FNV-1a over its bytes, each taken as a signed byte.
uint32_t RPCNameHash(const std::string& name);

/// Where the procedure table's calls go: the session knows its players and how to reach them.
class IRPCSender {
public:
    virtual ~IRPCSender() = default;

    /// Sends a call's payload to player (a client's every call goes to its host); nothing without that player.
    virtual void SendCall(uint8_t player, const uint8_t* payload, std::size_t size, bool reliable) = 0;
    /// Sends a call's payload to every connected peer.
    virtual void SendCallToAll(const uint8_t* payload, std::size_t size, bool reliable) = 0;
    /// Passes a received call on as sender's: to player, or to every connected peer but sender's for kEverybody.
    virtual void RelayCall(uint8_t player, uint8_t sender, const uint8_t* payload, std::size_t size) = 0;
};

/// The session's remote procedures, named by the hash of their names: the calls' payloads out, the received
/// calls run or relayed.
class RPCTable final : public IRPCControl {
public:
    explicit RPCTable(IRPCSender& sender) : m_Sender(sender) {}

    // What game code calls (IRPCControl).
    void Register(const std::string& name, RPCHandler handler, bool reliable) override;
    void Call(const std::string& name, uint8_t target, const uint8_t* data, uint32_t size) override;
    void CallAll(const std::string& name, const uint8_t* data, uint32_t size) override;

    /// A received call from player sender: runs it when it is for localPlayerId or everybody; a host relays it.
    void Receive(uint8_t sender, const uint8_t* payload, uint32_t size, uint8_t localPlayerId, bool isHost);

    /// The most data one call carries: what one datagram's payload holds less the call's own fields, and less
    /// a reliable envelope's when reliable.
    static constexpr uint32_t MaxDataSize(bool reliable)
    {
        return kMaxPayloadSize - kHeaderSize - (reliable ? kEnvelopeHeaderSize : 0u);
    }

    /// The longest payload one datagram carries: a receiver's buffer less the header and the trailer.
    static constexpr uint32_t kMaxPayloadSize = kMaxDatagramSize - kPacketHeaderSize - kAuthTrailerSize;
    /// Hash, target and data size in front of a call's data.
    static constexpr uint32_t kHeaderSize = 7;
    /// Reliable sequence and inner type in front of an enveloped message.
    static constexpr uint32_t kEnvelopeHeaderSize = 3;
    /// The target of a call to every player.
    static constexpr uint8_t kEverybody = 255;

private:
    bool IsReliable(uint32_t hash) const;
    /// The call's payload in m_Payload.
    void BuildPayload(uint32_t hash, uint8_t target, const uint8_t* data, uint32_t size);

    IRPCSender& m_Sender;
    std::unordered_map<uint32_t, RPCEntry> m_Entries;
    std::vector<uint8_t> m_Payload;
};

} // namespace Orvek::Networking
