#include "Platform/MessageBox.h"

#include <cstdio>
#include <unistd.h>

#include "Logging/Logger.h"

namespace Orvek::Platform {

namespace {

MessageBoxHook& CurrentHook()
{
    static MessageBoxHook hook;
    return hook;
}

void ShowOnStandardError(const char* title, const char* text)
{
    std::fprintf(stderr, "[%s] %s\n", title, text);
    std::fflush(stderr);
    ORVEK_LOG_ERROR(CORE, "MessageBox: %s: %s", title, text);
}

} // namespace

void ShowErrorMessageBox(const char* title, const char* text)
{
    const char* safeTitle = title ? title : "";
    const char* safeText = text ? text : "";
    if (CurrentHook()) {
        CurrentHook()(safeTitle, safeText);
        return;
    }
    ShowOnStandardError(safeTitle, safeText);
}

void SetMessageBoxHook(MessageBoxHook hook) { CurrentHook() = std::move(hook); }

bool HasConsole() { return isatty(STDERR_FILENO) == 1; }

} // namespace Orvek::Platform
