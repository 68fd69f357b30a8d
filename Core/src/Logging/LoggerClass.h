#pragma once

#include <array>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "Logging/Logger.h"

namespace Orvek {

class LogHoldBack;

/// The process-wide log: console, log file (rotated past a size) and a ring of the latest lines.
/// Safe from any thread; reports before Initialize or after Shutdown are dropped.
class Logger {
public:
    static constexpr std::size_t kRingSize = 128;
    static constexpr uint64_t kRotationBytes = 10ull * 1024 * 1024;

    /// Seconds on a steady clock of any origin.
    using Clock = std::function<double()>;

    /// The program uses Get(); a separate instance (e.g. with a small rotation size or its own clock) serves tests.
    /// After a failed move the current file keeps growing and the move is tried again a tenth of
    /// rotationBytes later; once it has grown past twice rotationBytes it is truncated instead. While a log file is
    /// open the console copy stops once it has taken twice rotationBytes, what the file and its rotated copy keep.
    /// clock (the steady clock when empty) times the hold-back.
    explicit Logger(uint64_t rotationBytes = kRotationBytes, Clock clock = {});
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    /// The process-wide logger, created on first use.
    static Logger& Get();

    /// Opens the log file at path (truncating it) and turns every category on; a second call does nothing.
    /// A link, folder or device at path is refused (one line on stderr) and the log goes on without a file.
    /// holdBackRepeats (the player's log): a place (file and line) that goes on reporting past a burst is held to a
    /// low rate (LogHoldBack); how many lines it held back is written with its next line or in a line of its own.
    void Initialize(const std::string& path, bool holdBackRepeats = false);
    /// Writes the held counts still open, then closes the log file; later reports are dropped until the next
    /// Initialize.
    void Shutdown();
    /// Writes the counts of places that held lines back and have been quiet since (the frame loop calls it, so that
    /// a count does not wait for the next report).
    void FlushHeldCounts();

    /// Writes one line "[time] [LEVEL] [CATEG ] file:line (function) message" to console, file and ring.
    void Log(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
             const char* format, ...) ORVEK_PRINTF_FORMAT(7, 8);

    /// Level calls: format the message (cut at 4095 characters) and log it at the call's level.
    void Debug(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, ...)
        ORVEK_PRINTF_FORMAT(6, 7);
    void Info(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, ...)
        ORVEK_PRINTF_FORMAT(6, 7);
    void Warn(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, ...)
        ORVEK_PRINTF_FORMAT(6, 7);
    void Error(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, ...)
        ORVEK_PRINTF_FORMAT(6, 7);
    /// Logs at FATAL; does not stop the program.
    void Fatal(LogCategory category, const char* file, uint32_t line, const char* function, const char* format, ...)
        ORVEK_PRINTF_FORMAT(6, 7);

    /// The ring of the last kRingSize lines without taking the lock (for the crash reporter).
    /// outHead is the slot the next line overwrites; outCount the slots in use.
    const LogEntry* GetRecentEntries(uint64_t& outCount, uint64_t& outHead) const;

    /// Characters written to the current log file since it was opened or rotated.
    uint64_t GetBytesWritten() const;
    bool IsInitialized() const;

    /// Log with the arguments as a va_list (what the report macros reach through LogDetail::Report); origin, when
    /// not null, is where a relayed line was made.
    void Report(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                const LogOrigin* origin, const char* format, va_list args) ORVEK_PRINTF_FORMAT(8, 0);

private:
    /// Formats one line and writes it to the console, the file and the ring; mutex held.
    void WriteLine(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
                   const char* message, const char* suffix);
    void WriteConsole(LogLevel level, const char* text, std::size_t length);
    /// Writes the hold-back's due counts (every count when all is set) as lines of their own; mutex held.
    void WriteHeldCounts(double now, bool all);

    /// Moves the log to "<path>.old" and starts a new one (or keeps appending when the move fails);
    /// called from Log with the mutex held.
    void RotateLogFile();

    LogLevel m_MinimumLevel = LogLevel::INFO;
    std::array<bool, kLogCategoryCount> m_CategoryEnabled{};
    mutable std::mutex m_Mutex;
    int m_FileFd = -1; ///< the open log file, or -1 when file output is off
    std::string m_FilePath;
    uint64_t m_BytesWritten = 0;
    bool m_Initialized = false;
    LogEntry m_Recent[kRingSize]{};
    uint64_t m_Head = 0;
    uint64_t m_Count = 0;
    uint64_t m_RotationBytes;
    uint64_t m_RotateAt;
    uint64_t m_ConsoleBytes = 0; ///< written to the console since Initialize
    bool m_ConsoleStopNoted = false;
    Clock m_Clock;
    std::unique_ptr<LogHoldBack> m_HoldBack; ///< null: every report is written
};

} // namespace Orvek

// Reports to a given logger with a level call, e.g. ORVEK_LOG_TO_(logger, Info, CORE, "text").
#define ORVEK_LOG_TO_(LOGGER, CALL, CATEGORY, ...)                                                       \
    do {                                                                                                 \
        static constexpr auto orvekLogFunction_ =                                                        \
            ::Orvek::LogDetail::QualifiedFunctionName<sizeof(__PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__); \
        (LOGGER).CALL(::Orvek::LogCategory::CATEGORY, __FILE__, static_cast<::std::uint32_t>(__LINE__),  \
                      orvekLogFunction_.data(), __VA_ARGS__);                                            \
    } while (0)
