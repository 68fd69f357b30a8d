#include "Platform/ChildProcessSteps.h"

#include <windows.h>

#include <vector>

#include "Platform/Utf8Path.h"

namespace Orvek::Platform::ChildProcessSteps {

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

/// A process attribute list that limits inheritance to the handles given.
struct InheritOnly {
    std::vector<unsigned char> storage;
    LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;

    bool Prepare(HANDLE* handles, SIZE_T bytes)
    {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage.resize(size);
        auto* candidate = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
        if (!::InitializeProcThreadAttributeList(candidate, 1, 0, &size)) {
            return false;
        }
        list = candidate;
        return ::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, bytes, nullptr,
                                           nullptr) != 0;
    }

    ~InheritOnly()
    {
        if (list != nullptr) {
            ::DeleteProcThreadAttributeList(list);
        }
    }
};

HANDLE OpenInheritable(const std::string& path, DWORD access, DWORD disposition)
{
    const std::wstring wide = WideFromUtf8(path);
    if (wide.empty()) {
        return INVALID_HANDLE_VALUE;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE ProcessOf(Child child) { return reinterpret_cast<HANDLE>(child); }

} // namespace

bool Start(const std::vector<std::string>& argv, const std::string& outputPath, Child& outChild)
{
    std::string commandLine;
    for (const std::string& argument : argv) {
        if (!commandLine.empty()) {
            commandLine += ' ';
        }
        AppendQuoted(commandLine, argument);
    }

    // The arguments are UTF-8; the wide line keeps each letter of them for the child.
    std::wstring wideLine = WideFromUtf8(commandLine);
    if (wideLine.empty()) {
        return false;
    }
    OwnedHandle input;
    input.handle = OpenInheritable("NUL", GENERIC_READ, OPEN_EXISTING);
    OwnedHandle output;
    output.handle = outputPath.empty() ? OpenInheritable("NUL", GENERIC_WRITE, OPEN_EXISTING)
                                       : OpenInheritable(outputPath, GENERIC_WRITE, CREATE_ALWAYS);
    if (input.handle == INVALID_HANDLE_VALUE || output.handle == INVALID_HANDLE_VALUE) {
        return false;
    }

    // The child inherits its two standard handles and nothing else of the player's.
    HANDLE inherited[] = {input.handle, output.handle};
    InheritOnly handles;
    if (!handles.Prepare(inherited, sizeof(inherited))) {
        return false;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = input.handle;
    startup.StartupInfo.hStdOutput = output.handle;
    startup.StartupInfo.hStdError = output.handle;
    startup.lpAttributeList = handles.list;
    PROCESS_INFORMATION process{};
    // The application name stays null so the program is looked up in PATH, as on the other systems.
    if (!::CreateProcessW(nullptr, wideLine.data(), nullptr, nullptr, TRUE,
                          CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &startup.StartupInfo,
                          &process)) {
        return false;
    }
    // The child has its own copies of the streams now; of its handles only the process is waited on.
    ::CloseHandle(process.hThread);
    outChild = reinterpret_cast<Child>(process.hProcess);
    return true;
}

Waited WaitForExit(Child child, uint32_t timeoutMs, int& outExitCode)
{
    if (::WaitForSingleObject(ProcessOf(child), timeoutMs) != WAIT_OBJECT_0) {
        return Waited::TimedOut;
    }
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(ProcessOf(child), &exitCode)) {
        return Waited::Failed;
    }
    outExitCode = static_cast<int>(exitCode);
    return Waited::Exited;
}

void Kill(Child child)
{
    ::TerminateProcess(ProcessOf(child), 1);
    ::WaitForSingleObject(ProcessOf(child), INFINITE);
}

void Release(Child child) { ::CloseHandle(ProcessOf(child)); }

} // namespace Orvek::Platform::ChildProcessSteps
