#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Networking/NetworkSerializer.h"
#include "Support/LogCapture.h"

namespace Orvek::Networking {
namespace {

using Bytes = std::vector<uint8_t>;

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
    WritePacketHeader(ping, PacketHeader{5, 0x0102, 0x0304, 0x05060708, 9, 0});
    Bytes vector;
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
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 5), Hex({0, 0, 0, 7, 3}));
    uint32_t cursor = 0;
    const EntitySpawnMessage read = ReadEntitySpawn(bytes.data(), cursor, 45);
    EXPECT_EQ(cursor, 45u);
    EXPECT_EQ(read.networkId, 7u);
    EXPECT_EQ(read.ownerId, 3);
    EXPECT_FLOAT_EQ(read.rotation.w, 0.8f);
    EXPECT_FLOAT_EQ(read.scale.y, 2.0f);

    const struct {
        uint8_t mask;
        std::size_t size;
    } entries[] = {{1, 21}, {2, 25}, {7, 49}, {15, 61}};
    for (const auto& entry : entries) {
        SnapshotEntry written;
        written.networkId = 42;
        written.fieldMask = entry.mask;
        written.snapshotNumber = 9;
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

TEST(NetworkSerializer, LongTextsAreCutToWholeCharacters)
{
    std::string threeByte;
    while (threeByte.size() < 300) {
        threeByte += "\xE2\x82\xAC"; // the euro sign
    }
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

    const Bytes promise = Hex({10, 'a', 'b', 'c'});
    cursor = 0;
    EXPECT_EQ(ReadString(promise.data(), cursor, 4), "") << "a length promising too much";
    EXPECT_EQ(cursor, 4u);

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
