/*
 * Collects report text in a 4096-byte buffer inside the writer and hands it to the descriptor with
 * raw write calls. Printf formats on the stack and goes through Write, which flushes when the
 * buffer is full; Close flushes the rest. WriteAllAt works alone, bypassing the buffer with
 * pwrite.
 */
#include "Logging/CrashFileWriter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace Orvek {

void CrashFileWriter::Write(const char* text)
{
    if (text) {
        Write(text, std::strlen(text));
    }
}

void CrashFileWriter::Write(const void* data, std::size_t size)
{
    if (m_Fd < 0) {
        return;
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        if (m_Used == sizeof(m_Buffer)) {
            Flush();
        }
        // Fills only the free space: with 4000 bytes used, 200 go in as 96 and then 104.
        const std::size_t chunk = size < sizeof(m_Buffer) - m_Used ? size : sizeof(m_Buffer) - m_Used;
        std::memcpy(m_Buffer + m_Used, bytes, chunk);
        m_Used += chunk;
        bytes += chunk;
        size -= chunk;
    }
}

void CrashFileWriter::Printf(const char* format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (length <= 0) {
        return;
    }
    // vsnprintf returns the length the full text would have had, so 1500 is cut to the 1023
    // characters that line really holds.
    const std::size_t size =
        static_cast<std::size_t>(length) < sizeof(line) ? static_cast<std::size_t>(length) : sizeof(line) - 1;
    Write(line, size);
}

void CrashFileWriter::Flush()
{
    std::size_t done = 0;
    while (m_Fd >= 0 && done < m_Used) {
        const ssize_t written = ::write(m_Fd, m_Buffer + done, m_Used - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // On a failed write the unwritten rest is dropped, since m_Used is reset below; the caller
        // is not told.
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    m_Used = 0;
}

void CrashFileWriter::Close()
{
    if (m_Fd < 0) {
        return;
    }
    Flush();
    ::close(m_Fd);
    m_Fd = -1;
}

bool WriteAllAt(int fd, const void* data, std::size_t size, uint64_t offset)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
        offset += static_cast<uint64_t>(written);
    }
    return true;
}

} // namespace Orvek
