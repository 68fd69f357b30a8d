/*
 * Collects program counters from a saved signal context with libunwind, then names them with
 * elfutils' libdwfl. The walk stores addresses only; Symbolize fills in symbol, file and line
 * later, one frame at a time, from the module list that Prepare loads for this process and Refresh
 * extends. Without a successful Prepare, Symbolize leaves frames as they are. Release ends the
 * session and frees the demangling buffer that Symbolize reuses from frame to frame.
 */
#include "Logging/CrashStackWalk.h"

#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <elfutils/libdwfl.h>
#include <unistd.h>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

namespace Orvek {

namespace {

const Dwfl_Callbacks kCallbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    nullptr,
};

void CopyText(char* destination, std::size_t capacity, const char* source)
{
    std::size_t i = 0;
    // One byte stays reserved for the terminator, so a capacity of 8 keeps 7 characters; capacity
    // must be at least 1.
    for (; source && source[i] != '\0' && i + 1 < capacity; ++i) {
        destination[i] = source[i];
    }
    destination[i] = '\0';
}

} // namespace

std::size_t WalkStackFromContext(ucontext_t* context, CrashReport::StackFrame* outFrames, std::size_t maxFrames)
{
    if (!context || maxFrames == 0) {
        return 0;
    }
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, reinterpret_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) != 0) {
        return 0;
    }
    std::size_t count = 0;
    while (count < maxFrames) {
        unw_word_t pc = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0) {
            break;
        }
        outFrames[count] = CrashReport::StackFrame{};
        outFrames[count].programCounter = static_cast<uint64_t>(pc);
        ++count;
        // Zero means the outermost frame and a negative value an unwinding error; either way the
        // frames gathered so far are returned.
        if (unw_step(&cursor) <= 0) {
            break;
        }
    }
    return count;
}

bool CrashSymbolizer::Prepare()
{
    Release();
    m_DemangleSize = 4096;
    m_DemangleBuffer = static_cast<char*>(std::malloc(m_DemangleSize));
    m_Dwfl = dwfl_begin(&kCallbacks);
    if (!m_Dwfl) {
        return false;
    }
    dwfl_report_begin(m_Dwfl);
    if (dwfl_linux_proc_report(m_Dwfl, getpid()) != 0) {
        dwfl_end(m_Dwfl);
        m_Dwfl = nullptr;
        return false;
    }
    dwfl_report_end(m_Dwfl, nullptr, nullptr);
    return true;
}

void CrashSymbolizer::Refresh()
{
    if (!m_Dwfl) {
        return;
    }
    // Unlike dwfl_report_begin, this keeps the modules already known while newly loaded ones are
    // added.
    dwfl_report_begin_add(m_Dwfl);
    dwfl_linux_proc_report(m_Dwfl, getpid());
    dwfl_report_end(m_Dwfl, nullptr, nullptr);
}

void CrashSymbolizer::Symbolize(CrashReport::StackFrame& frame, bool isReturnAddress)
{
    if (!m_Dwfl || frame.programCounter == 0) {
        return;
    }
    // A return address points past its call, which may be the last instruction of a function, so
    // 0x1005 is looked up as 0x1004 to stay inside the call.
    const Dwarf_Addr lookup = frame.programCounter - (isReturnAddress ? 1 : 0);
    Dwfl_Module* module = dwfl_addrmodule(m_Dwfl, lookup);
    if (!module) {
        return;
    }
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr);
    if (name && name[0] != '\0') {
        const char* shown = name;
        if (m_DemangleBuffer && name[0] == '_' && name[1] == 'Z') {
            int status = 0;
            std::size_t size = m_DemangleSize;
            char* demangled = abi::__cxa_demangle(name, m_DemangleBuffer, &size, &status);
            if (status == 0 && demangled) {
                // The demangler may have freed the old buffer and returned a larger one, so the
                // old pointer must not be used again.
                m_DemangleBuffer = demangled;
                m_DemangleSize = size > m_DemangleSize ? size : m_DemangleSize;
                shown = demangled;
            }
        }
        CopyText(frame.symbol, sizeof(frame.symbol), shown);
        frame.hasSymbol = true;
        // Adds back the byte taken off for the lookup: offset 0x14 becomes 0x15 for a return
        // address.
        frame.displacement = static_cast<uint64_t>(offset) + (frame.programCounter - lookup);
    }

    if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
        int lineNumber = 0;
        const char* file = dwfl_lineinfo(line, nullptr, &lineNumber, nullptr, nullptr, nullptr);
        if (file && lineNumber > 0) {
            CopyText(frame.file, sizeof(frame.file), file);
            frame.line = static_cast<uint32_t>(lineNumber);
            frame.hasLine = true;
        }
    }
}

void CrashSymbolizer::Release()
{
    if (m_Dwfl) {
        dwfl_end(m_Dwfl);
        m_Dwfl = nullptr;
    }
    std::free(m_DemangleBuffer);
    m_DemangleBuffer = nullptr;
    m_DemangleSize = 0;
}

} // namespace Orvek
