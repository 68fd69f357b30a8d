#include "Networking/NetworkSerializer.h"

#include <cstring>

#include "Logging/Logger.h"

namespace Orvek::Networking {

namespace {

constexpr std::size_t kMaxStringBytes = 255;

uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// The longest start of text of at most kMaxStringBytes bytes that does not end inside a UTF-8 character.
std::size_t WholeCharacterCut(const std::string& text)
{
    std::size_t cut = kMaxStringBytes;
    // Step back over continuation bytes (10xxxxxx): the byte at the cut then starts a character.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

} // namespace

uint32_t MinimumPayloadSize(uint8_t messageType)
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

void WriteU8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

void WriteU16(std::vector<uint8_t>& out, uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 2);
}

void WriteU32(std::vector<uint8_t>& out, uint32_t value)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

void WriteFloat(std::vector<uint8_t>& out, float value) { WriteU32(out, FloatBits(value)); }

void WriteVec3(std::vector<uint8_t>& out, const Math::Vector3& value)
{
    WriteFloat(out, value.x);
    WriteFloat(out, value.y);
    WriteFloat(out, value.z);
}

void WriteQuat(std::vector<uint8_t>& out, const Math::Quaternion& value)
{
    WriteFloat(out, value.x);
    WriteFloat(out, value.y);
    WriteFloat(out, value.z);
    WriteFloat(out, value.w);
}

void WriteString(std::vector<uint8_t>& out, const std::string& text)
{
    std::size_t length = text.size();
    if (length > kMaxStringBytes) {
        ORVEK_LOG_WARN(NET, "WriteString truncating string from %u to 255 bytes", static_cast<unsigned>(length));
        length = WholeCharacterCut(text);
    }
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void WritePacketHeader(std::vector<uint8_t>& out, const PacketHeader& header)
{
    WriteU8(out, header.messageType);
    WriteU16(out, header.sequence);
    WriteU16(out, header.ack);
    WriteU32(out, header.ackBits);
    WriteU8(out, header.senderId);
    WriteU16(out, header.payloadSize);
}

uint8_t ReadU8(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    if (cursor >= limit) {
        return 0;
    }
    return data[cursor++];
}

uint16_t ReadU16(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    if (cursor >= limit || limit - cursor < 2) {
        cursor = limit;
        return 0;
    }
    const uint16_t value = static_cast<uint16_t>((data[cursor] << 8) | data[cursor + 1]);
    cursor += 2;
    return value;
}

uint32_t ReadU32(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    if (cursor >= limit || limit - cursor < 4) {
        cursor = limit;
        return 0;
    }
    const uint32_t value = (uint32_t{data[cursor]} << 24) | (uint32_t{data[cursor + 1]} << 16) |
                           (uint32_t{data[cursor + 2]} << 8) | uint32_t{data[cursor + 3]};
    cursor += 4;
    return value;
}

float ReadFloat(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    const uint32_t bits = ReadU32(data, cursor, limit);
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

Math::Vector3 ReadVec3(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    Math::Vector3 value;
    value.x = ReadFloat(data, cursor, limit);
    value.y = ReadFloat(data, cursor, limit);
    value.z = ReadFloat(data, cursor, limit);
    return value;
}

Math::Quaternion ReadQuat(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    Math::Quaternion value;
    value.x = ReadFloat(data, cursor, limit);
    value.y = ReadFloat(data, cursor, limit);
    value.z = ReadFloat(data, cursor, limit);
    value.w = ReadFloat(data, cursor, limit);
    return value;
}

std::string ReadString(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    const uint32_t length = ReadU8(data, cursor, limit);
    if (cursor > limit || limit - cursor < length) {
        cursor = limit;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(data + cursor), length);
    cursor += length;
    return text;
}

PacketHeader ReadPacketHeader(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    PacketHeader header;
    header.messageType = ReadU8(data, cursor, limit);
    header.sequence = ReadU16(data, cursor, limit);
    header.ack = ReadU16(data, cursor, limit);
    header.ackBits = ReadU32(data, cursor, limit);
    header.senderId = ReadU8(data, cursor, limit);
    header.payloadSize = ReadU16(data, cursor, limit);
    return header;
}

void WriteEntitySpawn(std::vector<uint8_t>& out, const EntitySpawnMessage& spawn)
{
    WriteU32(out, spawn.networkId);
    WriteU8(out, spawn.ownerId);
    WriteVec3(out, spawn.position);
    WriteQuat(out, spawn.rotation);
    WriteVec3(out, spawn.scale);
}

EntitySpawnMessage ReadEntitySpawn(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    EntitySpawnMessage spawn;
    spawn.networkId = ReadU32(data, cursor, limit);
    spawn.ownerId = ReadU8(data, cursor, limit);
    spawn.position = ReadVec3(data, cursor, limit);
    spawn.rotation = ReadQuat(data, cursor, limit);
    spawn.scale = ReadVec3(data, cursor, limit);
    return spawn;
}

void WriteSnapshotEntry(std::vector<uint8_t>& out, const SnapshotEntry& entry)
{
    WriteU32(out, entry.networkId);
    WriteU8(out, entry.fieldMask);
    WriteU32(out, entry.snapshotNumber);
    if ((entry.fieldMask & kSnapshotPosition) != 0) {
        WriteVec3(out, entry.position);
    }
    if ((entry.fieldMask & kSnapshotRotation) != 0) {
        WriteQuat(out, entry.rotation);
    }
    if ((entry.fieldMask & kSnapshotScale) != 0) {
        WriteVec3(out, entry.scale);
    }
    if ((entry.fieldMask & kSnapshotVelocity) != 0) {
        WriteVec3(out, entry.velocity);
    }
}

SnapshotEntry ReadSnapshotEntry(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    SnapshotEntry entry;
    entry.networkId = ReadU32(data, cursor, limit);
    entry.fieldMask = ReadU8(data, cursor, limit);
    entry.snapshotNumber = ReadU32(data, cursor, limit);
    if ((entry.fieldMask & kSnapshotPosition) != 0) {
        entry.position = ReadVec3(data, cursor, limit);
    }
    if ((entry.fieldMask & kSnapshotRotation) != 0) {
        entry.rotation = ReadQuat(data, cursor, limit);
    }
    if ((entry.fieldMask & kSnapshotScale) != 0) {
        entry.scale = ReadVec3(data, cursor, limit);
    }
    if ((entry.fieldMask & kSnapshotVelocity) != 0) {
        entry.velocity = ReadVec3(data, cursor, limit);
    }
    return entry;
}

} // namespace Orvek::Networking
