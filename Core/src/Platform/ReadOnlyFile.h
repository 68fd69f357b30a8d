#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Orvek {

/// A file opened for reading at given offsets, closed with the object: one open, no seeks, one read per range.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    bool IsOpen() const { return m_Descriptor >= 0; }
    /// The file's size now, or -1 when it cannot be told.
    int64_t Size() const;
    /// Reads count bytes from offset into buffer, again after a short read until the end of the file; the
    /// number of bytes read, or -1 on an error.
    int64_t ReadAt(uint64_t offset, void* buffer, std::size_t count) const;

private:
    int m_Descriptor = -1;
};

} // namespace Orvek
