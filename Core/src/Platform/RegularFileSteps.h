#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "Platform/RegularFile.h"

// The reading and creating sequences are shared (RegularFile.cpp); these are the calls each system makes its own
// way. A detail is the system's reason for a failure, for the log line; it may be empty.
namespace Orvek::RegularFileSteps {

/// An open file: a descriptor on POSIX, a handle on Windows.
using OpenFile = intptr_t;
/// No file: -1 is neither a descriptor nor a handle a successful open gives.
inline constexpr OpenFile kNoFile = -1;

/// The file at path opened for reading, without waiting for a FIFO, pipe or device that has no writer; or kNoFile
/// with outStatus NotFound, NotRegularFile or ReadError (and outDetail for a ReadError).
OpenFile OpenForReading(const std::filesystem::path& path, FileReadStatus& outStatus, std::string& outDetail);

/// What the open file is: Ok with outSize for a file whose bytes can be read whole, NotRegularFile, or ReadError
/// with outDetail.
FileReadStatus Inspect(OpenFile file, uint64_t& outSize, std::string& outDetail);

/// One read of up to count bytes at the file's position (an interrupted call is made again): the bytes read, 0 at
/// the end of the file, or -1 with outDetail.
int64_t ReadOnce(OpenFile file, void* buffer, std::size_t count, std::string& outDetail);

void Close(OpenFile file);

/// The file at path opened for writing, created when missing, without following a link at the path and without
/// waiting for a FIFO or device; or kNoFile with errno set.
OpenFile OpenForWriting(const std::filesystem::path& path);

/// Whether the open file is a regular file of its own; else outError is ELOOP for a link, EEXIST for other kinds.
bool IsOwnRegularFile(OpenFile file, int& outError);

/// The checked file, emptied where the open did not empty it, handed over as a descriptor whose writes block as
/// usual; or -1 with errno set and the file closed.
int HandOverForWriting(OpenFile file);

} // namespace Orvek::RegularFileSteps
