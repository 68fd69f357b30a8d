#include "Logging/LogHoldBack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvek::LogHoldBack;

namespace {

struct Report {
    const char* file;
    uint32_t line;
    const char* relayed; ///< the text a relaying place passes on, or null
    double time;
    bool written;
    uint32_t held; ///< the count the written line carries
};

const char* const kTexts[8] = {"t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"};

} // namespace

TEST(LogHoldBackTest, RepeatsOfOnePlaceAreHeldBackWithTheirCount)
{
    constexpr uint32_t kWindow = LogHoldBack::kLinesPerWindow;
    // The file's text names the place, not its pointer: a header's line reports from many translation units.
    const std::string sameFile = "Engine/src/A.cpp";
    std::vector<Report> reports;
    for (uint32_t i = 0; i + 1 < kWindow; ++i) {
        reports.push_back({"Engine/src/A.cpp", 10, nullptr, 0.001 * i, true, 0});
    }
    const std::vector<Report> rest = {
        {sameFile.c_str(), 10, nullptr, 0.04, true, 0},    // the last of the window
        {"Engine/src/A.cpp", 10, nullptr, 0.05, false, 0}, // one more within the second
        {"Engine/src/A.cpp", 10, nullptr, 0.50, false, 0},
        {"Engine/src/A.cpp", 11, nullptr, 0.51, true, 0},   // another line of the same file
        {"Engine/src/B.cpp", 10, nullptr, 0.52, true, 0},   // the same line of another file
        {"Engine/src/A.cpp", 10, "relayed", 0.53, true, 0}, // a relayed text is a place of its own
        {"Engine/src/A.cpp", 10, nullptr, 0.99, false, 0},
        {"Engine/src/A.cpp", 10, nullptr, 1.20, true, 3}, // a new second: the count of the three held back
        {"Engine/src/A.cpp", 10, nullptr, 1.21, true, 0},
        {"Engine/src/A.cpp", 11, nullptr, 1.22, true, 0},
        {"Engine/src/A.cpp", 10, nullptr, 9.00, true, 0}, // nothing held since the last written line
    };
    reports.insert(reports.end(), rest.begin(), rest.end());
    // A relay of many texts (a script's log call) holds back only a text it repeats.
    for (uint32_t i = 0; i < 2 * kWindow + 4; ++i) {
        const bool repeated = i % 2 == 0;
        reports.push_back(
            {"Script.cpp", 5, repeated ? "again" : kTexts[i % 8], 20.0 + 0.001 * i, !repeated || i / 2 < kWindow, 0});
    }
    LogHoldBack holdBack;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const Report& report = reports[i];
        uint32_t held = 1234;
        const bool written = holdBack.Admit(report.file, report.line, report.relayed, report.time, held);
        EXPECT_EQ(written, report.written) << "report " << i;
        if (written) {
            EXPECT_EQ(held, report.held) << "report " << i;
        }
    }
}

// A script that relays a new text every frame adds a place a line: the quiet ones are forgotten, a place that
// holds lines back is kept with its count.
TEST(LogHoldBackTest, QuietPlacesAreForgottenAndAPlaceThatHoldsLinesKeepsItsCount)
{
    LogHoldBack holdBack;
    uint32_t held = 0;
    for (uint32_t i = 0; i <= LogHoldBack::kLinesPerWindow; ++i) {
        holdBack.Admit("Engine/src/A.cpp", 10, nullptr, 0.0, held); // the last one is held back
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 3 * LogHoldBack::kMaxPlaces; ++i) {
        texts.push_back("frame " + std::to_string(i));
        EXPECT_TRUE(holdBack.Admit("Engine/src/Debug.cpp", 5, texts.back().c_str(), 0.01 * double(i), held));
        EXPECT_LE(holdBack.PlaceCount(), LogHoldBack::kMaxPlaces + 1);
    }
    EXPECT_TRUE(holdBack.Admit("Engine/src/A.cpp", 10, nullptr, 1000.0, held));
    EXPECT_EQ(held, 1u);
}

TEST(LogHoldBackTest, AClockThatGoesBackStartsANewWindow)
{
    LogHoldBack holdBack;
    uint32_t held = 0;
    for (uint32_t i = 0; i < LogHoldBack::kLinesPerWindow; ++i) {
        ASSERT_TRUE(holdBack.Admit("a.cpp", 1, nullptr, 100.0, held));
    }
    EXPECT_FALSE(holdBack.Admit("a.cpp", 1, nullptr, 100.0, held));
    // Held back for good otherwise: a window that never ends.
    EXPECT_TRUE(holdBack.Admit("a.cpp", 1, nullptr, 5.0, held));
    EXPECT_EQ(held, 1u);
}
