#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Orvek {

/// The system calls a file replacement makes, so tests can make any of them fail.
struct FileReplaceCalls {
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
};

/// The real system calls.
const FileReplaceCalls& SystemFileReplaceCalls();

/// Replaces the file at path with data so that a crash or power loss leaves either the old file or the new one
/// whole: data goes to a temporary file of its own beside path (path + ".XXXXXX.tmp"), is flushed to disk, renamed over
/// path, and the folder is flushed. Missing parent folders are created. On any failure the temporary file is removed,
/// the old file is left as it was (unless only the last flush of the folder failed), outError says what failed and the
/// result is false.
bool ReplaceFileDurably(const std::filesystem::path& path, std::string_view data, std::string& outError,
                        const FileReplaceCalls& calls = SystemFileReplaceCalls());

} // namespace Orvek
