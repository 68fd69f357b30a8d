#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Math/Quaternion.h"
#include "Math/Vector3.h"
#include "Networking/BigEndian.h"

// The bytes of the game protocol: every number big-endian, floats as the big-endian bits of their single-precision
// value, strings as a length byte and at most 255 bytes. Writers append and never fail; readers take the bytes, a
// cursor they advance and the limit they may read up to, and read what is missing as 0 or an empty text.
namespace Orvek::Networking {

/// Message kinds on the wire. 18 and 19 are valid and mean nothing; 0 and 22 to 255 are invalid.
enum class NetMessageType : uint8_t {
    ConnectionRequest = 1,
    ConnectionAccept = 2,
    ConnectionReject = 3,
    Disconnect = 4,
    Ping = 5,
    Pong = 6,
    PlayerJoined = 7,
    PlayerLeft = 8,
    LobbyReady = 9,
    LobbyState = 10,
    EntitySnapshot = 11,
    EntitySpawn = 12,
    EntityDestroy = 13,
    OwnershipRequest = 14,
    OwnershipGranted = 15,
    OwnershipRevoked = 16,
    RPCCall = 17,
    ReliableEnvelope = 20,
    SessionKeyExchange = 21,
};

inline constexpr uint8_t kLastMessageType = 21;
/// Header bytes in front of every payload.
inline constexpr uint32_t kPacketHeaderSize = 12;
/// A receiver takes datagrams up to this length; a sender never sends a longer one.
inline constexpr uint32_t kMaxDatagramSize = 1400;
/// The snapshot sender stops adding entries once its payload is longer than this.
inline constexpr uint32_t kSnapshotPayloadSoftLimit = 1300;

/// The least payload a receiver accepts for a valid message type (0: no minimum).
inline uint32_t MinimumPayloadSize(uint8_t messageType)
{
    switch (static_cast<NetMessageType>(messageType)) {
    case NetMessageType::ConnectionRequest:
    case NetMessageType::ConnectionAccept:
    case NetMessageType::ConnectionReject:
    case NetMessageType::LobbyReady:
    case NetMessageType::LobbyState: return 1;
    case NetMessageType::EntitySnapshot: return 2;
    case NetMessageType::EntitySpawn: return 45;
    case NetMessageType::EntityDestroy:
    case NetMessageType::OwnershipRequest: return 4;
    case NetMessageType::OwnershipGranted: return 5;
    case NetMessageType::RPCCall: return 7;
    case NetMessageType::SessionKeyExchange: return 32;
    default: return 0;
    }
}

/// The 12 bytes in front of every payload.
struct PacketHeader {
    uint8_t messageType = 0;
    uint16_t sequence = 0; ///< the sender's datagram number towards this receiver
    uint16_t ack = 0;      ///< newest sequence the sender has received from this receiver
    uint32_t ackBits = 0;  ///< bit k: the sender has received sequence ack - k
    uint8_t senderId = 0;  ///< the sender's player id (255 while a client has none)
    uint16_t payloadSize = 0;
};

void WriteU8(std::vector<uint8_t>& out, uint8_t value);
void WriteU16(std::vector<uint8_t>& out, uint16_t value);
void WriteU32(std::vector<uint8_t>& out, uint32_t value);
void WriteFloat(std::vector<uint8_t>& out, float value);
void WriteVec3(std::vector<uint8_t>& out, const Math::Vector3& value);
void WriteQuat(std::vector<uint8_t>& out, const Math::Quaternion& value);
/// A text of 256 bytes or more is cut (with a warning) to its longest start of at most 255 bytes that ends on a
/// whole UTF-8 character.
void WriteString(std::vector<uint8_t>& out, const std::string& text);
void WritePacketHeader(std::vector<uint8_t>& out, const PacketHeader& header);

// Every datagram sent and received goes through these two.

/// Writes the header's 12 bytes at out.
inline void EncodePacketHeader(uint8_t* out, const PacketHeader& header)
{
    out[0] = header.messageType;
    Store16(out + 1, header.sequence);
    Store16(out + 3, header.ack);
    Store32(out + 5, header.ackBits);
    out[9] = header.senderId;
    Store16(out + 10, header.payloadSize);
}

/// The header in the 12 bytes at in.
inline PacketHeader DecodePacketHeader(const uint8_t* in)
{
    PacketHeader header;
    header.messageType = in[0];
    header.sequence = Load16(in + 1);
    header.ack = Load16(in + 3);
    header.ackBits = Load32(in + 5);
    header.senderId = in[9];
    header.payloadSize = Load16(in + 10);
    return header;
}

/// The byte at the cursor; at or past the limit 0 with the cursor unchanged.
uint8_t ReadU8(const uint8_t* data, uint32_t& cursor, uint32_t limit);
/// The wider readers give 0 and move the cursor to the limit when fewer bytes remain than they need.
uint16_t ReadU16(const uint8_t* data, uint32_t& cursor, uint32_t limit);
uint32_t ReadU32(const uint8_t* data, uint32_t& cursor, uint32_t limit);
float ReadFloat(const uint8_t* data, uint32_t& cursor, uint32_t limit);
Math::Vector3 ReadVec3(const uint8_t* data, uint32_t& cursor, uint32_t limit);
Math::Quaternion ReadQuat(const uint8_t* data, uint32_t& cursor, uint32_t limit);
/// Empty, with the cursor at the limit, when the length byte promises more bytes than remain.
std::string ReadString(const uint8_t* data, uint32_t& cursor, uint32_t limit);
PacketHeader ReadPacketHeader(const uint8_t* data, uint32_t& cursor, uint32_t limit);

/// The payload of EntitySpawn (45 bytes).
struct EntitySpawnMessage {
    uint32_t networkId = 0;
    uint8_t ownerId = 0;
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
};

void WriteEntitySpawn(std::vector<uint8_t>& out, const EntitySpawnMessage& spawn);
EntitySpawnMessage ReadEntitySpawn(const uint8_t* data, uint32_t& cursor, uint32_t limit);

/// Which fields a snapshot entry carries.
enum SnapshotField : uint8_t {
    kSnapshotPosition = 1,
    kSnapshotRotation = 2,
    kSnapshotScale = 4,
    kSnapshotVelocity = 8,
};

/// One entity of an EntitySnapshot payload (9 to 49 bytes); fields outside the mask are not on the wire.
struct SnapshotEntry {
    uint32_t networkId = 0;
    uint8_t fieldMask = 0;
    uint32_t snapshotNumber = 0;
    Math::Vector3 position;
    Math::Quaternion rotation;
    Math::Vector3 scale{1.0f, 1.0f, 1.0f};
    Math::Vector3 velocity;
};

void WriteSnapshotEntry(std::vector<uint8_t>& out, const SnapshotEntry& entry);
/// Fields outside the read mask keep their defaults.
SnapshotEntry ReadSnapshotEntry(const uint8_t* data, uint32_t& cursor, uint32_t limit);

/// Appends a whole EntitySnapshot payload: the entry count, then entries in order until the payload is longer than
/// kSnapshotPayloadSoftLimit or all are in. Returns how many went in.
uint16_t WriteSnapshotPayload(std::vector<uint8_t>& out, std::span<const SnapshotEntry> entries);
/// Reads entries.size() entries into entries, as that many calls of ReadSnapshotEntry would.
void ReadSnapshotEntries(const uint8_t* data, uint32_t& cursor, uint32_t limit, std::span<SnapshotEntry> entries);

} // namespace Orvek::Networking
