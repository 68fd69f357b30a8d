#pragma once

#include <cstddef>
#include <cstdint>

#include "Logging/PrintfFormat.h"

namespace Orvek {

/// Buffered writer over a file descriptor that neither allocates nor locks, for use inside a fault handler.
class CrashFileWriter {
public:
    /// Takes over fd (closed by Close or the destructor); -1 makes a writer that drops everything.
    explicit CrashFileWriter(int fd) : m_Fd(fd) {}
    ~CrashFileWriter() { Close(); }
    CrashFileWriter(const CrashFileWriter&) = delete;
    CrashFileWriter& operator=(const CrashFileWriter&) = delete;

    bool IsOpen() const { return m_Fd >= 0; }
    void Write(const char* text);
    void Write(const void* data, std::size_t size);
    /// printf-style line; output beyond 1023 characters is cut.
    void Printf(const char* format, ...) ORVEK_PRINTF_FORMAT(2, 3);
    void Flush();
    void Close();

private:
    int m_Fd;
    std::size_t m_Used = 0;
    char m_Buffer[4096];
};

/// Writes the whole block at the file offset, retrying short writes; false on failure.
bool WriteAllAt(int fd, const void* data, std::size_t size, uint64_t offset);

} // namespace Orvek
