/*
 * Holds one descriptor for the object's lifetime and loops the per-system steps over it; a failed
 * open stays as a negative descriptor, which each method checks before it calls a step.
 */
#include "Platform/ReadOnlyFile.h"

#include "Platform/ReadOnlyFileSteps.h"

namespace Orvek {

ReadOnlyFile::ReadOnlyFile(const std::string& path) : m_Descriptor(ReadOnlyFileSteps::Open(path)) {}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_Descriptor >= 0) {
        ReadOnlyFileSteps::Close(m_Descriptor);
    }
}

int64_t ReadOnlyFile::Size() const { return m_Descriptor < 0 ? -1 : ReadOnlyFileSteps::Size(m_Descriptor); }

int64_t ReadOnlyFile::ReadAt(uint64_t offset, void* buffer, std::size_t count) const
{
    if (m_Descriptor < 0) {
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    // A request for 100 bytes at offset 50 that first gets 60 goes on at offset 110 for the
    // remaining 40.
    while (got < count) {
        // The offset travels with each read, so readers on other threads never share a file position.
        const int64_t read = ReadOnlyFileSteps::ReadOnce(m_Descriptor, offset + got, bytes + got, count - got);
        if (read < 0) {
            return -1;
        }
        if (read == 0) {
            break;
        }
        got += static_cast<std::size_t>(read);
    }
    return static_cast<int64_t>(got);
}

} // namespace Orvek
