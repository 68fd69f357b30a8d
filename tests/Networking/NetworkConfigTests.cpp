/*
 * Checks how NetworkConfig reads a JSON settings file: which fields a text changes, which texts
 * are refused whole, and what is logged. Each case writes a text into a temporary folder, loads it
 * over a record of marked values and compares the result with what the marked record should have
 * become. Loading is an overlay, so keys absent from the file keep what the record held before.
 * The log is captured around the load, because the returned bool alone does not tell a parse
 * failure from a file that could not be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Networking/NetworkConfig.h"
#include "Support/LogCapture.h"
#include "Support/SpecialFiles.h"
#include "Support/TempFolder.h"

namespace Orvek::Networking {
namespace {

/// A record with every field away from its default, so a test sees which fields a file changed.
NetworkConfig Marked()
{
    NetworkConfig config;
    config.port = 1234;
    config.maxPlayers = 8;
    config.serverIP = "10.0.0.1";
    config.syncRate = 0.5f;
    config.burstBytes = 99.0f;
    config.kickOnViolation = false;
    config.interpDelay = 0.25f;
    return config;
}

// Compares the floats exactly, which works because both records get their values from the same
// numbers. A field added to NetworkConfig must be added here too, or a load that wrongly changes
// it goes unseen.
bool Same(const NetworkConfig& a, const NetworkConfig& b)
{
    return a.port == b.port && a.maxPlayers == b.maxPlayers && a.serverIP == b.serverIP && a.syncRate == b.syncRate &&
           a.maxPacketsPerSecond == b.maxPacketsPerSecond && a.maxBytesPerSecond == b.maxBytesPerSecond &&
           a.burstPackets == b.burstPackets && a.burstBytes == b.burstBytes && a.maxViolations == b.maxViolations &&
           a.violationWindowSeconds == b.violationWindowSeconds && a.banSeconds == b.banSeconds &&
           a.kickOnViolation == b.kickOnViolation && a.interpDelay == b.interpDelay &&
           a.predictionCorrectionSpeed == b.predictionCorrectionSpeed;
}

TEST(NetworkConfig, FileTextsSetTheirFields)
{
    // Each case edits a marked copy, so it names just the fields its text should touch. The last
    // one replaces the whole record by position, so its values follow the declaration order of
    // NetworkConfig. Worked numbers for the port: 70000 - 65536 = 4464, and 1e30 first becomes
    // 2147483647 (0x7FFFFFFF), whose low 16 bits are 65535.
    const struct {
        const char* what;
        const char* text;
        void (*expect)(NetworkConfig&); // the marked record with the file's changes
    } cases[] = {
        {"an empty object", "{}", [](NetworkConfig&) {}},
        {"an array", "[1, 2]", [](NetworkConfig&) {}},
        {"a number", "42", [](NetworkConfig&) {}},
        {"one key of a group", R"({"rateLimit": {"burstBytes": 10}})", [](NetworkConfig& c) { c.burstBytes = 10; }},
        {"a group that is no object is skipped", R"({"rateLimit": 5, "security": {"maxViolations": 3}})",
         [](NetworkConfig& c) { c.maxViolations = 3; }},
        {"fractions are cut toward zero", R"({"maxPlayers": 4.9})", [](NetworkConfig& c) { c.maxPlayers = 4; }},
        {"true is 1", R"({"maxPlayers": true})", [](NetworkConfig& c) { c.maxPlayers = 1; }},
        {"the port keeps its low 16 bits", R"({"port": 70000})", [](NetworkConfig& c) { c.port = 4464; }},
        {"a sync rate of 0", R"({"syncRate": 0})", [](NetworkConfig& c) { c.syncRate = 0.0f; }},
        {"huge whole numbers saturate", R"({"maxPlayers": 1e30, "security": {"maxViolations": -1e30}})",
         [](NetworkConfig& c) {
             c.maxPlayers = 2147483647;
             c.maxViolations = -2147483647 - 1;
         }},
        {"a huge port saturates, then keeps its low bits", R"({"port": 1e30})",
         [](NetworkConfig& c) { c.port = 65535; }},
        {"text after the value", R"({"serverIP": "192.168.1.2"} trailing words)",
         [](NetworkConfig& c) { c.serverIP = "192.168.1.2"; }},
        {"every key",
         R"({"port": 9000, "maxPlayers": 4, "serverIP": "1.2.3.4", "syncRate": 0.1, "unknown": 1,
             "rateLimit": {"maxPacketsPerSecond": 1, "maxBytesPerSecond": 2, "burstPackets": 3, "burstBytes": 4},
             "security": {"maxViolations": 5, "violationWindowSeconds": 6, "banSeconds": 7, "kickOnViolation": true},
             "interpolation": {"interpDelay": 0.2, "predictionCorrectionSpeed": 8}})",
         [](NetworkConfig& c) { c = NetworkConfig{9000, 4, "1.2.3.4", 0.1f, 1, 2, 3, 4, 5, 6, 7, true, 0.2f, 8}; }},
    };
    Testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.WriteFile("network_settings.json", c.text).string();
        NetworkConfig config = Marked();
        NetworkConfig expected = Marked();
        c.expect(expected);
        // Made anew for each case: the path is the same throughout, so an earlier case's line
        // would otherwise satisfy the check below.
        Testing::LogCapture log;
        EXPECT_TRUE(config.LoadFromFile(path)) << c.what;
        EXPECT_TRUE(Same(config, expected)) << c.what;
        EXPECT_TRUE(log.Contains("NetworkConfig: Loaded settings from '" + path + "'")) << c.what;
    }
}

TEST(NetworkConfig, UnusableFilesChangeNothing)
{
    // A refused file must leave no trace. The case with port 9 before a bad maxPlayers shows it
    // best: the port is valid and comes first, yet must still be 1234 afterwards, so a load cannot
    // keep the keys it read before the error.
    const struct {
        const char* what;
        const char* text;
        const char* line;
    } cases[] = {
        {"an empty file", "", "NetworkConfig: Failed to parse"},
        {"a syntax error", "{\"port\": }", "NetworkConfig: Failed to parse"},
        {"a comment", "{\"port\": 1 /* no */}", "NetworkConfig: Failed to parse"},
        {"a string for the port", R"({"port": "7777"})", "NetworkConfig: Failed to parse"},
        {"a string after a valid key", R"({"port": 9, "maxPlayers": "4"})", "NetworkConfig: Failed to parse"},
        {"a number for the address", R"({"serverIP": 1})", "NetworkConfig: Failed to parse"},
        {"a number for the kick switch", R"({"security": {"kickOnViolation": 1}})", "NetworkConfig: Failed to parse"},
    };
    Testing::TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.WriteFile("network_settings.json", c.text).string();
        NetworkConfig config = Marked();
        Testing::LogCapture log;
        EXPECT_FALSE(config.LoadFromFile(path)) << c.what;
        EXPECT_TRUE(Same(config, Marked())) << c.what;
        // The opening parenthesis at the end requires that a reason follows the path.
        EXPECT_TRUE(log.Contains(std::string(c.line) + " '" + path + "' (")) << c.what;
        EXPECT_FALSE(log.Contains("Loaded settings")) << c.what;
    }
}

TEST(NetworkConfig, MissingFilesAreSilentAndOtherKindsAreRefused)
{
    Testing::TempFolder folder;
    NetworkConfig config = Marked();
    {
        Testing::LogCapture log;
        // Neither the folder nor the file exists. That is an ordinary state, so it gives false
        // without a log line, unlike the kinds below.
        EXPECT_FALSE(config.LoadFromFile((folder / "config/network_settings.json").string()));
        EXPECT_TRUE(log.Lines().empty());
    }
    std::filesystem::create_directories(folder / "a folder");
    // One byte over 1 MiB, 1048577 in all. Expecting the open message for it, not the parse one,
    // pins the size check before any parsing.
    folder.WriteFile("too large", std::string(1024 * 1024 + 1, ' '));
    std::vector<const char*> names = {"a folder", "too large"};
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did not
    // check the kind of file would hang here. Where none can be made, the case is left out.
    if (Testing::MakeFifo(folder / "a fifo")) {
        names.push_back("a fifo");
    }
    for (const char* name : names) {
        const std::string path = (folder / name).string();
        Testing::LogCapture log;
        EXPECT_FALSE(config.LoadFromFile(path)) << name;
        EXPECT_TRUE(log.Contains("NetworkConfig: Failed to open '" + path + "' for reading")) << name;
    }
    EXPECT_TRUE(Same(config, Marked()));
}

TEST(NetworkConfig, TwoLoadsOverwriteOnlyTheirKeys)
{
    Testing::TempFolder folder;
    NetworkConfig config;
    ASSERT_TRUE(config.LoadFromFile(folder.WriteFile("a.json", R"({"maxPlayers": 2, "syncRate": 1})").string()));
    ASSERT_TRUE(config.LoadFromFile(folder.WriteFile("b.json", R"({"maxPlayers": 3})").string()));
    EXPECT_EQ(config.maxPlayers, 3);
    EXPECT_FLOAT_EQ(config.syncRate, 1.0f);
}

TEST(NetworkConfig, TheDefaultPathIsUnderTheWorkingDirectory)
{
    EXPECT_EQ(NetworkConfig::GetDefaultPath(),
              (std::filesystem::current_path() / "config" / "network_settings.json").string());
}

} // namespace
} // namespace Orvek::Networking
