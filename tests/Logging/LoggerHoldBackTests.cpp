#include "Logging/LogHoldBack.h"
#include "Logging/LoggerClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/SpecialFiles.h"
#include "Support/TempFolder.h"

// The player's log holds back a place that goes on reporting: these tests drive it on a clock of their own.

namespace fs = std::filesystem;
using Orvek::LogCategory;
using Orvek::Logger;
using Orvek::LogHoldBack;
using Orvek::LogLevel;
using Orvek::LogOrigin;
using Orvek::Testing::ReadFileText;

namespace {

constexpr auto kPlaceBurst = static_cast<std::size_t>(LogHoldBack::kBurstLines);
/// "A few hundred": what ten seconds of one place may write at most.
constexpr std::size_t kFewHundred = 300;

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void Relay(Logger& logger, const LogOrigin& origin, const char* format, ...) ORVEK_PRINTF_FORMAT(3, 4);

/// What a script's Debug_Log does: a text relayed from the script line origin.
void Relay(Logger& logger, const LogOrigin& origin, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    logger.Report(LogLevel::INFO, LogCategory::SCRIPT, "Engine/src/Scripting/ScriptBindingsCore.cpp", 42, "Debug_Log",
                  &origin, format, args);
    va_end(args);
}

/// The lines of a file that contain part.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.find(part) != std::string::npos) {
            found.push_back(line);
        }
    }
    return found;
}

/// The held counts that lines carry, added up.
uint64_t HeldIn(const std::vector<std::string>& lines)
{
    static const std::regex kHeld(R"(\((\d+) similar lines held back\)$)");
    uint64_t held = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_search(line, match, kHeld)) {
            held += std::stoull(match[1]);
        }
    }
    return held;
}

/// How many reports lines stand for: each written one, and every count, which a written line carries or a line of
/// its own ("(function) (n similar lines held back)", a relay's naming its script line first) says.
uint64_t ReportsIn(const std::vector<std::string>& lines)
{
    static const std::regex kOwnLine(R"(\) ([^ ]+:\d+ )?\(\d+ similar lines held back\)$)");
    uint64_t written = 0;
    for (const std::string& line : lines) {
        written += std::regex_search(line, kOwnLine) ? 0 : 1;
    }
    return written + HeldIn(lines);
}

class LoggerHoldBackTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (m_Logger) {
            m_Logger->Shutdown();
        }
    }

    /// A holding-back logger on the test's clock (m_Now), its start-up line off the console.
    Logger& Open(uint64_t rotationBytes = Logger::kRotationBytes)
    {
        m_Logger = std::make_unique<Logger>(rotationBytes, [this] { return m_Now; });
        ::testing::internal::CaptureStdout();
        m_Logger->Initialize(m_Path.string(), true);
        ::testing::internal::GetCapturedStdout();
        return *m_Logger;
    }

    /// Shuts the log down and gives its file's lines.
    std::vector<std::string> Close()
    {
        m_Logger->Shutdown();
        return LinesOf(ReadFileText(m_Path));
    }

    Orvek::Testing::TempFolder m_Folder;
    fs::path m_Path = m_Folder.Path() / "orvek.log";
    double m_Now = 0.0;
    std::unique_ptr<Logger> m_Logger;
};

} // namespace

// A scene whose 40 meshes name 40 missing textures names all of them.
TEST_F(LoggerHoldBackTest, FortyLinesFromOnePlaceInOneFrameAreAllWritten)
{
    Logger& logger = Open();
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 40; ++i) {
        logger.Warn(LogCategory::RENDER, "Engine/src/Renderer/Texture.cpp", 31, "Orvek::Renderer::Texture::Load",
                    "Failed to load texture: textures/mesh%d.png", i);
    }
    const std::string console = ::testing::internal::GetCapturedStdout();
    const auto lines = LinesWith(Close(), "Texture.cpp:31 (Orvek::Renderer::Texture::Load) Failed to load texture: ");
    ASSERT_EQ(lines.size(), 40u);
    for (int i = 0; i < 40; ++i) {
        EXPECT_NE(lines[i].find("textures/mesh" + std::to_string(i) + ".png"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(HeldIn(lines), 0u);
    EXPECT_EQ(LinesWith(LinesOf(console), "Failed to load texture: ").size(), 40u);
}

// 100,000 reports of one place in ten seconds write a few hundred lines, whether the text repeats, varies, or is a
// script's relayed from one of its lines; every report is either written or counted, and an error from another place
// gets through in the middle of it.
TEST_F(LoggerHoldBackTest, AFloodOfOnePlaceWritesAFewHundredLinesAndCountsTheRest)
{
    enum class Flood { SameText, CounterInText, ScriptLine };
    struct Case {
        Flood flood;
        const char* place; ///< what each of its lines holds
    };
    const Case cases[] = {
        {Flood::SameText, "Particles.cpp:9 (Orvek::Particles::Emit) "},
        {Flood::CounterInText, "Particles.cpp:9 (Orvek::Particles::Emit) "},
        {Flood::ScriptLine, "ScriptBindingsCore.cpp:42 (Debug_Log) "},
    };
    constexpr int kReports = 100000;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flood));
        m_Now = 0.0;
        Logger& logger = Open();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < kReports; ++i) {
            m_Now = 10.0 * i / kReports;
            switch (c.flood) {
            case Flood::SameText:
                logger.Info(LogCategory::RENDER, "Engine/src/Particles.cpp", 9, "Orvek::Particles::Emit", "emitting");
                break;
            case Flood::CounterInText:
                logger.Info(LogCategory::RENDER, "Engine/src/Particles.cpp", 9, "Orvek::Particles::Emit", "emitting %d",
                            i);
                break;
            case Flood::ScriptLine: Relay(logger, {"scripts/Busy.as", 12}, "%s", std::to_string(i).c_str()); break;
            }
            if (i == kReports / 2) {
                logger.Error(LogCategory::RENDER, "Engine/src/Device.cpp", 5, "G", "device lost");
                if (c.flood == Flood::ScriptLine) {
                    Relay(logger, {"scripts/Busy.as", 13}, "%s", "another line of the script");
                }
            }
        }
        const std::string console = ::testing::internal::GetCapturedStdout();
        const std::string errors = ::testing::internal::GetCapturedStderr();
        const auto all = Close();
        const auto lines = LinesWith(all, c.place);
        EXPECT_LE(lines.size(), kFewHundred);
        EXPECT_GE(lines.size(), kPlaceBurst);
        // A relayed line does not show its script line: the other line's one report is among them.
        const uint64_t others = c.flood == Flood::ScriptLine ? 1 : 0;
        EXPECT_EQ(ReportsIn(lines), kReports + others);
        EXPECT_LE(LinesWith(LinesOf(console), c.place).size(), kFewHundred);
        EXPECT_EQ(LinesWith(all, "Device.cpp:5 (G) device lost").size(), 1u);
        EXPECT_NE(errors.find("device lost"), std::string::npos);
        if (c.flood == Flood::ScriptLine) {
            EXPECT_EQ(LinesWith(all, "(Debug_Log) another line of the script").size(), 1u);
            EXPECT_FALSE(LinesWith(all, "(Debug_Log) scripts/Busy.as:12 (").empty()) << "the count names the line";
        }
    }
}

// A burst with no later line from its place still leaves its count: a second after it (at the frame loop's flush or
// anyone's next report), or at shut-down, as a line of its own that names the place.
TEST_F(LoggerHoldBackTest, AHeldCountIsWrittenWithoutALaterLineOfItsPlace)
{
    Logger& logger = Open();
    ::testing::internal::CaptureStdout();
    const auto flood = [&](std::size_t lines) {
        for (std::size_t i = 0; i < lines; ++i) {
            logger.Warn(LogCategory::PHYS, "Engine/src/Physics/Body.cpp", 77, "Orvek::Physics::Body::Step",
                        "body %zu tunnels", i);
        }
    };
    const char* const kCount = "[WARN ] [PHYS  ] Body.cpp:77 (Orvek::Physics::Body::Step) (";
    flood(kPlaceBurst + 3);
    m_Now = LogHoldBack::kQuietSeconds - 0.1;
    logger.FlushHeldCounts();
    EXPECT_TRUE(LinesWith(LinesOf(ReadFileText(m_Path)), kCount).empty()) << "not while the place may go on";
    m_Now = 1.0;
    logger.FlushHeldCounts();
    EXPECT_EQ(LinesWith(LinesOf(ReadFileText(m_Path)), std::string(kCount) + "3 similar lines held back)").size(), 1u);

    // Another place's report writes a due count before its own line.
    m_Now = 10.0; // ten lines back
    flood(12);
    m_Now = 11.0;
    logger.Info(LogCategory::GAME, "Engine/src/Game.cpp", 3, "H", "level two");
    // And shut-down writes what is left, a relayed line's count naming the script's line.
    m_Now = 30.0; // twenty back
    flood(24);
    for (std::size_t i = 0; i < kPlaceBurst + 6; ++i) {
        Relay(logger, {"scripts/Busy.as", 20}, "frame %zu", i);
    }
    const auto lines = Close();
    ::testing::internal::GetCapturedStdout();

    const auto indexOf = [&lines](const std::string& part) {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].find(part) != std::string::npos) {
                return i;
            }
        }
        ADD_FAILURE() << "no line holds " << part;
        return lines.size();
    };
    ASSERT_EQ(LinesWith(lines, kCount).size(), 3u);
    EXPECT_EQ(indexOf(std::string(kCount) + "2 similar lines held back)") + 1, indexOf("(H) level two"));
    const std::size_t end = indexOf("Logger shutting down");
    EXPECT_EQ(end + 1, lines.size());
    const std::size_t physics = indexOf(std::string(kCount) + "4 similar lines held back)");
    const std::size_t script = indexOf("[INFO ] [SCRIPT] ScriptBindingsCore.cpp:42 (Debug_Log) scripts/Busy.as:20 "
                                       "(6 similar lines held back)");
    EXPECT_GE(std::min(physics, script) + 2, end);
    EXPECT_LT(std::max(physics, script), end);
}

// Beside a log file the console copy stops where the file and its rotated copy stop keeping (twice the rotation
// size), with one line to say so, and a FATAL line still gets through; without a file the console is the log.
TEST_F(LoggerHoldBackTest, TheConsoleCopyStopsWhereTheFileStopsKeeping)
{
    constexpr uint64_t kRotation = 4096;
    const std::string filler(60, 'x');
    for (const bool withFile : {true, false}) {
        SCOPED_TRACE(withFile ? "with a file" : "console only");
        const fs::path path = withFile ? m_Path : m_Folder.Path() / "no-such-folder" / "orvek.log";
        m_Logger = std::make_unique<Logger>(kRotation);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        m_Logger->Initialize(path.string());
        for (int i = 0; i < 400; ++i) {
            m_Logger->Info(LogCategory::CORE, "a.cpp", 1, "F", "line %03d %s", i, filler.c_str());
        }
        m_Logger->Fatal(LogCategory::CORE, "a.cpp", 2, "F", "the end");
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        m_Logger->Shutdown();

        EXPECT_NE(err.find("the end"), std::string::npos);
        const auto stops = LinesWith(LinesOf(out), "The console copy of the log stops here, past ");
        if (!withFile) {
            EXPECT_TRUE(stops.empty());
            EXPECT_NE(out.find("line 399"), std::string::npos);
            continue;
        }
        EXPECT_LE(out.size(), 2 * kRotation + 200);
        EXPECT_GE(out.size(), 2 * kRotation - 200);
        ASSERT_EQ(stops.size(), 1u);
        EXPECT_NE(stops[0].find("; the log goes on in " + path.string()), std::string::npos) << stops[0];
        EXPECT_EQ(out.find("line 399"), std::string::npos);
        EXPECT_NE(ReadFileText(path).find("line 399"), std::string::npos) << "the file goes on";
    }
}

// Threads that flood their own places and one shared place, while another flushes the counts, lose no report:
// each is written or counted.
TEST(LoggerHoldBackThreadsTest, FloodingThreadsAndAFlushingOneLoseNoCount)
{
    Orvek::Testing::TempFolder folder;
    const fs::path path = folder.Path() / "orvek.log";
    Logger logger;
    ::testing::internal::CaptureStdout();
    logger.Initialize(path.string(), true);
    constexpr int kThreads = 4;
    constexpr int kReports = 20000;
    std::atomic<bool> done{false};
    std::thread flusher([&] {
        while (!done.load()) {
            logger.FlushHeldCounts();
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            for (int i = 0; i < kReports; ++i) {
                logger.Info(LogCategory::GAME, "Engine/src/Own.cpp", static_cast<uint32_t>(100 + t), "F", "own %d", i);
                logger.Info(LogCategory::GAME, "Engine/src/Shared.cpp", 1, "F", "shared %d", i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    done = true;
    flusher.join();
    logger.Shutdown();
    ::testing::internal::GetCapturedStdout();

    const auto lines = LinesOf(ReadFileText(path));
    for (int t = 0; t < kThreads; ++t) {
        const auto own = LinesWith(lines, "Own.cpp:" + std::to_string(100 + t) + " ");
        EXPECT_EQ(ReportsIn(own), static_cast<uint64_t>(kReports)) << "thread " << t;
        EXPECT_LE(own.size(), kFewHundred) << "thread " << t;
    }
    EXPECT_EQ(ReportsIn(LinesWith(lines, "Shared.cpp:1 ")), static_cast<uint64_t>(kThreads * kReports));
}
