/*
 * Checks how named procedures are called over the network and what a receiver does with such a
 * call. The fixture registers two procedures on a table whose sender only records what it is
 * given. One group of checks reads the recorded sendings; the other hands payloads built by
 * CallPayload to Receive and looks at which handlers ran and what was passed on. Target, declared
 * size and the host flag together decide between running, relaying and dropping.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FakeSenders.h"
#include "Networking/RPCTable.h"

namespace Orvek::Networking {
namespace {

using Testing::FakeSender;

/// A call's payload as it travels: hash, target, declared size, data.
std::vector<uint8_t> CallPayload(const std::string& name, uint8_t target, const std::vector<uint8_t>& data,
                                 uint16_t declared)
{
    // The declared size is a separate argument, so a test can announce more data than it appends.
    // The head takes seven bytes: four of hash, one of target and two of size.
    std::vector<uint8_t> payload;
    WriteU32(payload, RPCNameHash(name));
    WriteU8(payload, target);
    WriteU16(payload, declared);
    payload.insert(payload.end(), data.begin(), data.end());
    return payload;
}

/// A table with one unreliable and one reliable procedure, each counting its runs.
class Procedures : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.Register(
            "Jump",
            [this](uint8_t sender, const uint8_t* data, uint32_t size) {
                // Copies the bytes, so the later checks do not depend on how long the pointer
                // stays valid after the handler returns.
                runs.push_back({sender, std::vector<uint8_t>(data, data + size)});
            },
            false);
        table.Register(
            "Score",
            [this](uint8_t sender, const uint8_t*, uint32_t) {
                runs.push_back({sender, {}});
            },
            true);
    }

    struct Run {
        uint8_t sender;
        std::vector<uint8_t> data;
    };

    // Declared before the table, which is built on it.
    FakeSender sender;
    RPCTable table{sender};
    std::vector<Run> runs;
};

TEST_F(Procedures, ACallTravelsAsItsHashTargetAndSizeWithinItsBudget)
{
    const std::vector<uint8_t> data{1, 2, 3};
    table.Call("Jump", 4, data.data(), 3);
    table.CallAll("Score", data.data(), 3);
    // Stops the test here if a sending is missing, since the lines below index both.
    ASSERT_EQ(sender.sent.size(), 2u);
    EXPECT_EQ(sender.sent[0].player, 4);
    EXPECT_FALSE(sender.sent[0].reliable);
    EXPECT_EQ(sender.sent[0].payload, CallPayload("Jump", 4, data, 3));
    EXPECT_EQ(sender.sent[1].player, RPCTable::kEverybody);
    EXPECT_TRUE(sender.sent[1].reliable) << "as registered";
    EXPECT_EQ(sender.sent[1].payload, CallPayload("Score", RPCTable::kEverybody, data, 3));

    // A reliable call's envelope takes three bytes of the datagram: its budget is smaller by them.
    const std::vector<uint8_t> big(RPCTable::MaxDataSize(false), 0);
    // The data holds exactly the unreliable budget. The CallAll below names one byte more than
    // that, so the size must be refused before any data is read.
    table.Call("Score", 4, big.data(), RPCTable::MaxDataSize(true) + 1);
    table.CallAll("Jump", big.data(), RPCTable::MaxDataSize(false) + 1);
    EXPECT_EQ(sender.sent.size(), 2u) << "over the budget nothing is sent";
    // The budget itself is still allowed; only one byte more is refused.
    table.Call("Jump", 4, big.data(), RPCTable::MaxDataSize(false));
    EXPECT_EQ(sender.sent.size(), 3u);
}

TEST_F(Procedures, AReceivedCallRunsWhereItIsMeantAndTheHostPassesItOn)
{
    struct Row {
        const char* what;
        uint8_t target;
        uint16_t declared;
        bool isHost;
        bool runs;
        int relayTo; ///< -1: no relay
    };
    // The local player is 3 and the caller is 2 in every row. The data is two bytes long, so a
    // declared 2 is honest and a declared 9 asks for seven bytes that are not there. The last two
    // rows show that the host checks the size before it relays, so a malformed call does not
    // spread to other players.
    const Row rows[] = {
        {"a call to everybody on a client", RPCTable::kEverybody, 2, false, true, -1},
        {"a call to everybody on the host goes on to the others", RPCTable::kEverybody, 2, true, true,
         RPCTable::kEverybody},
        {"a call to the local player", 3, 2, false, true, -1},
        {"the host forwards a call for another player", 5, 2, true, false, 5},
        {"a client drops a call for another player", 5, 2, false, false, -1},
        {"a declared size past the data runs nothing", 3, 9, false, false, -1},
        {"nor does the host forward it", 5, 9, true, false, -1},
        {"nor relay it to everybody", RPCTable::kEverybody, 9, true, false, -1},
    };
    for (const Row& row : rows) {
        // Both records start empty for each row, so the counts below belong to that row alone.
        sender.sent.clear();
        runs.clear();
        const std::vector<uint8_t> payload = CallPayload("Jump", row.target, {8, 9}, row.declared);
        table.Receive(2, payload.data(), static_cast<uint32_t>(payload.size()), 3, row.isHost);
        ASSERT_EQ(runs.size(), row.runs ? 1u : 0u) << row.what;
        if (row.runs) {
            EXPECT_EQ(runs[0].sender, 2) << row.what;
            EXPECT_EQ(runs[0].data, (std::vector<uint8_t>{8, 9})) << row.what;
        }
        ASSERT_EQ(sender.sent.size(), row.relayTo >= 0 ? 1u : 0u) << row.what;
        if (row.relayTo >= 0) {
            EXPECT_EQ(sender.sent[0].player, row.relayTo) << row.what;
            EXPECT_EQ(sender.sent[0].sender, 2) << row.what << ": in the caller's name";
            EXPECT_EQ(sender.sent[0].payload, payload) << row.what << ": as it came";
        }
    }
}

TEST_F(Procedures, AnUnknownHashRunsNothingAndAHandlerMayReplaceItselfDuringItsRun)
{
    const std::vector<uint8_t> unknown = CallPayload("Nobody", RPCTable::kEverybody, {}, 0);
    table.Receive(1, unknown.data(), static_cast<uint32_t>(unknown.size()), 0, false);
    EXPECT_TRUE(runs.empty());

    // The handler replaces itself while it runs: the table runs it from a copy.
    int replaced = 0;
    // Replacing the entry destroys the stored handler, and with it the captures that the running
    // code still needs for its last push_back.
    table.Register(
        "Grow",
        [&](uint8_t, const uint8_t*, uint32_t) {
            table.Register(
                "Grow", [&](uint8_t, const uint8_t*, uint32_t) { ++replaced; }, false);
            // Many further entries make the table's storage grow during the call, so a reference
            // into it would not be enough to keep the handler alive. These names are never called,
            // so they need no handler.
            for (int i = 0; i < 64; ++i) {
                table.Register("Extra" + std::to_string(i), nullptr, false);
            }
            runs.push_back({0, {}});
        },
        false);
    const std::vector<uint8_t> grow = CallPayload("Grow", RPCTable::kEverybody, {}, 0);
    table.Receive(1, grow.data(), static_cast<uint32_t>(grow.size()), 0, false);
    // The first call ran the old handler to its end, although its entry had been replaced by then.
    EXPECT_EQ(runs.size(), 1u);
    table.Receive(1, grow.data(), static_cast<uint32_t>(grow.size()), 0, false);
    EXPECT_EQ(replaced, 1) << "the next call runs the new handler";
}

} // namespace
} // namespace Orvek::Networking
