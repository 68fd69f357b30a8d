#include "Logging/LogHoldBack.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Orvek::LogCategory;
using Orvek::LogHoldBack;
using Orvek::LogLevel;
using Orvek::LogOrigin;
using Orvek::LogPlace;

namespace {

constexpr auto kBurst = static_cast<uint32_t>(LogHoldBack::kBurstLines);

LogPlace At(const char* file, uint32_t line, LogOrigin origin = {})
{
    return {LogLevel::WARN, LogCategory::RENDER, file, line, "Orvek::Mesh::Load", origin};
}

/// Admits report count times at now; the number written.
uint32_t AdmitMany(LogHoldBack& holdBack, const LogPlace& report, uint32_t count, double now)
{
    uint32_t written = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t held = 0;
        written += holdBack.Admit(report, now, held) ? 1 : 0;
    }
    return written;
}

std::vector<LogHoldBack::HeldCount> Take(LogHoldBack& holdBack, double now, bool all = false)
{
    std::vector<LogHoldBack::HeldCount> counts;
    holdBack.TakeCounts(now, all, [&](const LogHoldBack::HeldCount& held) { counts.push_back(held); });
    return counts;
}

} // namespace

// A load that names many files from one place is written whole; a place that goes on is held to its rate, and the
// line it is let through with carries the count.
TEST(LogHoldBackTest, APlaceWritesItsBurstThenItsRate)
{
    LogHoldBack holdBack;
    const LogPlace mesh = At("Engine/src/Mesh.cpp", 7);
    EXPECT_EQ(AdmitMany(holdBack, mesh, kBurst, 0.0), kBurst);

    struct Step {
        const char* file;
        uint32_t line;
        double time;
        bool written;
        uint32_t held; ///< the count a written line carries
    };
    // The file's text names the place, not its pointer: a header's line reports from many translation units.
    const std::string sameFile = "Engine/src/Mesh.cpp";
    const Step steps[] = {
        {"Engine/src/Mesh.cpp", 7, 0.0, false, 0},  {sameFile.c_str(), 7, 0.5, false, 0}, // half a line back
        {"Engine/src/Mesh.cpp", 8, 0.5, true, 0},                                         // another line of the file
        {"Engine/src/Other.cpp", 7, 0.5, true, 0}, // the same line of another file
        {"Engine/src/Mesh.cpp", 7, 1.0, true, 2},  // a line back a second later, with the two held
        {"Engine/src/Mesh.cpp", 7, 1.2, false, 0},  {"Engine/src/Mesh.cpp", 7, 2.1, true, 1},
        {"Engine/src/Mesh.cpp", 7, 500.0, true, 0}, // refilled: a burst again
    };
    for (const Step& step : steps) {
        uint32_t held = 1234;
        const bool written = holdBack.Admit(At(step.file, step.line), step.time, held);
        EXPECT_EQ(written, step.written) << step.file << ":" << step.line << " at " << step.time;
        if (written) {
            EXPECT_EQ(held, step.held) << step.file << ":" << step.line << " at " << step.time;
        }
    }
    EXPECT_EQ(AdmitMany(holdBack, mesh, kBurst + 10, 500.0), kBurst - 1);
}

// Whatever the text, 100,000 reports of one place in ten seconds write a few hundred lines, and every report is either
// written or counted in a held count.
TEST(LogHoldBackTest, AFloodWritesAFewHundredLinesAndCountsTheRest)
{
    LogHoldBack holdBack;
    constexpr uint32_t kReports = 100000;
    uint64_t written = 0;
    uint64_t counted = 0;
    for (uint32_t i = 0; i < kReports; ++i) {
        const double now = 10.0 * i / kReports;
        uint32_t held = 0;
        if (holdBack.Admit(At("Engine/src/Spam.cpp", 3), now, held)) {
            ++written;
            counted += held;
        }
        holdBack.TakeCounts(now, false, [&](const LogHoldBack::HeldCount& count) { counted += count.count; });
    }
    for (const LogHoldBack::HeldCount& count : Take(holdBack, 10.0, true)) {
        counted += count.count;
    }
    EXPECT_LE(written, kBurst + 11);
    EXPECT_GE(written, kBurst);
    EXPECT_EQ(written + counted, kReports);
}

// A relayed line (a script's log call) is its origin's place: one script line held back leaves the others alone,
// and the relaying call without an origin is a place of its own.
TEST(LogHoldBackTest, ARelayedLineIsHeldBackByItsOrigin)
{
    LogHoldBack holdBack;
    const LogPlace flood = At("ScriptBindingsCore.cpp", 42, {"scripts/Busy.as", 12});
    EXPECT_EQ(AdmitMany(holdBack, flood, kBurst + 50, 0.0), kBurst);
    const std::string sameSection = "scripts/Busy.as";
    EXPECT_EQ(AdmitMany(holdBack, At("ScriptBindingsCore.cpp", 42, {sameSection.c_str(), 12}), 1, 0.0), 0u);
    EXPECT_EQ(AdmitMany(holdBack, At("ScriptBindingsCore.cpp", 42, {"scripts/Busy.as", 13}), 40, 0.0), 40u);
    EXPECT_EQ(AdmitMany(holdBack, At("ScriptBindingsCore.cpp", 42, {"scripts/Other.as", 12}), 40, 0.0), 40u);
    EXPECT_EQ(AdmitMany(holdBack, At("ScriptBindingsCore.cpp", 42), 40, 0.0), 40u);
    EXPECT_EQ(AdmitMany(holdBack, At("ScriptBindingsCore.cpp", 47, {"scripts/Busy.as", 12}), 40, 0.0), 40u);
}

// A count whose place went quiet is due kQuietSeconds after its last held line, named as its place named itself; at
// shut-down every count is due.
TEST(LogHoldBackTest, AQuietPlaceHandsItsCountOverInALineOfItsOwn)
{
    LogHoldBack holdBack;
    std::string section = "scripts/Busy.as";
    std::string file = "Engine/src/Scripting/ScriptBindingsCore.cpp";
    const LogPlace relay{LogLevel::INFO, LogCategory::SCRIPT, file.c_str(), 42, "Debug_Log", {section.c_str(), 12}};
    AdmitMany(holdBack, relay, kBurst + 5, 1.0);
    AdmitMany(holdBack, At("Engine/src/Mesh.cpp", 7), kBurst + 1, 1.2);
    // The texts are the caller's: a plug-in's may be gone when the count is written.
    section.assign(section.size(), 'x');
    file.assign(file.size(), 'x');

    EXPECT_FALSE(holdBack.CountsDue(1.0 + LogHoldBack::kQuietSeconds - 0.01));
    EXPECT_TRUE(Take(holdBack, 1.0 + LogHoldBack::kQuietSeconds - 0.01).empty());
    ASSERT_TRUE(holdBack.CountsDue(1.0 + LogHoldBack::kQuietSeconds));
    const auto due = Take(holdBack, 1.0 + LogHoldBack::kQuietSeconds);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].count, 5u);
    EXPECT_EQ(due[0].level, LogLevel::INFO);
    EXPECT_EQ(due[0].category, LogCategory::SCRIPT);
    EXPECT_STREQ(due[0].file, "Engine/src/Scripting/ScriptBindingsCore.cpp");
    EXPECT_EQ(due[0].line, 42u);
    EXPECT_STREQ(due[0].function, "Debug_Log");
    EXPECT_STREQ(due[0].origin, "scripts/Busy.as");
    EXPECT_EQ(due[0].originLine, 12u);
    EXPECT_TRUE(Take(holdBack, 1.6).empty()) << "taken once";

    // The next line of that place starts afresh; the other count is still open and shut-down takes it.
    uint32_t held = 99;
    EXPECT_TRUE(holdBack.Admit(relay, 3.0, held));
    EXPECT_EQ(held, 0u);
    const auto last = Take(holdBack, 1.3, true);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].count, 1u);
    EXPECT_STREQ(last[0].origin, "");
    EXPECT_FALSE(holdBack.CountsDue(100.0));
}

// Past kMaxPlaces the idle places are forgotten; a place that holds a count is kept with it.
TEST(LogHoldBackTest, IdlePlacesAreForgottenAndAPlaceThatHoldsLinesKeepsItsCount)
{
    LogHoldBack holdBack;
    AdmitMany(holdBack, At("Engine/src/A.cpp", 10), kBurst + 1, 0.0);
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < 3 * LogHoldBack::kMaxPlaces; ++i) {
        sections.push_back("scripts/Generated" + std::to_string(i) + ".as");
        // Each script line speaks once, then is quiet long enough to refill.
        const double now = 1000.0 * static_cast<double>(i);
        EXPECT_EQ(AdmitMany(holdBack, At("Script.cpp", 5, {sections.back().c_str(), 1}), 1, now), 1u);
        EXPECT_LE(holdBack.PlaceCount(), LogHoldBack::kMaxPlaces + 1);
    }
    uint32_t held = 0;
    EXPECT_TRUE(holdBack.Admit(At("Engine/src/A.cpp", 10), 2e7, held));
    EXPECT_EQ(held, 1u);
}

// A clock that goes back refills from where it is, and a count held at the later time is not kept waiting for it.
TEST(LogHoldBackTest, AClockThatGoesBackDoesNotHoldAPlaceForGood)
{
    LogHoldBack holdBack;
    EXPECT_EQ(AdmitMany(holdBack, At("a.cpp", 1), kBurst + 1, 100.0), kBurst);
    EXPECT_TRUE(holdBack.CountsDue(5.0));
    EXPECT_EQ(Take(holdBack, 5.0).size(), 1u);
    EXPECT_EQ(AdmitMany(holdBack, At("a.cpp", 1), 1, 5.0), 0u) << "the bucket is still empty";
    EXPECT_EQ(AdmitMany(holdBack, At("a.cpp", 1), 1, 6.0), 1u) << "and refills from the earlier time";
}
