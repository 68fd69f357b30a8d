#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Math/Quaternion.h"
#include "Math/Vector3.h"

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
uint32_t MinimumPayloadSize(uint8_t messageType);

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
/// Writes the header's 12 bytes at out.
void EncodePacketHeader(uint8_t* out, const PacketHeader& header);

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

} // namespace Orvek::Networking
