/*
 * Turns a maps listing into a table of mapped files that can be searched by address. The load
 * functions empty the table, cut the input into lines and pass them to AddMapsLine, which merges
 * neighbouring lines of one file. SetMappingProbe has to come before the load, because the probe
 * is matched while lines are parsed; FindMapping then only reports the stored span.
 */
#include "Logging/CrashModules.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Orvek {

namespace {

// Reads hex digits up to the first other character and leaves the cursor there; no digits give 0.
uint64_t ParseHex(const char*& cursor, const char* end)
{
    uint64_t value = 0;
    while (cursor < end) {
        const char c = *cursor;
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            break;
        }
        value = value * 16 + static_cast<uint64_t>(digit);
        ++cursor;
    }
    return value;
}

// Moves past one field and the spaces after it, so the cursor lands on the next field.
void SkipField(const char*& cursor, const char* end)
{
    while (cursor < end && *cursor != ' ') {
        ++cursor;
    }
    while (cursor < end && *cursor == ' ') {
        ++cursor;
    }
}

} // namespace

const char* BaseNameOf(const char* path)
{
    const char* base = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

// The probe is kept, so it may be set before a load, which clears first.
void CrashModuleTable::Clear()
{
    m_Count = 0;
    m_NamesUsed = 0;
}

void CrashModuleTable::AddMapsLine(const char* line, std::size_t length)
{
    // "start-end perms offset dev inode   path"
    const char* cursor = line;
    const char* end = line + length;
    const uint64_t start = ParseHex(cursor, end);
    if (cursor >= end || *cursor != '-') {
        return;
    }
    ++cursor;
    const uint64_t stop = ParseHex(cursor, end);
    // This test comes before the path filter below, because a stack mapping has no file path and
    // would be skipped. The end address is exclusive.
    if (m_ProbeAddress != 0 && m_ProbeAddress >= start && m_ProbeAddress < stop) {
        m_ProbeStart = start;
        m_ProbeEnd = stop;
    }
    while (cursor < end && *cursor == ' ') {
        ++cursor;
    }
    for (int field = 0; field < 4; ++field) { // perms, offset, dev, inode
        SkipField(cursor, end);
    }
    if (cursor >= end || *cursor != '/') {
        return; // anonymous, heap, stack, vdso
    }
    const std::size_t pathLength = static_cast<std::size_t>(end - cursor);

    if (m_Count > 0) {
        CrashModule& last = m_Modules[m_Count - 1];
        const char* lastPath = m_Names + last.nameOffset;
        // Only the last entry is compared, so mappings of one file are joined when no other file's
        // line comes between them: 1000-2000 and 2000-5000 become 1000-5000.
        if (std::strlen(lastPath) == pathLength && std::memcmp(lastPath, cursor, pathLength) == 0) {
            if (stop > last.end) {
                last.end = stop;
            }
            return;
        }
    }
    // The extra byte is for the terminator; a file that does not fit is left out.
    if (m_Count == kMaxModules || m_NamesUsed + pathLength + 1 > kNamePoolSize) {
        return;
    }
    CrashModule& module = m_Modules[m_Count++];
    module.base = start;
    module.end = stop;
    module.nameOffset = static_cast<uint32_t>(m_NamesUsed);
    std::memcpy(m_Names + m_NamesUsed, cursor, pathLength);
    m_Names[m_NamesUsed + pathLength] = '\0';
    m_NamesUsed += pathLength + 1;
}

bool CrashModuleTable::LoadFromDescriptor(int fd)
{
    Clear();
    if (fd < 0) {
        return false;
    }
    char chunk[4096];
    char line[4352];
    // Kept outside the read loop, so a line split across two chunks is joined up. Characters
    // beyond 4352 are dropped.
    std::size_t lineLength = 0;
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof(chunk));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t i = 0; i < got; ++i) {
            if (chunk[i] == '\n') {
                AddMapsLine(line, lineLength);
                lineLength = 0;
            } else if (lineLength < sizeof(line)) {
                line[lineLength++] = chunk[i];
            }
        }
    }
    // A last line without a newline still counts.
    if (lineLength > 0) {
        AddMapsLine(line, lineLength);
    }
    return true;
}

bool CrashModuleTable::LoadFromSelf()
{
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Clear();
        return false;
    }
    const bool loaded = LoadFromDescriptor(fd);
    ::close(fd);
    return loaded;
}

const CrashModule* CrashModuleTable::Find(uint64_t address) const
{
    for (std::size_t i = 0; i < m_Count; ++i) {
        if (address >= m_Modules[i].base && address < m_Modules[i].end) {
            return &m_Modules[i];
        }
    }
    return nullptr;
}

bool CrashModuleTable::FindMapping(uint64_t address, uint64_t& outStart, uint64_t& outEnd) const
{
    if (address == 0 || address != m_ProbeAddress || m_ProbeEnd == 0) {
        return false;
    }
    outStart = m_ProbeStart;
    outEnd = m_ProbeEnd;
    return true;
}

} // namespace Orvek
