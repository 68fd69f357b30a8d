/*
 * Turns the protocol's values into bytes and back. Writers first grow the output by the exact size
 * of a value and then store into the new bytes; readers compare the bytes left with the bytes
 * needed before they touch the data. Snapshot entries have two readers: one checks the size of the
 * whole entry once, the other goes field by field and takes over when the entry is cut short.
 * Nothing on the wire names a field, so each writer and its reader must keep the same order and
 * widths.
 */
#include "Networking/NetworkSerializer.h"

#include <cstring>

#include "Logging/Logger.h"

namespace Orvek::Networking {

namespace {

// The length travels in one byte, so 255 is the largest it can state.
constexpr std::size_t kMaxStringBytes = 255;

uint32_t FloatBits(float value)
{
    // Copied with memcpy because reading a float through an integer pointer breaks the aliasing
    // rules. 1.0f gives 0x3F800000.
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The inverse of FloatBits. Zero bits give 0.0f, which is how a missing float comes to read as 0.
float BitsFloat(uint32_t bits)
{
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

/// Grows out by count bytes and returns where they start.
uint8_t* Append(std::vector<uint8_t>& out, std::size_t count)
{
    // Kept as an offset because resize may move the storage. The returned pointer holds only until
    // out grows again.
    const std::size_t at = out.size();
    out.resize(at + count);
    return out.data() + at;
}

// Needs 12 writable bytes at out; the callers size the buffer beforehand.
inline void StoreVec3(uint8_t* out, const Math::Vector3& value)
{
    Store32(out, FloatBits(value.x));
    Store32(out + 4, FloatBits(value.y));
    Store32(out + 8, FloatBits(value.z));
}

// Takes 16 bytes with w last, the order LoadQuat expects.
inline void StoreQuat(uint8_t* out, const Math::Quaternion& value)
{
    Store32(out, FloatBits(value.x));
    Store32(out + 4, FloatBits(value.y));
    Store32(out + 8, FloatBits(value.z));
    Store32(out + 12, FloatBits(value.w));
}

// Checks no bounds: the caller must know that 12 bytes are there.
inline Math::Vector3 LoadVec3(const uint8_t* in)
{
    return {BitsFloat(Load32(in)), BitsFloat(Load32(in + 4)), BitsFloat(Load32(in + 8))};
}

inline Math::Quaternion LoadQuat(const uint8_t* in)
{
    return {BitsFloat(Load32(in)), BitsFloat(Load32(in + 4)), BitsFloat(Load32(in + 8)), BitsFloat(Load32(in + 12))};
}

/// The bytes of a snapshot entry with this field mask.
uint32_t SnapshotEntrySize(uint8_t mask)
{
    // The fixed 9 bytes are id (4), mask (1) and snapshot number (4). Mask 3 gives 9 + 12 + 16 =
    // 37, mask 15 gives 49; bits above the four known ones add nothing.
    return 9 + ((mask & kSnapshotPosition) != 0 ? 12 : 0) + ((mask & kSnapshotRotation) != 0 ? 16 : 0) +
           ((mask & kSnapshotScale) != 0 ? 12 : 0) + ((mask & kSnapshotVelocity) != 0 ? 12 : 0);
}

/// Writes the entry's bytes at at; returns where they end.
inline uint8_t* StoreSnapshotEntry(uint8_t* at, const SnapshotEntry& entry)
{
    // Writes exactly SnapshotEntrySize(entry.fieldMask) bytes, so that function and this one must
    // change together.
    Store32(at, entry.networkId);
    at[4] = entry.fieldMask;
    Store32(at + 5, entry.snapshotNumber);
    at += 9;
    if ((entry.fieldMask & kSnapshotPosition) != 0) {
        StoreVec3(at, entry.position);
        at += 12;
    }
    if ((entry.fieldMask & kSnapshotRotation) != 0) {
        StoreQuat(at, entry.rotation);
        at += 16;
    }
    if ((entry.fieldMask & kSnapshotScale) != 0) {
        StoreVec3(at, entry.scale);
        at += 12;
    }
    if ((entry.fieldMask & kSnapshotVelocity) != 0) {
        StoreVec3(at, entry.velocity);
        at += 12;
    }
    return at;
}

/// Reads the entry at the cursor into entry (fields outside its mask untouched) when all its bytes are there;
/// false, with nothing read, otherwise.
inline bool LoadWholeSnapshotEntry(const uint8_t* data, uint32_t& cursor, uint32_t limit, SnapshotEntry& entry)
{
    // The first test keeps the unsigned subtraction from wrapping; the second makes sure the mask
    // at offset 4 can be read.
    if (cursor >= limit || limit - cursor < 9) {
        return false;
    }
    const uint8_t* in = data + cursor;
    // The size follows from the mask just received. Mask 5 needs 9 + 12 + 12 = 33 bytes, so with
    // 20 left the entry is refused and the cursor stays at its start.
    const uint32_t size = SnapshotEntrySize(in[4]);
    if (limit - cursor < size) {
        return false;
    }
    entry.networkId = Load32(in);
    entry.fieldMask = in[4];
    entry.snapshotNumber = Load32(in + 5);
    in += 9;
    if ((entry.fieldMask & kSnapshotPosition) != 0) {
        entry.position = LoadVec3(in);
        in += 12;
    }
    if ((entry.fieldMask & kSnapshotRotation) != 0) {
        entry.rotation = LoadQuat(in);
        in += 16;
    }
    if ((entry.fieldMask & kSnapshotScale) != 0) {
        entry.scale = LoadVec3(in);
        in += 12;
    }
    if ((entry.fieldMask & kSnapshotVelocity) != 0) {
        entry.velocity = LoadVec3(in);
    }
    cursor += size;
    return true;
}

/// The longest start of text of at most kMaxStringBytes bytes that does not end inside a UTF-8 character.
std::size_t WholeCharacterCut(const std::string& text)
{
    // Needs a text longer than 255 bytes, so that text[255] exists. If a three-byte character
    // fills bytes 254 to 256, byte 255 is a continuation byte and the cut moves back to 254,
    // dropping the character whole.
    std::size_t cut = kMaxStringBytes;
    // Step back over continuation bytes (10xxxxxx): the byte at the cut then starts a character.
    while (cut > 0 && (static_cast<uint8_t>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

} // namespace

void WriteU8(std::vector<uint8_t>& out, uint8_t value) { out.push_back(value); }

void WriteU16(std::vector<uint8_t>& out, uint16_t value) { Store16(Append(out, 2), value); }

void WriteU32(std::vector<uint8_t>& out, uint32_t value) { Store32(Append(out, 4), value); }

void WriteFloat(std::vector<uint8_t>& out, float value) { Store32(Append(out, 4), FloatBits(value)); }

void WriteVec3(std::vector<uint8_t>& out, const Math::Vector3& value) { StoreVec3(Append(out, 12), value); }

void WriteQuat(std::vector<uint8_t>& out, const Math::Quaternion& value) { StoreQuat(Append(out, 16), value); }

void WriteString(std::vector<uint8_t>& out, const std::string& text)
{
    std::size_t length = text.size();
    if (length > kMaxStringBytes) {
        ORVEK_LOG_WARN(NET, "WriteString truncating string from %u to 255 bytes", static_cast<unsigned>(length));
        length = WholeCharacterCut(text);
    }
    // The length is at most 255 by now, so the cast loses nothing.
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void WritePacketHeader(std::vector<uint8_t>& out, const PacketHeader& header)
{
    EncodePacketHeader(Append(out, kPacketHeaderSize), header);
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
        // Leftover bytes are skipped, so a later, narrower read cannot take half of this value for
        // its own field.
        cursor = limit;
        return 0;
    }
    const uint16_t value = Load16(data + cursor);
    cursor += 2;
    return value;
}

uint32_t ReadU32(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    if (cursor >= limit || limit - cursor < 4) {
        cursor = limit;
        return 0;
    }
    const uint32_t value = Load32(data + cursor);
    cursor += 4;
    return value;
}

float ReadFloat(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    return BitsFloat(ReadU32(data, cursor, limit));
}

Math::Vector3 ReadVec3(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    // Each component is checked by itself: a payload that ends after x keeps x and gives 0 for y
    // and z.
    Math::Vector3 value;
    value.x = ReadFloat(data, cursor, limit);
    value.y = ReadFloat(data, cursor, limit);
    value.z = ReadFloat(data, cursor, limit);
    return value;
}

Math::Quaternion ReadQuat(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    // A missing rotation reads as four zeros, w included, which is not the identity.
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
    // A length byte of 10 with 4 bytes left gives an empty text. At the limit ReadU8 has returned
    // 0, so the text is empty there too.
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
    if (cursor <= limit && limit - cursor >= kPacketHeaderSize) {
        header = DecodePacketHeader(data + cursor);
        cursor += kPacketHeaderSize;
        return header;
    }
    // Reached only with fewer than 12 bytes left. With 6, the type, sequence and ack are read,
    // ackBits finds one byte where it needs four, and everything from there on is 0.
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
    // 4 + 1 + 12 + 16 + 12 = 45 bytes, the minimum that MinimumPayloadSize sets for this message.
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
    // A scale cut off the payload reads as 0, not as the struct's default of 1.
    spawn.scale = ReadVec3(data, cursor, limit);
    return spawn;
}

void WriteSnapshotEntry(std::vector<uint8_t>& out, const SnapshotEntry& entry)
{
    StoreSnapshotEntry(Append(out, SnapshotEntrySize(entry.fieldMask)), entry);
}

uint16_t WriteSnapshotPayload(std::vector<uint8_t>& out, std::span<const SnapshotEntry> entries)
{
    // Measured first, so that the payload grows once.
    std::size_t size = 2;
    uint16_t count = 0;
    // The size is tested before an entry is added, so the last one may pass the limit, by 49 bytes
    // at most: 1349 with the count, 1361 with the header. Full entries stop at 27, where 2 + 27 *
    // 49 = 1325. Without entries the payload is just a count of 0.
    while (count < entries.size() && size <= kSnapshotPayloadSoftLimit) {
        size += SnapshotEntrySize(entries[count++].fieldMask);
    }
    uint8_t* at = Append(out, size);
    Store16(at, count);
    at += 2;
    // Must cover exactly the entries measured above, as at runs through the bytes reserved for
    // them.
    for (const SnapshotEntry& entry : entries.first(count)) {
        at = StoreSnapshotEntry(at, entry);
    }
    return count;
}

SnapshotEntry ReadSnapshotEntry(const uint8_t* data, uint32_t& cursor, uint32_t limit)
{
    SnapshotEntry entry;
    // A whole entry in the payload is read straight; a cut one field by field, so what is missing reads as 0.
    if (LoadWholeSnapshotEntry(data, cursor, limit, entry)) {
        return entry;
    }
    // The failed attempt left the cursor at the start of the entry, so the fields are read from
    // there.
    entry.networkId = ReadU32(data, cursor, limit);
    entry.fieldMask = ReadU8(data, cursor, limit);
    entry.snapshotNumber = ReadU32(data, cursor, limit);
    // If the payload ended before the mask, the mask is 0 and the vectors keep their defaults.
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

void ReadSnapshotEntries(const uint8_t* data, uint32_t& cursor, uint32_t limit, std::span<SnapshotEntry> entries)
{
    for (SnapshotEntry& entry : entries) {
        // Loading leaves fields outside the mask untouched, so without this reset a reused element
        // would keep the values of an earlier entity.
        entry = SnapshotEntry{};
        if (!LoadWholeSnapshotEntry(data, cursor, limit, entry)) {
            entry = ReadSnapshotEntry(data, cursor, limit);
        }
    }
}

} // namespace Orvek::Networking
