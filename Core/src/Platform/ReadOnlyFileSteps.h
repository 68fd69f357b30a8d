#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The reader's sequence is shared (ReadOnlyFile.cpp); these are the calls each system makes its own way.
namespace Orvek::ReadOnlyFileSteps {

/// The file at a UTF-8 path opened for reading, or -1.
int Open(const std::string& path);
void Close(int descriptor);
/// The file's size now, or -1.
int64_t Size(int descriptor);
/// One read of up to count bytes at offset, with no shared file position (an interrupted call is made again):
/// the bytes read, 0 at the end of the file, or -1 on an error.
int64_t ReadOnce(int descriptor, uint64_t offset, void* buffer, std::size_t count);

} // namespace Orvek::ReadOnlyFileSteps
