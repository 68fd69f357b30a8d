// orvek-crash-tool <folder>: finds the running process whose executable lies in folder (a Windows path) and
// starts a thread in it that runs the C runtime's strlen on a null pointer. The read faults with an access
// violation that no handler of the process catches, so the process's unhandled-exception filter gets it, as it
// would a fault of the program's own.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cctype>
#include <cstdio>
#include <string>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

/// The process whose image path starts with folder and a separator; 0 when there is none.
DWORD FindProcessIn(const std::string& folder)
{
    std::string prefix = Lower(folder);
    if (!prefix.empty() && prefix.back() != '\\') {
        prefix += '\\';
    }
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    DWORD found = 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && found == 0; more = Process32Next(snapshot, &entry)) {
        HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (process == nullptr) {
            continue;
        }
        char path[MAX_PATH * 4] = {};
        DWORD size = sizeof path;
        if (QueryFullProcessImageNameA(process, 0, path, &size) && Lower(path).rfind(prefix, 0) == 0 &&
            Lower(path).find('\\', prefix.size()) == std::string::npos) {
            found = entry.th32ProcessID;
        }
        CloseHandle(process);
    }
    CloseHandle(snapshot);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvek-crash-tool <folder of the running executable>\n");
        return 2;
    }
    const DWORD id = FindProcessIn(argv[1]);
    if (id == 0) {
        std::fprintf(stderr, "orvek-crash-tool: no process runs from %s\n", argv[1]);
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION | PROCESS_VM_OPERATION |
                                     PROCESS_VM_WRITE | PROCESS_VM_READ,
                                 FALSE, id);
    if (process == nullptr) {
        std::fprintf(stderr, "orvek-crash-tool: cannot open process %lu (error %lu)\n", id, GetLastError());
        return 1;
    }
    // The system's DLLs lie at the same address in every process, so the runtime's strlen here is the
    // player's too; its argument, the thread's parameter, is null.
    HMODULE runtime = GetModuleHandleA("msvcrt.dll");
    FARPROC strlenHere = runtime != nullptr ? GetProcAddress(runtime, "strlen") : nullptr;
    if (strlenHere == nullptr) {
        std::fprintf(stderr, "orvek-crash-tool: no strlen in msvcrt.dll\n");
        CloseHandle(process);
        return 1;
    }
    const auto start = reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(strlenHere));
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, start, nullptr, 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "orvek-crash-tool: cannot start a thread in process %lu (error %lu)\n", id,
                     GetLastError());
        CloseHandle(process);
        return 1;
    }
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
