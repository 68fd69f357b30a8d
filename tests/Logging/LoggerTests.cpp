/*
 * Checks the logger by making reports and reading back what they leave on the console, in the log
 * file and in the ring of recent entries. The LoggerTest fixture gives each test its own folder,
 * and Open starts a logger there whose opening line is already off the console. A test then
 * captures the streams around its calls and compares them with the file and the ring entry.
 * GoogleTest allows one capture of a stream at a time, so Open has to run before a test starts its
 * own. The loggers here are initialized without the hold-back argument, because many tests count
 * on each repeated line being written. The last test uses the process-wide logger, which it must
 * shut down itself.
 */
#include "Logging/LogHoldBack.h"
#include "Logging/LoggerClass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Support/SpecialFiles.h"
#include "Support/TempFolder.h"

namespace fs = std::filesystem;
using Orvek::LogCategory;
using Orvek::LogEntry;
using Orvek::Logger;
using Orvek::LogLevel;
using Orvek::Testing::ReadFileText;

namespace {

// std::getline drops the newline and adds no empty line after a final one, so the size is the
// number of lines: "a\nb\n" gives two, and an empty text gives none.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

/// Calls writeLine until done() holds and gives the number of calls, or -1 when done() still fails after
/// maxLines: a logger that stops counting, rotates early or never rotates must fail the test, not hang it.
template <typename WriteLine, typename Done>
int64_t WriteUntil(std::size_t maxLines, WriteLine writeLine, Done done)
{
    // done() is asked before each call, so the index is the number of calls made so far and a
    // condition that already holds gives 0. With maxLines 3 it is asked after 0, 1, 2 and 3 calls.
    for (std::size_t lines = 0; lines <= maxLines; ++lines) {
        if (done()) {
            return static_cast<int64_t>(lines);
        }
        writeLine();
    }
    return -1;
}

/// Points stdout at /dev/null while alive (for the megabytes a rotation test writes).
class SilencedStdout {
public:
    SilencedStdout()
    {
        // What stdio still buffers belongs to the real stdout; without the flush it would end up
        // in /dev/null.
        std::fflush(stdout);
        // A second descriptor keeps the real stdout open while descriptor STDOUT_FILENO points
        // elsewhere; the destructor restores from it.
        m_Saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        // dup2 made STDOUT_FILENO a descriptor of its own for /dev/null, so this one can go.
        close(null);
    }
    ~SilencedStdout()
    {
        // The reverse of the constructor: lines still buffered must go to /dev/null before the
        // real stdout is back, or they would show up in the test output.
        std::fflush(stdout);
        dup2(m_Saved, STDOUT_FILENO);
        close(m_Saved);
    }

private:
    int m_Saved = -1;
};

/// A fresh logger writing to a file in its own temporary folder.
class LoggerTest : public ::testing::Test {
protected:
    // Sets the paths but makes no logger, since some tests need a stale file, a link or a blocked
    // path in place before Initialize runs.
    void SetUp() override
    {
        m_Dir = m_Folder.Path();
        m_Path = m_Dir / "orvek.log";
    }
    void TearDown() override
    {
        // The file is closed before its folder is removed. Tests that have already called Shutdown
        // come through here too, so a second call must do no harm.
        if (m_Logger) {
            m_Logger->Shutdown();
        }
        // With an error_code, remove_all reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        fs::remove_all(m_Dir, ignored);
    }

    // Replaces any earlier logger. The captured opening line is thrown away, yet it stays in the
    // file and the ring, so tests start with one line in each.
    Logger& Open(uint64_t rotationBytes = Logger::kRotationBytes)
    {
        m_Logger = std::make_unique<Logger>(rotationBytes);
        ::testing::internal::CaptureStdout();
        m_Logger->Initialize(m_Path.string());
        ::testing::internal::GetCapturedStdout();
        return *m_Logger;
    }

    /// The newest ring entry.
    const LogEntry& Newest() const
    {
        uint64_t count = 0;
        uint64_t head = 0;
        const LogEntry* entries = m_Logger->GetRecentEntries(count, head);
        // head is the slot the next line will take, so the newest line sits just before it. Adding
        // the ring size first keeps the unsigned sum from wrapping below zero: with 128 slots,
        // head 0 gives (0 + 128 - 1) % 128 = 127. At least one line must have been logged, which
        // Open sees to.
        return entries[(head + Logger::kRingSize - 1) % Logger::kRingSize];
    }

    // The count stops rising at the ring's size, so a check for "one more" works only while the
    // ring is not yet full.
    uint64_t RingCount() const
    {
        uint64_t count = 0;
        uint64_t head = 0;
        m_Logger->GetRecentEntries(count, head);
        return count;
    }

    Orvek::Testing::TempFolder m_Folder;
    fs::path m_Dir;
    fs::path m_Path;
    // Declared last and therefore destroyed first, before the folder its file lives in.
    std::unique_ptr<Logger> m_Logger;
};

// One whole line without its newline: time, five-character level, six-character category, file and
// line, function, message. Callers cut the newline off first, as the dot does not match it.
const std::regex kLinePattern(
    R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[(TRACE|DEBUG|INFO |WARN |ERROR|FATAL|\?\?\?\?\?)\] \[.{6}\] [^ ]+:\d+ \(.*\) .*$)");

} // namespace

namespace OrvekTest {

// A named caller, so the line's qualified function name can be checked end to end.
struct Reporter {
    static uint32_t Report(int value)
    {
        ORVEK_LOG_INFO(PLAYER, "Reporter: value %d", value);
        // The line of the macro call just above. The two statements must stay on neighbouring
        // lines, or the test that looks for this number in the log fails.
        return __LINE__ - 1;
    }
};

} // namespace OrvekTest

TEST(FunctionNameTest, SignaturesReduceToQualifiedName)
{
    struct Case {
        const char* signature;
        const char* name;
    };
    // The hard cases are those where a space, a bracket or a parenthesis belongs to the name. In
    // "bool A::B::operator()(int) const" the first pair of parentheses is part of the name and the
    // second starts the parameters; in the Pool case the spaces inside the template arguments must
    // not be taken for the end of the return type.
    const Case cases[] = {
        {"void Orvek::Logger::Initialize(const std::string&)", "Orvek::Logger::Initialize"},
        {"static Orvek::Logger& Orvek::Logger::Get()", "Orvek::Logger::Get"},
        {"Orvek::Logger::Logger(uint64_t)", "Orvek::Logger::Logger"},
        {"int main()", "main"},
        {"static void A::B::f(T) [with T = int]", "A::B::f"},
        {"A::B::f<int>(int)::<lambda(int)>", "A::B::f<int>"},
        {"std::vector<std::pair<int, float> > Orvek::Make(int)", "Orvek::Make"},
        {"void Orvek::Pool<std::map<int, int> >::Add(int)", "Orvek::Pool<std::map<int, int> >::Add"},
        {"bool A::B::operator()(int) const", "A::B::operator()"},
        {"bool A::B::operator<(const A::B&) const", "A::B::operator<"},
        {"A::B& A::B::operator<<=(int)", "A::B::operator<<="},
        {"static void* A::B::operator new(std::size_t)", "A::B::operator new"},
        {"void Orvek::{anonymous}::Flush()", "Orvek::{anonymous}::Flush"},
        {"void Orvek::(anonymous namespace)::Flush()", "Orvek::(anonymous namespace)::Flush"},
        {"NoParameterList", "NoParameterList"},
    };
    for (const Case& c : cases) {
        const auto span = Orvek::LogDetail::FindQualifiedName(c.signature, std::strlen(c.signature));
        // begin and end are offsets into the signature, with end one past the name's last
        // character.
        EXPECT_EQ(std::string(c.signature + span.begin, span.end - span.begin), c.name) << c.signature;
    }
    // Forces the reduction to run at compile time. The string_view is built from a bare pointer,
    // so the result must also end in a null character right after the name.
    static constexpr auto kName = Orvek::LogDetail::QualifiedFunctionName("static int X::Y::Z(char)");
    static_assert(std::string_view(kName.data()) == "X::Y::Z");
}

TEST_F(LoggerTest, ReportsOutsideInitializeAndShutdownAreDropped)
{
    // Made by hand instead of through Open, because the first reports have to come before
    // Initialize.
    m_Logger = std::make_unique<Logger>();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    m_Logger->Info(LogCategory::CORE, "a.cpp", 1, "F", "before");
    m_Logger->Error(LogCategory::CORE, "a.cpp", 1, "F", "before");
    m_Logger->Initialize(m_Path.string());
    m_Logger->Shutdown();
    // Taken before the late reports, so that the comparison below shows they left the file
    // untouched.
    const std::string fileAfterShutdown = ReadFileText(m_Path);
    m_Logger->Info(LogCategory::CORE, "a.cpp", 1, "F", "after");
    m_Logger->Error(LogCategory::CORE, "a.cpp", 1, "F", "after");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(out.find("before"), std::string::npos);
    EXPECT_EQ(out.find("after"), std::string::npos);
    EXPECT_TRUE(err.empty()) << err;
    // Only the logger's own opening and closing lines.
    const auto lines = SplitLines(fileAfterShutdown);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("Logger initialized"), std::string::npos);
    EXPECT_NE(lines[1].find("Logger shutting down"), std::string::npos);
    EXPECT_EQ(ReadFileText(m_Path), fileAfterShutdown);
    // The opening and closing lines: the ring can still be read after Shutdown, and the dropped
    // reports did not enter it either.
    EXPECT_EQ(RingCount(), 2u);
}

TEST_F(LoggerTest, EachLevelGoesToItsStreamFileAndRing)
{
    struct Case {
        LogLevel level;
        LogCategory category;
        const char* levelTag;
        const char* categoryTag;
        bool toStderr;
    };
    // INFO and WARN go to stdout, ERROR and FATAL to stderr. The last case uses values outside
    // both enums: such a report is still written, to stderr, with question marks as wide as the
    // real tags so the columns hold.
    const Case cases[] = {
        {LogLevel::INFO, LogCategory::PLAYER, "INFO ", "PLAYER", false},
        {LogLevel::WARN, LogCategory::NET, "WARN ", "NET   ", false},
        {LogLevel::ERROR, LogCategory::RENDER, "ERROR", "RENDER", true},
        {LogLevel::FATAL, LogCategory::AI, "FATAL", "AI    ", true},
        {static_cast<LogLevel>(9), static_cast<LogCategory>(200), "?????", "??????", true},
    };
    Logger& logger = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelTag);
        const uint64_t ringBefore = RingCount();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        logger.Log(c.level, c.category, "/src/Engine/Thing.cpp", 42, "Orvek::Thing::Run", "Thing: %s %d", "value", 7);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        const std::string& written = c.toStderr ? err : out;
        EXPECT_TRUE((c.toStderr ? out : err).empty());
        ASSERT_FALSE(written.empty());
        EXPECT_EQ(written.back(), '\n');
        EXPECT_TRUE(std::regex_match(written.substr(0, written.size() - 1), kLinePattern)) << written;
        const std::string expectedTail = std::string("] [") + c.levelTag + "] [" + c.categoryTag +
                                         "] Thing.cpp:42 (Orvek::Thing::Run) Thing: value 7\n";
        // The time changes from run to run and is left out: "[YYYY-MM-DD HH:MM:SS" is 1 + 10 + 1 +
        // 8 = 20 characters, so the rest starts at the closing bracket.
        EXPECT_EQ(written.substr(20), expectedTail);

        // Flushed per line: readable while the logger still holds the file.
        const std::string file = ReadFileText(m_Path);
        // Stops the test if the file is shorter than the line; the unsigned subtraction below
        // would wrap round otherwise.
        ASSERT_GE(file.size(), written.size());
        // Byte for byte the same, time included: console, file and ring must show one and the same
        // formatted line.
        EXPECT_EQ(file.substr(file.size() - written.size()), written);

        EXPECT_EQ(RingCount(), ringBefore + 1);
        EXPECT_EQ(std::string(Newest().text), written);
        EXPECT_EQ(Newest().level, c.level);
        EXPECT_EQ(Newest().category, c.category);
    }
}

TEST_F(LoggerTest, BelowInfoIsDropped)
{
    Logger& logger = Open();
    const std::string fileBefore = ReadFileText(m_Path);
    // A dropped report must leave no trace in the ring either, so the count is compared as well as
    // the file and the console.
    const uint64_t ringBefore = RingCount();
    ::testing::internal::CaptureStdout();
    logger.Debug(LogCategory::CORE, "a.cpp", 1, "F", "debug");
    logger.Log(LogLevel::TRACE, LogCategory::CORE, "a.cpp", 1, "F", "trace");
    ORVEK_LOG_DEBUG(CORE, "debug through the macro");
    EXPECT_TRUE(::testing::internal::GetCapturedStdout().empty());
    EXPECT_EQ(ReadFileText(m_Path), fileBefore);
    EXPECT_EQ(RingCount(), ringBefore);
}

TEST_F(LoggerTest, EveryCategoryShowsItsSixCharacterTag)
{
    // Indexed by the category's numeric value, so the order must follow the enum. A category added
    // there needs its tag here too, or its entry in this array is a null pointer.
    const char* tags[Orvek::kLogCategoryCount] = {"CORE  ", "RENDER", "PHYS  ", "AUDIO ", "ASSET ",
                                                  "SCRIPT", "EDITOR", "GAME  ", "AI    ", "ASSETS",
                                                  "PROCGN", "ANIM  ", "BUILD ", "PLAYER", "NET   "};
    Logger& logger = Open();
    ::testing::internal::CaptureStdout();
    for (std::size_t i = 0; i < Orvek::kLogCategoryCount; ++i) {
        logger.Info(static_cast<LogCategory>(i), "a.cpp", 1, "F", "m");
        EXPECT_NE(std::string(Newest().text).find(std::string("[INFO ] [") + tags[i] + "] a.cpp:1"), std::string::npos)
            << tags[i];
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(LoggerTest, SourcePathIsCutToItsBaseName)
{
    struct Case {
        const char* path;
        const char* shown;
    };
    // A path with a forward slash is cut after the last one, and backslashes behind it stay, as
    // the Mixed.cpp case shows. Backslashes separate folders only in a path without a forward
    // slash.
    const Case cases[] = {
        {"C:\\work\\Engine\\Win.cpp", "Win.cpp"},
        {"/work/Engine/Posix.cpp", "Posix.cpp"},
        {"/work/dir\\Engine\\Mixed.cpp", "dir\\Engine\\Mixed.cpp"},
        {"Bare.cpp", "Bare.cpp"},
    };
    Logger& logger = Open();
    ::testing::internal::CaptureStdout();
    for (const Case& c : cases) {
        logger.Info(LogCategory::CORE, c.path, 5, "F", "m");
        // The "] " in front closes the category tag, so the check fails if any part of the folder
        // is left before the name.
        EXPECT_NE(std::string(Newest().text).find(std::string("] ") + c.shown + ":5 (F) m\n"), std::string::npos)
            << c.path;
    }
    ::testing::internal::GetCapturedStdout();
}

TEST_F(LoggerTest, LongLinesAreWrittenWholeButCutInTheRing)
{
    Logger& logger = Open();
    // Longer than a ring entry holds but well within the message buffer, so the ring is the one
    // place that cuts it.
    const std::string message(600, 'x');
    ::testing::internal::CaptureStdout();
    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "%s", message.c_str());
    const std::string out = ::testing::internal::GetCapturedStdout();

    ASSERT_GT(out.size(), 600u);
    EXPECT_NE(out.find(message + "\n"), std::string::npos);
    const std::string file = ReadFileText(m_Path);
    EXPECT_EQ(file.substr(file.size() - out.size()), out);
    // The prefix counts towards these 511 characters, and the cut takes the newline with it, so a
    // long entry does not end in one.
    EXPECT_EQ(std::strlen(Newest().text), 511u);
    EXPECT_EQ(std::string(Newest().text), out.substr(0, 511));
}

TEST_F(LoggerTest, MessageAndLineBuffersCutOverlongText)
{
    Logger& logger = Open();
    const std::string hugeMessage(5000, 'm');
    ::testing::internal::CaptureStdout();
    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "%s", hugeMessage.c_str());
    const std::string cutMessage = ::testing::internal::GetCapturedStdout();
    // The message is cut to 4095 characters, one less than 4096 for the terminating null. The line
    // as a whole still fits its own buffer here, so the newline follows.
    EXPECT_NE(cutMessage.find(std::string(4095, 'm') + "\n"), std::string::npos);
    EXPECT_EQ(cutMessage.find(std::string(4096, 'm')), std::string::npos);

    // A long function name pushes the line past its 4608-byte buffer: cut, and without a newline.
    const std::string longFunction(1000, 'f');
    ::testing::internal::CaptureStdout();
    logger.Info(LogCategory::CORE, "a.cpp", 1, longFunction.c_str(), "%s", hugeMessage.c_str());
    const std::string cutLine = ::testing::internal::GetCapturedStdout();
    // 1000 characters of function name and 4095 of message alone exceed 4608, so the line fills
    // the buffer up to the terminating null: 4608 - 1 = 4607.
    EXPECT_EQ(cutLine.size(), 4607u);
    EXPECT_EQ(cutLine.back(), 'm');
}

TEST_F(LoggerTest, RingKeepsTheLatest128Lines)
{
    Logger& logger = Open();
    uint64_t count = 0;
    uint64_t head = 0;
    logger.GetRecentEntries(count, head);
    const uint64_t start = count; // the "Logger initialized" line
    ASSERT_EQ(start, 1u);

    ::testing::internal::CaptureStdout();
    // With the opening line these make exactly 128: the ring is full, nothing is lost yet, and
    // head has come round to slot 0.
    for (int i = 0; i < 127; ++i) {
        logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "line %d", i);
    }
    const LogEntry* entries = logger.GetRecentEntries(count, head);
    EXPECT_EQ(count, 128u);
    EXPECT_EQ(head, 0u);
    EXPECT_NE(std::string(entries[0].text).find("Logger initialized"), std::string::npos);

    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "line 127");
    ::testing::internal::GetCapturedStdout();
    entries = logger.GetRecentEntries(count, head);
    EXPECT_EQ(count, 128u);
    EXPECT_EQ(head, 1u);
    EXPECT_NE(std::string(entries[0].text).find(") line 127\n"), std::string::npos);
    EXPECT_NE(std::string(entries[1].text).find(") line 0\n"), std::string::npos);
}

TEST_F(LoggerTest, SecondInitializeKeepsTheFirstFile)
{
    Logger& logger = Open();
    const fs::path other = m_Dir / "other.log";
    ::testing::internal::CaptureStdout();
    logger.Initialize(other.string());
    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "still here");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(fs::exists(other));
    // Only the report itself: the second Initialize prints nothing, not even another opening line.
    EXPECT_EQ(SplitLines(out).size(), 1u);
    const auto lines = SplitLines(ReadFileText(m_Path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("still here"), std::string::npos);
}

TEST_F(LoggerTest, UnopenableFileFallsBackToConsole)
{
    m_Logger = std::make_unique<Logger>();
    const std::string missing = (m_Dir / "no-such-dir" / "orvek.log").string();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    m_Logger->Initialize(missing);
    m_Logger->Info(LogCategory::CORE, "a.cpp", 1, "F", "console only");
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    // Compared whole, so this one notice is all that may reach stderr.
    EXPECT_EQ(err, "Failed to open log file: " + missing + " (continuing with console logging only)\n");
    EXPECT_NE(out.find("console only"), std::string::npos);
    // The count covers bytes put into the file, so console lines do not raise it.
    EXPECT_EQ(m_Logger->GetBytesWritten(), 0u);
}

TEST_F(LoggerTest, RotatesPastTenMebibytes)
{
    const fs::path oldPath = m_Dir / "orvek.log.old";
    {
        // A copy from an earlier rotation, which must survive until the next rotation and then be
        // replaced. The temporary stream closes at the end of the statement, before the logger
        // starts.
        std::ofstream(oldPath, std::ios::binary) << "stale copy\n";
    }
    Logger& logger = Open();
    // 60 bytes short of 10 MiB (10,485,760), so the log can be brought right up to the limit
    // without crossing it.
    constexpr uint64_t kTarget = 10'485'700;
    {
        SilencedStdout silence;
        // Lines from one call site share one prefix; measure it with an empty message.
        const uint64_t before = logger.GetBytesWritten();
        logger.Info(LogCategory::CORE, "fill.cpp", 1, "Fill", "%s", "");
        // An empty message leaves the prefix and the newline, hence the 1 taken off.
        const std::size_t prefix = logger.GetBytesWritten() - before - 1;
        std::string message;
        // length is that of the finished line, newline included. It must exceed the prefix by at
        // least one, and the message must stay under 4096 characters or the logger would cut it
        // and the byte counts would be off.
        auto writeLine = [&](std::size_t length) {
            message.assign(length - prefix - 1, 'z');
            logger.Info(LogCategory::CORE, "fill.cpp", 1, "Fill", "%s", message.c_str());
        };
        // Each line adds 2000 bytes, so the target is near after kTarget / 2000 of them.
        ASSERT_GE(
            WriteUntil(
                kTarget / 2000, [&] { writeLine(2000); }, [&] { return logger.GetBytesWritten() + 3000 >= kTarget; }),
            0)
            << "the count of bytes written stopped growing or was reset at " << logger.GetBytesWritten();
        // The loop stops at the first line that comes within 3000 bytes of the target, and each
        // line adds 2000, so between 1000 and 3000 bytes are left: more than a prefix and less
        // than the message buffer holds.
        writeLine(kTarget - logger.GetBytesWritten());
        ASSERT_EQ(logger.GetBytesWritten(), kTarget);
        EXPECT_EQ(ReadFileText(oldPath), "stale copy\n");
        // 10,485,700 + 100 = 10,485,800, past the limit; that is the size expected of the old file
        // below.
        writeLine(100);
    }

    // The new file already holds its "Log rotated" line, but that line is not counted.
    EXPECT_EQ(logger.GetBytesWritten(), 0u);
    ASSERT_TRUE(fs::exists(oldPath));
    EXPECT_EQ(fs::file_size(oldPath), 10'485'800u);
    const std::string newLog = ReadFileText(m_Path);
    // The path is put into a pattern, so its special characters are escaped first: "$&" stands for
    // the matched character, and "orvek.log.old" becomes "orvek\.log\.old". This line names no
    // source file or function and so does not fit kLinePattern.
    const std::regex rotated(
        R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] \[INFO \] \[CORE  \] Log rotated \(previous log saved as )" +
        std::regex_replace(oldPath.string(), std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") + R"(\)\n$)");
    EXPECT_TRUE(std::regex_match(newLog, rotated)) << newLog;

    // The line that crossed the threshold stayed in the old file; the next one opens the new file.
    ::testing::internal::CaptureStdout();
    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "after rotation");
    ::testing::internal::GetCapturedStdout();
    const auto lines = SplitLines(ReadFileText(m_Path));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("after rotation"), std::string::npos);
    EXPECT_EQ(std::string(Newest().text).find("Log rotated"), std::string::npos);
}

TEST_F(LoggerTest, FailedMoveKeepsAppendingAndRetriesLater)
{
    constexpr uint64_t kRotation = 64 * 1024;
    // A non-empty directory cannot be replaced by a file, so the move fails.
    const fs::path oldPath = m_Dir / "orvek.log.old";
    fs::create_directories(oldPath / "blocker");

    Logger& logger = Open(kRotation);
    const std::string message(900, 'q');
    std::size_t written = 1; // "Logger initialized"
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const auto writeLine = [&] { logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "%s", message.c_str()); };
    // Every line is longer than the message, so kRotation / message.size() lines reach the size.
    const int64_t filled =
        WriteUntil(kRotation / message.size(), writeLine, [&] { return logger.GetBytesWritten() >= kRotation; });
    // One more line past the size, so that the file is seen to go on growing after it was due to
    // move.
    logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "%s", message.c_str());
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_GE(filled, 0) << "the log stopped growing at " << logger.GetBytesWritten() << " bytes";
    written += static_cast<std::size_t>(filled) + 1;

    EXPECT_NE(err.find("Logger: could not move"), std::string::npos) << err;
    EXPECT_GT(logger.GetBytesWritten(), kRotation);
    // A failed move loses nothing: the opening line, the filling lines and the extra one are all
    // still in the file.
    EXPECT_EQ(SplitLines(ReadFileText(m_Path)).size(), written);
    EXPECT_TRUE(fs::is_directory(oldPath));

    // Once the obstacle is gone the next attempt (a tenth of the size later) moves the whole log.
    fs::remove_all(oldPath);
    const uint64_t grownTo = logger.GetBytesWritten();
    ::testing::internal::CaptureStdout();
    // The count falls only when the log starts afresh, so dropping below grownTo means the move
    // went through. A tenth of 65536 is 6553 bytes, which 8 lines of over 900 bytes are sure to
    // cover (6553 / 900 + 1 = 8).
    const int64_t untilMoved =
        WriteUntil(kRotation / 10 / message.size() + 1, writeLine, [&] { return logger.GetBytesWritten() < grownTo; });
    ::testing::internal::GetCapturedStdout();
    ASSERT_GE(untilMoved, 0) << "no second move within a tenth of the rotation size";
    written += static_cast<std::size_t>(untilMoved);
    ASSERT_TRUE(fs::is_regular_file(oldPath));
    EXPECT_EQ(SplitLines(ReadFileText(oldPath)).size(), written);
    EXPECT_GE(fs::file_size(oldPath), kRotation + kRotation / 10);
    const auto lines = SplitLines(ReadFileText(m_Path));
    // The line that set off the move went along with the old file, so the new one holds just the
    // rotation notice.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Log rotated"), std::string::npos);
}

TEST_F(LoggerTest, AMoveThatNeverSucceedsTruncatesPastTwiceTheRotationSize)
{
    constexpr uint64_t kRotation = 64 * 1024;
    const fs::path oldPath = m_Dir / "orvek.log.old";
    // A folder with something in it stands where the old copy should go, and stays there for the
    // whole test, so no move can succeed.
    fs::create_directories(oldPath / "blocker");

    Logger& logger = Open(kRotation);
    const std::string message(900, 'q');
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    uint64_t largest = 0;
    for (int i = 0; i < 400; ++i) { // about 5.5 times the rotation size
        logger.Info(LogCategory::CORE, "a.cpp", 1, "F", "%s", message.c_str());
        // Measured after every line, because a truncation would hide the peak from a single look
        // at the end. The bound below allows twice the size, one more retry step of a tenth and
        // one line: 131072 + 6553 + 900 + 200 = 138725 bytes.
        largest = std::max<uint64_t>(largest, fs::file_size(m_Path));
    }
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_NE(err.find("truncating the log"), std::string::npos) << err;
    // The file never grows much past twice the rotation size, and keeps logging afterwards.
    EXPECT_LE(largest, 2 * kRotation + kRotation / 10 + message.size() + 200);
    EXPECT_GT(fs::file_size(m_Path), 0u);
    EXPECT_TRUE(fs::is_directory(oldPath / "blocker"));
}

TEST_F(LoggerTest, ALinkAtTheLogPathIsRefusedAndItsTargetKept)
{
    // The two paths are treated differently: a link in place of the log is refused and logging
    // stays on the console, while a link in place of the rotated copy is replaced by the real
    // file. The target must keep its text in both cases.
    for (const char* linked : {"orvek.log", "orvek.log.old"}) {
        SCOPED_TRACE(linked);
        const fs::path target = m_Dir / (std::string("target-of-") + linked);
        {
            std::ofstream(target, std::ios::binary) << "precious\n";
        }
        if (!Orvek::Testing::MakeSymlink(target, m_Dir / linked)) {
            GTEST_SKIP() << Orvek::Testing::SpecialFilesMissing();
        }

        m_Logger = std::make_unique<Logger>(4096);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        m_Logger->Initialize(m_Path.string());
        for (int i = 0; i < 200; ++i) { // several rotations
            m_Logger->Info(LogCategory::CORE, "a.cpp", 1, "F", "line %d", i);
        }
        m_Logger->Shutdown();
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(ReadFileText(target), "precious\n");
        if (std::string(linked) == "orvek.log") {
            // The console goes on (it is the whole log now; beside a file it stops past twice the rotation size).
            EXPECT_NE(out.find("line 199"), std::string::npos);
            EXPECT_NE(err.find("is a symbolic link, which is not followed"), std::string::npos) << err;
            EXPECT_TRUE(fs::is_symlink(m_Path));
        } else {
            // The rotation replaces the link itself and never writes through it.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_Dir / linked)));
        }
        // The logger goes first, then the files, so that the second round starts in an empty
        // folder. fs::remove takes away a link itself and not its target; in the first round
        // m_Path is that same link, and removing it again does nothing.
        m_Logger.reset();
        fs::remove(m_Dir / linked);
        fs::remove(m_Path);
        fs::remove(target);
    }
}

TEST_F(LoggerTest, ConcurrentReportsNeverInterleave)
{
    Logger& logger = Open();
    constexpr int kThreads = 4;
    constexpr int kLinesPerThread = 200;
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&logger, t] {
            // Letter and length both follow from the thread: thread 0 writes 100 times 'a', thread
            // 3 writes 103 times 'd'. A piece of another thread's line, or a missing one,
            // therefore breaks the match below.
            const std::string body(100 + t, static_cast<char>('a' + t));
            for (int i = 0; i < kLinesPerThread; ++i) {
                logger.Info(LogCategory::GAME, "a.cpp", 1, "F", "%d %s", t, body.c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const auto consoleLines = SplitLines(::testing::internal::GetCapturedStdout());
    const auto fileLines = SplitLines(ReadFileText(m_Path));
    // The opening line and 4 * 200 reports make 801; the console has 800, as Open had already
    // taken the opening line off it.
    ASSERT_EQ(fileLines.size(), 1u + kThreads * kLinesPerThread);
    EXPECT_EQ(consoleLines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
    const std::regex line(R"(^\[[^\]]+\] \[INFO \] \[GAME  \] a\.cpp:1 \(F\) ([0-3]) ([a-d]+)$)");
    // Starts at 1 to pass over the opening line, which does not have this form.
    for (std::size_t i = 1; i < fileLines.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(fileLines[i], match, line)) << fileLines[i];
        const int t = std::stoi(match[1]);
        EXPECT_EQ(match[2].str(), std::string(100 + t, static_cast<char>('a' + t)));
    }
}

TEST(LoggerMacroTest, MacrosReportThroughTheProcessLogger)
{
    const Orvek::Testing::TempFolder folder;
    const fs::path path = folder / "orvek.log";

    // The one logger shared by the whole process, which the macros report to. It is used directly
    // and not through the fixture, so nothing shuts it down if this test does not.
    Logger& logger = Logger::Get();
    EXPECT_EQ(&logger, &Logger::Get());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    logger.Initialize(path.string());
    const uint32_t line = OrvekTest::Reporter::Report(3);
    ORVEK_LOG_ERROR(RENDER, "VulkanContext: %s", "lost");
    // Closes the file before the folder goes, and leaves the shared logger uninitialized for
    // whatever runs later in the process.
    logger.Shutdown();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();

    const auto lines = SplitLines(ReadFileText(path));
    // The opening line, the two macro reports and the closing line, in that order.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_TRUE(std::regex_match(lines[0], kLinePattern)) << lines[0];
    EXPECT_NE(lines[0].find("] [INFO ] [CORE  ] Logger.cpp:"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find(" (Orvek::Logger::Initialize) Logger initialized"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("] [INFO ] [PLAYER] LoggerTests.cpp:" + std::to_string(line) +
                            " (OrvekTest::Reporter::Report) Reporter: value 3"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("] [ERROR] [RENDER] LoggerTests.cpp:"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("VulkanContext: lost"), std::string::npos);
    EXPECT_NE(lines[3].find("(Orvek::Logger::Shutdown) Logger shutting down"), std::string::npos) << lines[3];
    EXPECT_NE(out.find("Reporter: value 3"), std::string::npos);
    EXPECT_NE(err.find("VulkanContext: lost"), std::string::npos);
    EXPECT_FALSE(logger.IsInitialized());
}
