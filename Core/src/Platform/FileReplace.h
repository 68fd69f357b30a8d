#pragma once

#include <sys/types.h>

#include <chrono>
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

/// Whether name (a file name, no folder) is one of ReplaceFileDurably's temporaries: "<file>.<six ASCII letters or
/// digits>.tmp".
bool IsReplacementTemporary(std::string_view name);

/// Removes the regular files of folder (not below it) that are named as ReplaceFileDurably's temporaries and were
/// last written at least minimumAge ago: what a write cut short by a kill left behind. A younger one may be a write
/// still under way in another process, and is kept. Returns how many were removed.
std::size_t RemoveStaleReplacementTemporaries(const std::filesystem::path& folder, std::chrono::seconds minimumAge);

/// Whether this process can create files in folder (an existing one): a temporary of its own is made there and
/// removed again. False for a folder on a read-only mount or without write permission.
bool CanCreateFilesIn(const std::filesystem::path& folder);

} // namespace Orvek
