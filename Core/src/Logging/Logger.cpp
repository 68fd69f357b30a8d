/*
 * Turns printf-style reports into timestamped lines and sends each to the console, the log file
 * and a ring of recent lines. The public calls funnel into Report, which filters, formats and asks
 * the optional hold-back whether the line may be written; WriteLine then does the output and
 * starts a rotation when the file has grown enough. Report, the held counts and rotation work on
 * shared state under m_Mutex, and the private helpers expect it to be held already. Reports are
 * dropped before Initialize and after Shutdown.
 */
#include "Logging/LoggerClass.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <utility>

#include "Logging/HeldBackSuffix.h"
#include "Logging/LogHoldBack.h"
#include "Platform/FileReplace.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"

namespace Orvek {
namespace {

constexpr std::size_t kMessageBufferSize = 4096;
// Leaves 512 bytes beyond the largest message for the time, tags, place and suffix.
constexpr std::size_t kLineBufferSize = 4608;
constexpr std::size_t kTimeBufferSize = 32;

const char* CategoryTag(LogCategory category)
{
    static constexpr const char* kTags[kLogCategoryCount] = {"CORE  ", "RENDER", "PHYS  ", "AUDIO ", "ASSET ",
                                                             "SCRIPT", "EDITOR", "GAME  ", "AI    ", "ASSETS",
                                                             "PROCGN", "ANIM  ", "BUILD ", "PLAYER", "NET   "};
    const auto index = static_cast<std::size_t>(category);
    // The fallback is six characters wide like the tags, so the columns still line up.
    return index < kLogCategoryCount ? kTags[index] : "??????";
}

const char* LevelTag(LogLevel level)
{
    static constexpr const char* kTags[] = {"TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"};
    const auto index = static_cast<std::size_t>(level);
    return index < sizeof(kTags) / sizeof(kTags[0]) ? kTags[index] : "?????";
}

const char* FileBaseName(const char* path)
{
    if (path == nullptr) {
        return "";
    }
    if (const char* slash = std::strrchr(path, '/')) {
        return slash + 1;
    }
    if (const char* backslash = std::strrchr(path, '\\')) {
        return backslash + 1;
    }
    return path;
}

/// Opens the log for writing without following a planted link; -1 (after one line on stderr) when refused.
int OpenLogFile(const std::string& path)
{
    const int fd = CreateFileNoFollow(Platform::PathFromUtf8(path));
    if (fd < 0) {
        if (errno == ELOOP) {
            std::fprintf(stderr,
                         "Log file %s is a symbolic link, which is not followed (continuing with console "
                         "logging only)\n",
                         path.c_str());
        } else {
            std::fprintf(stderr, "Failed to open log file: %s (continuing with console logging only)\n", path.c_str());
        }
        std::fflush(stderr);
    }
    return fd;
}

/// Writes the whole line, retrying short writes; false when the file refuses it.
bool WriteAll(int fd, const char* text, std::size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        // A signal that interrupts the write before any byte went out is no failure. A result of
        // zero is treated as one below, since retrying it could loop forever.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
    return true;
}

void FormatLocalTime(char (&buffer)[kTimeBufferSize])
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The buffer has no usable content when strftime returns 0, so a placeholder of the same
    // 19-character shape is written instead.
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &local) == 0) {
        std::snprintf(buffer, sizeof(buffer), "0000-00-00 00:00:00");
    }
}

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The rotation size stays fixed, while m_RotateAt is the byte count that triggers the next attempt
// and moves on after a failed one.
Logger::Logger(uint64_t rotationBytes, Clock clock)
    : m_RotationBytes(rotationBytes), m_RotateAt(rotationBytes), m_Clock(std::move(clock))
{
    if (!m_Clock) {
        m_Clock = SteadySeconds;
    }
    m_CategoryEnabled[static_cast<std::size_t>(LogCategory::CORE)] = true;
}

Logger::~Logger()
{
    if (m_FileFd >= 0) {
        ::close(m_FileFd);
    }
}

Logger& Logger::Get()
{
    static Logger instance;
    return instance;
}

void Logger::Initialize(const std::string& path, bool holdBackRepeats)
{
    {
        std::lock_guard lock(m_Mutex);
        // A second call while the logger is running changes nothing, not even the path; after
        // Shutdown it may be started again.
        if (m_Initialized) {
            return;
        }
        m_CategoryEnabled.fill(true);
        m_Initialized = true;
        m_FilePath = path;
        // A refused file leaves -1 here and the logger still runs, with the console as its only
        // written log.
        m_FileFd = OpenLogFile(path);
        m_BytesWritten = 0;
        m_RotateAt = m_RotationBytes;
        m_ConsoleBytes = 0;
        m_ConsoleStopNoted = false;
        m_HoldBack = holdBackRepeats ? std::make_unique<LogHoldBack>() : nullptr;
    }
    // Logged after the block has released m_Mutex, because Report takes it again.
    ORVEK_LOG_TO_(*this, Info, CORE, "Logger initialized");
}

void Logger::Shutdown()
{
    bool initialized = false;
    {
        std::lock_guard lock(m_Mutex);
        initialized = m_Initialized;
        if (initialized) {
            // Writes the counts first, so that they come before the shutdown line; all is set
            // because there may be no later chance once a place falls quiet.
            WriteHeldCounts(m_Clock(), true);
        }
    }
    if (initialized) {
        ORVEK_LOG_TO_(*this, Info, CORE, "Logger shutting down");
    }
    std::lock_guard lock(m_Mutex);
    // The lock was free while the last line was logged, so another thread may have completed a
    // shutdown meanwhile; checking again avoids closing the file twice.
    if (m_Initialized) {
        // Lines another thread had held back since.
        WriteHeldCounts(m_Clock(), true);
        if (m_FileFd >= 0) {
            ::close(m_FileFd);
            m_FileFd = -1;
        }
        m_Initialized = false;
        m_HoldBack.reset();
    }
}

// Due counts otherwise come out only when another report arrives or at shutdown, so a log that has
// fallen silent needs this call to show them.
void Logger::FlushHeldCounts()
{
    std::lock_guard lock(m_Mutex);
    if (m_Initialized) {
        WriteHeldCounts(m_Clock(), false);
    }
}

void Logger::Log(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                 const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(level, category, file, line, function, nullptr, format, args);
    va_end(args);
}

// Each level method needs its own va_list, since C++ cannot pass a C-style "..." on to another
// function directly.
#define ORVEK_LOGGER_LEVEL_CALL_(NAME, LEVEL)                                                                          \
    void Logger::NAME(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, \
                      ...)                                                                                             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        Report(LEVEL, category, file, line, function, nullptr, format, args);                                          \
        va_end(args);                                                                                                  \
    }

ORVEK_LOGGER_LEVEL_CALL_(Debug, LogLevel::DEBUG)
ORVEK_LOGGER_LEVEL_CALL_(Info, LogLevel::INFO)
ORVEK_LOGGER_LEVEL_CALL_(Warn, LogLevel::WARN)
ORVEK_LOGGER_LEVEL_CALL_(Error, LogLevel::ERROR)
ORVEK_LOGGER_LEVEL_CALL_(Fatal, LogLevel::FATAL)

#undef ORVEK_LOGGER_LEVEL_CALL_

void Logger::Report(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                    const LogOrigin* origin, const char* format, va_list args)
{
    // Held to the end of the call, so lines from several threads cannot mix and the hold-back,
    // which has no lock of its own, sees one report at a time.
    std::lock_guard lock(m_Mutex);
    const auto categoryIndex = static_cast<std::size_t>(category);
    // A category outside the known range passes this filter rather than indexing past the array,
    // and is written with the unknown tag.
    if (!m_Initialized || static_cast<uint8_t>(level) < static_cast<uint8_t>(m_MinimumLevel) ||
        (categoryIndex < kLogCategoryCount && !m_CategoryEnabled[categoryIndex])) {
        return;
    }
    char message[kMessageBufferSize];
    // A null format or a formatting error still yields a line, with an empty message, so the place
    // of the report is not lost. Longer text is cut to 4095 characters.
    if (format == nullptr || std::vsnprintf(message, sizeof(message), format, args) < 0) {
        message[0] = '\0';
    }
    uint32_t held = 0;
    if (m_HoldBack != nullptr) {
        const double now = m_Clock();
        const LogPlace place{level, category, file, line, function, origin != nullptr ? *origin : LogOrigin{}};
        // Must run before WriteHeldCounts: an admitted report takes its place's count into held
        // and sets it to 0, so the count is not written a second time as a line of its own. With 5
        // held back, the admitted line ends in "(5 similar lines held back)".
        const bool admitted = m_HoldBack->Admit(place, now, held);
        // Other places' counts are older than this line.
        WriteHeldCounts(now, false);
        if (!admitted) {
            return;
        }
    }
    // The temporary suffix lives until this full expression ends, so its text stays valid
    // throughout WriteLine.
    WriteLine(level, category, FileBaseName(file), line, function, message, HeldBackSuffix(held).text);
}

void Logger::WriteLine(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                       const char* message, const char* suffix)
{
    char timeText[kTimeBufferSize];
    FormatLocalTime(timeText);

    char text[kLineBufferSize];
    const int written =
        std::snprintf(text, sizeof(text), "[%s] [%s] [%s] %s:%u (%s) %s%s\n", timeText, LevelTag(level),
                      CategoryTag(category), file, line, function != nullptr ? function : "", message, suffix);
    // snprintf returns the length the whole line would have had, not what fitted. A result of 5000
    // is therefore cut to 4607, the characters actually in the buffer; a negative result writes
    // nothing.
    std::size_t length = written < 0 ? 0 : static_cast<std::size_t>(written);
    if (length >= kLineBufferSize) {
        length = kLineBufferSize - 1;
    }

    WriteConsole(level, text, length);

    if (m_FileFd >= 0) {
        WriteAll(m_FileFd, text, length);
        m_BytesWritten += length;
        // Checked after the line is written, so a line is never split between two files and the
        // old file may end slightly past the threshold.
        if (m_BytesWritten >= m_RotateAt) {
            RotateLogFile();
        }
    }

    // m_Head is the slot to fill next. Once the ring is full that slot holds the oldest line,
    // which is overwritten, and m_Count stays at kRingSize.
    LogEntry& entry = m_Recent[m_Head];
    const std::size_t kept = length < sizeof(entry.text) - 1 ? length : sizeof(entry.text) - 1;
    std::memcpy(entry.text, text, kept);
    entry.text[kept] = '\0';
    entry.level = level;
    entry.category = category;
    m_Head = (m_Head + 1) % kRingSize;
    if (m_Count < kRingSize) {
        ++m_Count;
    }
}

// With a rotation size of 1000 bytes, a line that would take the console copy beyond 2000 is left
// out.
void Logger::WriteConsole(LogLevel level, const char* text, std::size_t length)
{
    // Beside a log file the console is a copy, which a launcher may keep whole: it stops where the file and its
    // rotated copy stop keeping, with one line to say so. A FATAL line still gets through; without a file the
    // console is the log and keeps all of it.
    if (m_FileFd >= 0 && level != LogLevel::FATAL && m_ConsoleBytes + length > 2 * m_RotationBytes) {
        if (!m_ConsoleStopNoted) {
            // Cleared again only by Initialize, so the notice appears once per run of the logger.
            m_ConsoleStopNoted = true;
            char timeText[kTimeBufferSize];
            FormatLocalTime(timeText);
            std::fprintf(stdout,
                         "[%s] [INFO ] [CORE  ] The console copy of the log stops here, past %llu bytes; the log goes "
                         "on in %s\n",
                         timeText, static_cast<unsigned long long>(m_ConsoleBytes), m_FilePath.c_str());
            std::fflush(stdout);
        }
        return;
    }
    m_ConsoleBytes += length;
    // stdout may be buffered, so it is flushed after each line to keep it from being lost in a
    // crash; stderr is unbuffered by default and needs no flush.
    if (static_cast<uint8_t>(level) <= static_cast<uint8_t>(LogLevel::WARN)) {
        std::fwrite(text, 1, length, stdout);
        std::fflush(stdout);
    } else {
        std::fwrite(text, 1, length, stderr);
    }
}

void Logger::WriteHeldCounts(double now, bool all)
{
    if (m_HoldBack == nullptr) {
        return;
    }
    // The callback goes to WriteLine rather than Report, which would take m_Mutex again and put
    // the count itself through the hold-back while its places are being iterated.
    m_HoldBack->TakeCounts(now, all, [this](const LogHoldBack::HeldCount& held) {
        // A relayed place is named by its own call site as well: the relaying call speaks for many.
        char message[LogHoldBack::kNameBytes + 64];
        if (held.origin[0] != '\0') {
            std::snprintf(message, sizeof(message), "%s:%u%s", held.origin, held.originLine,
                          HeldBackSuffix(held.count).text);
        } else {
            // Skips the suffix's leading blank, as the count is the whole message here. TakeCounts
            // passes only counts above 0, so the suffix has text.
            std::snprintf(message, sizeof(message), "%s", HeldBackSuffix(held.count).text + 1);
        }
        WriteLine(held.level, held.category, FileBaseName(held.file), held.line, held.function, message, "");
    });
}

// Called with m_Mutex held, once the bytes written reach m_RotateAt. It leaves either a fresh
// file, the current one with a later retry point, or no file at all when reopening fails.
void Logger::RotateLogFile()
{
    if (m_FileFd < 0 || m_FilePath.empty()) {
        return;
    }
    const std::string rotationName = m_FilePath + ".old";
    // Move while still open (POSIX allows it, and Windows for a file opened with delete sharing, as the log is);
    // the system's rename replaces an older copy, or a link of that name, in one step, where the C library's
    // rename on Windows refuses an existing target. When the move fails the current log is kept and the move is tried
    // again a little later; a move that can never succeed (a folder of that name) would let the log grow without bound,
    // so past twice the rotation size the log is truncated instead.
    bool moved = SystemFileReplaceCalls().rename(m_FilePath.c_str(), rotationName.c_str()) == 0;
    if (!moved) {
        // Saved at once, because the calls that follow may change errno before it is printed.
        const int error = errno;
        if (m_BytesWritten < 2 * m_RotationBytes) {
            std::fprintf(stderr, "Logger: could not move %s to %s (%s); keeping the current log\n", m_FilePath.c_str(),
                         rotationName.c_str(), std::strerror(error));
            // With a rotation size of 1000, a move that fails at 1000 bytes is tried again at
            // 1100, and failures from 2000 on truncate. The minimum of 1 keeps the retry point
            // ahead of the current size when a tenth rounds down to 0.
            m_RotateAt = m_BytesWritten + std::max<uint64_t>(m_RotationBytes / 10, 1);
            return;
        }
        std::fprintf(stderr, "Logger: could not move %s to %s (%s); truncating the log\n", m_FilePath.c_str(),
                     rotationName.c_str(), std::strerror(error));
    }
    ::close(m_FileFd);
    // If this fails, m_FileFd is -1 and WriteConsole no longer limits its output, as the console
    // has become the log.
    m_FileFd = OpenLogFile(m_FilePath);
    m_BytesWritten = 0;
    m_RotateAt = m_RotationBytes;
    if (m_FileFd < 0 || !moved) {
        return;
    }
    // Written straight to the new file as its first line, so it reaches neither the console nor
    // the recent-lines ring.
    char timeText[kTimeBufferSize];
    FormatLocalTime(timeText);
    char text[256];
    const int written =
        std::snprintf(text, sizeof(text), "[%s] [INFO ] [CORE  ] Log rotated (previous log saved as %s)\n", timeText,
                      rotationName.c_str());
    if (written > 0) {
        WriteAll(m_FileFd, text, std::min(static_cast<std::size_t>(written), sizeof(text) - 1));
    }
}

// Gives the ring itself, not a copy in order. The oldest line is at index 0 until the ring is full
// and at outHead afterwards: in a ring of 4 slots, 6 lines leave a head of 2 and a count of 4,
// read as 2, 3, 0, 1.
const LogEntry* Logger::GetRecentEntries(uint64_t& outCount, uint64_t& outHead) const
{
    outCount = m_Count;
    outHead = m_Head;
    return m_Recent;
}

// Counts for the current log file, not for the whole run: a rotation that reopens the log starts
// it again from 0.
uint64_t Logger::GetBytesWritten() const
{
    std::lock_guard lock(m_Mutex);
    return m_BytesWritten;
}

bool Logger::IsInitialized() const
{
    std::lock_guard lock(m_Mutex);
    return m_Initialized;
}

void LogDetail::Report(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                       const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Logger::Get().Report(level, category, file, line, function, nullptr, format, args);
    va_end(args);
}

// The origin makes the hold-back tell apart lines that share one relaying call. An ordinary line
// still shows the relaying file and line; only a held count's own line adds the origin to its
// message.
void LogDetail::ReportFrom(const LogOrigin& origin, LogLevel level, LogCategory category, const char* file,
                           uint32_t line, const char* function, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Logger::Get().Report(level, category, file, line, function, &origin, format, args);
    va_end(args);
}

} // namespace Orvek
