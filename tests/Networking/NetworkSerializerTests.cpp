/*
 * Checks the serializer from both ends: the exact bytes the writers append to a vector, and what
 * the readers make of a buffer, a cursor and a limit. Numbers go out high byte first, which the
 * fixed byte lists pin down. The batched snapshot functions are held against the single-entry
 * ones, so the size and round-trip checks of single entries also carry the batch comparison. The
 * last tests cover text that outgrows its length byte and buffers that end too early.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NetworkSerializer.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Bytes = std::vector<uint8_t>;

// The parentheses pick the iterator-range constructor, which converts each int to a byte. Values
// have to stay within 0 to 255, since a larger one would lose its high bits without an error.
Bytes Hex(std::initializer_list<int> values) { return Bytes(values.begin(), values.end()); }

TEST(NetworkSerializer, WritesTheWireBytes)
{
    struct Case {
        const char* what;
        Bytes written;
        Bytes expected;
    };
    Bytes quaternion;
    WriteQuat(quaternion, Math::Quaternion{});
    Bytes ping;
    // Distinct digits show order and width: 1 byte of type, 2 and 2, then 4 for 0x05060708, 1 for
    // the 9 and 2 for the payload size, 12 in all. Swapped fields or a low byte first would break
    // the run.
    WritePacketHeader(ping, PacketHeader{5, 0x0102, 0x0304, 0x05060708, 9, 0});
    Bytes vector;
    // As IEEE 754 singles these are 0x3F800000, 0xC0000000 and 0x3F000000, so the sign and the
    // component order both show in the expected bytes.
    WriteVec3(vector, Math::Vector3{1.0f, -2.0f, 0.5f});
    const std::vector<Case> cases = {
        {"identity quaternion", quaternion, Hex({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x3F, 0x80, 0, 0})},
        {"ping header", ping, Hex({5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0})},
        {"vector", vector, Hex({0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0, 0x3F, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.written, c.expected) << c.what;
    }
}

TEST(NetworkSerializer, SpawnAndSnapshotEntriesHaveTheirSizesAndRoundTrip)
{
    EntitySpawnMessage spawn{7, 3, {1, 2, 3}, {0, 0, 0.6f, 0.8f}, {2, 2, 2}};
    Bytes bytes;
    WriteEntitySpawn(bytes, spawn);
    // 4 bytes of network id, 1 of owner id, then 12, 16 and 12 for position, rotation and scale. A
    // wrong size has to stop the test, because the read below is told that 45 bytes exist.
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), Hex({0, 0, 0, 7, 3}));
    uint32_t cursor = 0;
    const EntitySpawnMessage read = ReadEntitySpawn(bytes.data(), cursor, 45);
    EXPECT_EQ(cursor, 45u);
    EXPECT_EQ(read.networkId, 7u);
    EXPECT_EQ(read.ownerId, 3);
    EXPECT_FLOAT_EQ(read.rotation.w, 0.8f);
    EXPECT_FLOAT_EQ(read.scale.y, 2.0f);

    // Id, mask and snapshot number take 9 bytes. Bit 1 adds 12 for position, 2 adds 16 for
    // rotation, 4 adds 12 for scale and 8 adds 12 for velocity, so mask 7 gives 9 + 12 + 16 + 12 =
    // 49.
    const struct {
        uint8_t mask;
        std::size_t size;
    } entries[] = {{1, 21}, {2, 25}, {7, 49}, {15, 61}};
    for (const auto& entry : entries) {
        SnapshotEntry written;
        written.networkId = 42;
        written.fieldMask = entry.mask;
        written.snapshotNumber = 9;
        // Every field is filled whatever the mask says, so a zero read back below shows that the
        // field was left out.
        written.position = {1, 2, 3};
        written.rotation = {0, 1, 0, 0};
        written.scale = {4, 5, 6};
        written.velocity = {7, 8, 9};
        Bytes out;
        WriteSnapshotEntry(out, written);
        EXPECT_EQ(out.size(), entry.size) << "mask " << int{entry.mask};
        uint32_t at = 0;
        const SnapshotEntry back = ReadSnapshotEntry(out.data(), at, static_cast<uint32_t>(out.size()));
        EXPECT_EQ(at, out.size());
        EXPECT_EQ(back.networkId, 42u);
        EXPECT_EQ(back.snapshotNumber, 9u);
        EXPECT_FLOAT_EQ(back.position.x, (entry.mask & 1) != 0 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(back.rotation.y, (entry.mask & 2) != 0 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(back.velocity.z, (entry.mask & 8) != 0 ? 9.0f : 0.0f);
    }
}

/// The bytes entry by entry: the count, then each entry while the payload is within the soft limit.
Bytes SnapshotPayloadByEntries(const std::vector<SnapshotEntry>& entries, uint16_t& count)
{
    Bytes out;
    WriteU16(out, 0);
    count = 0;
    // The limit is tested before each write, so the last entry may run past it: 26 entries of 49
    // bytes end at 1276, still within 1300, and the 27th ends at 1325.
    while (count < entries.size() && out.size() <= kSnapshotPayloadSoftLimit) {
        WriteSnapshotEntry(out, entries[count++]);
    }
    // The count is known only after the loop, so it replaces the two zero bytes reserved at the
    // start.
    out[0] = static_cast<uint8_t>(count >> 8);
    out[1] = static_cast<uint8_t>(count);
    return out;
}

TEST(NetworkSerializer, SnapshotPayloadMatchesItsEntriesWrittenAndReadOneByOne)
{
    const uint8_t masks[] = {1, 2, 7, 15};
    std::vector<SnapshotEntry> mixed;
    for (uint32_t i = 0; i < 80; ++i) {
        SnapshotEntry entry;
        entry.networkId = i + 1;
        // Four entries take 21 + 25 + 49 + 61 = 156 bytes. Eight rounds reach 1250, and three more
        // entries reach 1271, 1296 and 1345, so 35 of the 80 go in.
        entry.fieldMask = masks[i % 4];
        entry.snapshotNumber = 100 + i;
        entry.position = {1.0f * i, 2, 3};
        entry.rotation = {0, 0, 0.6f, 0.8f};
        entry.scale = {4, 5, 6};
        entry.velocity = {7, 8, -1.0f * i};
        mixed.push_back(entry);
    }
    std::vector<SnapshotEntry> full(mixed);
    for (SnapshotEntry& entry : full) {
        entry.fieldMask = 7;
    }
    // 2 + 24 * 49 + 2 * 61 is exactly the soft limit: one more entry still goes in.
    std::vector<SnapshotEntry> atLimit(full.begin(), full.begin() + 30);
    atLimit[24].fieldMask = atLimit[25].fieldMask = 15;
    const struct {
        const char* what;
        std::vector<SnapshotEntry> entries;
        // Zero skips the check against a fixed number and leaves the comparison with the
        // entry-by-entry count.
        std::size_t count;
    } cases[] = {
        {"27 full entries", full, 27}, {"a payload of exactly 1,300 bytes takes one more", atLimit, 27},
        {"mixed masks", mixed, 0},     {"three entries, all in", {full.begin(), full.begin() + 3}, 3},
        {"no entries", {}, 0},
    };
    for (const auto& c : cases) {
        uint16_t expectedCount = 0;
        const Bytes expected = SnapshotPayloadByEntries(c.entries, expectedCount);
        // A byte already in the buffer shows that the limit is measured from the payload's own
        // start. Counting it would put the exact-limit case at 1301 after 26 entries and lose the
        // 27th.
        Bytes payload = Hex({0xAB});
        const uint16_t count = WriteSnapshotPayload(payload, c.entries);
        EXPECT_EQ(count, expectedCount) << c.what;
        if (c.count > 0) {
            EXPECT_EQ(count, c.count) << c.what;
        }
        ASSERT_EQ(payload.front(), 0xAB) << c.what << ": what was in front stays";
        payload.erase(payload.begin());
        EXPECT_EQ(payload, expected) << c.what;
        if (&c == &cases[0]) {
            EXPECT_EQ(payload.size(), 1325u) << "the sender stops past 1,300";
        }

        // Read back whole and cut short in the middle of an entry: as entry by entry, with the same cursor.
        for (const uint32_t limit :
             {static_cast<uint32_t>(payload.size()), static_cast<uint32_t>(payload.size()) / 2}) {
            // Starts behind the two count bytes. Half of 1325 is 662, which holds 13 whole entries
            // (639 bytes) and cuts the 14th. With no entries the half limit is 1, below the
            // cursor, which must still stay at 2.
            uint32_t cursor = 2;
            std::vector<SnapshotEntry> together(count);
            ReadSnapshotEntries(payload.data(), cursor, limit, together);
            uint32_t single = 2;
            for (uint16_t i = 0; i < count; ++i) {
                const SnapshotEntry one = ReadSnapshotEntry(payload.data(), single, limit);
                const SnapshotEntry& both = together[i];
                EXPECT_EQ(both.networkId, one.networkId) << c.what << " entry " << i << " limit " << limit;
                EXPECT_EQ(both.fieldMask, one.fieldMask);
                EXPECT_EQ(both.snapshotNumber, one.snapshotNumber);
                EXPECT_FLOAT_EQ(both.position.x, one.position.x);
                EXPECT_FLOAT_EQ(both.rotation.w, one.rotation.w);
                EXPECT_FLOAT_EQ(both.scale.z, one.scale.z);
                EXPECT_FLOAT_EQ(both.velocity.z, one.velocity.z);
            }
            EXPECT_EQ(cursor, single) << c.what << " limit " << limit;
        }
    }
}

TEST(NetworkSerializer, LongTextsAreCutToWholeCharacters)
{
    std::string threeByte;
    while (threeByte.size() < 300) {
        threeByte += "\xE2\x82\xAC"; // the euro sign
    }
    // 255 is 85 * 3, so the three-byte text ends on a whole character anyway. Here it would split
    // the 128th character, so the cut backs off to 127 * 2 = 254.
    std::string twoByte;
    while (twoByte.size() < 300) {
        twoByte += "\xC3\xA9";
    }
    const struct {
        const char* what;
        std::string text;
        std::size_t written;
        bool warned;
    } cases[] = {
        {"255 ASCII bytes", std::string(255, 'a'), 255, false},
        {"300 ASCII bytes", std::string(300, 'b'), 255, true},
        {"300 bytes of three-byte characters", threeByte, 255, true},
        {"300 bytes of two-byte characters", twoByte, 254, true},
    };
    for (const auto& c : cases) {
        Testing::LogCapture log;
        Bytes out;
        WriteString(out, c.text);
        ASSERT_EQ(out.size(), c.written + 1) << c.what;
        EXPECT_EQ(out[0], c.written) << c.what;
        EXPECT_EQ(std::string(out.begin() + 1, out.end()), c.text.substr(0, c.written)) << c.what;
        // The warning names the 255-byte cap even where only 254 bytes are written.
        EXPECT_EQ(log.Contains("WriteString truncating string from 300 to 255 bytes"), c.warned) << c.what;
    }
}

TEST(NetworkSerializer, ShortReadsGiveZerosAndNeverReadPastTheLimit)
{
    const Bytes bytes = Hex({0x11, 0x22, 0x33, 0x44, 0x55});
    uint32_t cursor = 2;
    EXPECT_EQ(ReadU32(bytes.data(), cursor, 5), 0u) << "a u32 with 3 bytes left";
    EXPECT_EQ(cursor, 5u);
    EXPECT_EQ(ReadU16(bytes.data(), cursor, 5), 0u);
    EXPECT_EQ(ReadString(bytes.data(), cursor, 5), "");
    EXPECT_EQ(cursor, 5u);

    cursor = 5;
    EXPECT_EQ(ReadU8(bytes.data(), cursor, 5), 0u);
    EXPECT_EQ(cursor, 5u) << "ReadU8 at the end keeps the cursor";
    cursor = 4;
    EXPECT_FLOAT_EQ(ReadFloat(bytes.data(), cursor, 5), 0.0f);
    EXPECT_EQ(cursor, 5u) << "the wider readers move it to the limit";

    // The length byte asks for 10 and 3 follow: the partial text is discarded, not returned as
    // "abc".
    const Bytes promise = Hex({10, 'a', 'b', 'c'});
    cursor = 0;
    EXPECT_EQ(ReadString(promise.data(), cursor, 4), "") << "a length promising too much";
    EXPECT_EQ(cursor, 4u);

    // Three bytes cover the type and the sequence; the fields behind them read as zero.
    const Bytes shortHeader = Hex({9, 0, 1});
    cursor = 0;
    const PacketHeader header = ReadPacketHeader(shortHeader.data(), cursor, 3);
    EXPECT_EQ(header.messageType, 9);
    EXPECT_EQ(header.sequence, 1);
    EXPECT_EQ(header.ackBits, 0u);
    EXPECT_EQ(header.payloadSize, 0);
}

} // namespace
} // namespace Orvek::Networking
