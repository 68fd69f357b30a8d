/*
 * Installs a process-wide ALSA error handler that formats each message and passes it to the log.
 */
#include "Platform/AlsaLog.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>

#include "Logging/Logger.h"

namespace Orvek::Platform {

namespace {

void LogAlsaMessage(const char* file, int line, const char* function, int error, const char* format, ...)
{
    // A longer message is cut to 511 characters; vsnprintf still ends it with a null.
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    ORVEK_LOG_DEBUG(AUDIO, "ALSA: %s (%s:%d %s, error %d)", text, file != nullptr ? file : "?", line,
                    function != nullptr ? function : "?", error);
}

} // namespace

void RouteAlsaMessagesToLog() { snd_lib_error_set_handler(&LogAlsaMessage); }

} // namespace Orvek::Platform
