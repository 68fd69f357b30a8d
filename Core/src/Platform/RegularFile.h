#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace Orvek {

/// Largest game file read whole: the same bound as a pack entry.
inline constexpr uint64_t kMaxGameFileBytes = 512ull * 1024 * 1024;

/// How a read of a game file ended.
enum class FileReadStatus : uint8_t {
    Ok,
    NotFound,       ///< nothing at the path (the caller decides whether that is worth a line)
    NotRegularFile, ///< a folder, FIFO, device or socket
    TooLarge,       ///< larger than the limit given
    ReadError,      ///< exists but cannot be opened or read
};

/// Short text for a status ("not a regular file", ...), for log lines.
const char* DescribeFileRead(FileReadStatus status);

/// Reads a whole regular file into outBytes (cleared first). Folders, FIFOs and devices are refused without
/// blocking and a file above maxBytes is refused before anything is allocated; every refusal but NotFound
/// logs one WARN line naming the path and the reason. Links are followed: the file they reach must qualify.
FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::string& outBytes,
                               uint64_t maxBytes = kMaxGameFileBytes);
FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& outBytes,
                               uint64_t maxBytes = kMaxGameFileBytes);

/// Creates a file for writing without following a link at its path: an existing regular file is truncated,
/// anything else (a link, folder, FIFO, device) is refused. The open descriptor (close it), or -1 with
/// errno set (ELOOP for a link, EISDIR or EEXIST for other kinds).
int CreateFileNoFollow(const std::filesystem::path& path);

} // namespace Orvek
