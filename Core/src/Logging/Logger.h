#pragma once

// The report macros, included nearly everywhere, so kept light: the Logger class behind them is in
// Logging/LoggerClass.h, for the few files that start, stop or read the log.
#include <cstddef>
#include <cstdint>

#include "Logging/FunctionName.h"
#include "Logging/PrintfFormat.h"

namespace Orvek {

enum class LogLevel : uint8_t { TRACE, DEBUG, INFO, WARN, ERROR, FATAL };

enum class LogCategory : uint8_t {
    CORE,
    RENDER,
    PHYS,
    AUDIO,
    ASSET,
    SCRIPT,
    EDITOR,
    GAME,
    AI,
    ASSETS,
    PROCGN,
    ANIM,
    BUILD,
    PLAYER,
    NET
};

inline constexpr std::size_t kLogCategoryCount = 15;

/// One line of the recent-lines ring, kept exactly as written to the console (cut to 511 characters).
struct LogEntry {
    char text[512];
    LogLevel level;
    LogCategory category;
};

/// Where a relayed line was made (a script's section and line): the log holds such lines back by it rather than by
/// the relaying call, which speaks for every line of every script. A null section is no origin.
struct LogOrigin {
    const char* section = nullptr;
    uint32_t line = 0;
};

namespace LogDetail {

/// Reports one line to the process-wide logger (Logger::Get()), as Logger::Log does.
void Report(LogLevel level, LogCategory category, const char* file, uint32_t line, const char* function,
            const char* format, ...) ORVEK_PRINTF_FORMAT(6, 7);
/// The same for a line relayed from origin.
void ReportFrom(const LogOrigin& origin, LogLevel level, LogCategory category, const char* file, uint32_t line,
                const char* function, const char* format, ...) ORVEK_PRINTF_FORMAT(7, 8);

} // namespace LogDetail
} // namespace Orvek

// Report macros: CATEGORY is a bare LogCategory name, e.g. ORVEK_LOG_INFO(CORE, "Loaded %s", path).
// The function name is cut out of __PRETTY_FUNCTION__ at compile time.
#define ORVEK_LOG_AT_(LEVEL, CATEGORY, ...)                                                                        \
    do {                                                                                                           \
        static constexpr auto orvekLogFunction_ =                                                                  \
            ::Orvek::LogDetail::QualifiedFunctionName<sizeof(__PRETTY_FUNCTION__)>(__PRETTY_FUNCTION__);           \
        ::Orvek::LogDetail::Report(::Orvek::LogLevel::LEVEL, ::Orvek::LogCategory::CATEGORY, __FILE__,             \
                                   static_cast<::std::uint32_t>(__LINE__), orvekLogFunction_.data(), __VA_ARGS__); \
    } while (0)

#define ORVEK_LOG_DEBUG(CATEGORY, ...) ORVEK_LOG_AT_(DEBUG, CATEGORY, __VA_ARGS__)
#define ORVEK_LOG_INFO(CATEGORY, ...) ORVEK_LOG_AT_(INFO, CATEGORY, __VA_ARGS__)
#define ORVEK_LOG_WARN(CATEGORY, ...) ORVEK_LOG_AT_(WARN, CATEGORY, __VA_ARGS__)
#define ORVEK_LOG_ERROR(CATEGORY, ...) ORVEK_LOG_AT_(ERROR, CATEGORY, __VA_ARGS__)
#define ORVEK_LOG_FATAL(CATEGORY, ...) ORVEK_LOG_AT_(FATAL, CATEGORY, __VA_ARGS__)
