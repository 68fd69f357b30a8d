/*
 * Prints error messages to standard error, flushed before they also go to the log.
 */
#include "Platform/MessageBox.h"

#include <cstdio>
#include <unistd.h>

#include "Logging/Logger.h"
#include "Platform/SystemMessageBox.h"

namespace Orvek::Platform {

void ShowSystemErrorMessageBox(const char* title, const char* text)
{
    std::fprintf(stderr, "[%s] %s\n", title, text);
    std::fflush(stderr);
    ORVEK_LOG_ERROR(CORE, "MessageBox: %s: %s", title, text);
}

// Redirecting standard error to a file makes this false.
bool HasConsole() { return isatty(STDERR_FILENO) == 1; }

} // namespace Orvek::Platform
