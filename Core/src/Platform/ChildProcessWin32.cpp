#include "Platform/ChildProcess.h"

#include <windows.h>

namespace Orvek::Platform {

namespace {

/// One argument quoted as the C runtime's command-line parser reads it back: backslashes count only before a
/// quote, so they are doubled there.
void AppendQuoted(std::string& line, const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        line += argument;
        return;
    }
    line += '"';
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            line.append(backslashes * 2 + 1, '\\');
        } else {
            line.append(backslashes, '\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, '\\');
    line += '"';
}

/// Closes the handle on every path out.
struct OwnedHandle {
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OwnedHandle()
    {
        if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
            ::CloseHandle(handle);
        }
    }
};

HANDLE OpenInheritable(const char* path, DWORD access, DWORD disposition)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

} // namespace

ChildProcessResult RunChildProcess(const std::vector<std::string>& argv, uint32_t timeoutMs,
                                   const std::string& outputPath)
{
    ChildProcessResult result;
    if (argv.empty() || argv.front().empty()) {
        return result;
    }
    std::string commandLine;
    for (const std::string& argument : argv) {
        if (!commandLine.empty()) {
            commandLine += ' ';
        }
        AppendQuoted(commandLine, argument);
    }

    OwnedHandle input;
    input.handle = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    OwnedHandle output;
    output.handle = outputPath.empty() ? OpenInheritable("NUL", GENERIC_WRITE, OPEN_EXISTING)
                                       : OpenInheritable(outputPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (input.handle == INVALID_HANDLE_VALUE || output.handle == INVALID_HANDLE_VALUE) {
        return result;
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.handle;
    startup.hStdOutput = output.handle;
    startup.hStdError = output.handle;
    PROCESS_INFORMATION process{};
    // The application name stays null so the program is looked up in PATH, as on the other systems.
    if (!::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &process)) {
        return result;
    }
    OwnedHandle processHandle;
    processHandle.handle = process.hProcess;
    OwnedHandle threadHandle;
    threadHandle.handle = process.hThread;
    result.started = true;

    if (::WaitForSingleObject(process.hProcess, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        result.timedOut = true;
        result.exitCode = 1;
        return result;
    }
    DWORD exitCode = 0;
    result.exitCode = ::GetExitCodeProcess(process.hProcess, &exitCode) ? static_cast<int>(exitCode) : -1;
    return result;
}

} // namespace Orvek::Platform
