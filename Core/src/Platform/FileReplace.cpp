#include "Platform/FileReplaceSteps.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "Platform/Utf8Path.h"

namespace Orvek {

namespace FileReplaceSteps {

std::string Failure(const char* step, const std::filesystem::path& path, int error)
{
    return std::string(step) + " '" + Platform::PathToUtf8(path) + "': " + std::strerror(error);
}

} // namespace FileReplaceSteps

namespace {

/// Writes all of data through calls.write, again after an interrupted call; false with errno set on failure
/// (EIO for a call that wrote nothing).
bool WriteWholeReplacement(int fd, std::string_view data, const FileReplaceCalls& calls)
{
    const char* next = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t written = calls.write(fd, next, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = EIO;
            }
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

bool IsReplacementTemporary(std::string_view name)
{
    // "<file>" "." six letters or digits ".tmp": the one form both systems' CreateTemporary make.
    constexpr std::string_view kSuffix = ".tmp";
    constexpr std::size_t kRandomLetters = 6;
    constexpr std::size_t kTail = 1 + kRandomLetters + kSuffix.size();
    if (name.size() <= kTail || !name.ends_with(kSuffix) || name[name.size() - kTail] != '.') {
        return false;
    }
    for (std::size_t at = name.size() - kTail + 1; at < name.size() - kSuffix.size(); ++at) {
        const unsigned char letter = static_cast<unsigned char>(name[at]);
        if (letter >= 0x80 || std::isalnum(letter) == 0) {
            return false;
        }
    }
    return true;
}

std::size_t RemoveStaleReplacementTemporaries(const std::filesystem::path& folder, std::chrono::seconds minimumAge)
{
    std::size_t removed = 0;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return 0; // no folder yet: nothing was ever written there
    }
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code entryError;
        // A link of that name is not ours: only a regular file is a temporary.
        if (!entry.is_regular_file(entryError) || entry.is_symlink(entryError) ||
            !IsReplacementTemporary(Platform::PathToUtf8(entry.path().filename()))) {
            continue;
        }
        const auto written = entry.last_write_time(entryError);
        if (entryError || now - written < minimumAge) {
            continue;
        }
        removed += std::filesystem::remove(entry.path(), entryError) && !entryError ? 1 : 0;
    }
    return removed;
}

bool CanCreateFilesIn(const std::filesystem::path& folder)
{
    std::filesystem::path probe;
    const int fd = FileReplaceSteps::CreateTemporary(folder / "orvek-write-probe", probe);
    if (fd < 0) {
        return false;
    }
    FileReplaceSteps::Close(fd);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return true;
}

bool ReplaceFileDurably(const std::filesystem::path& path, std::string_view data, std::string& outError,
                        const FileReplaceCalls& calls)
{
    using FileReplaceSteps::Failure;
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored); // a failure shows at the create below

    // A name of this write's own: two writers of one file (two players sharing a save folder) must not
    // truncate or rename each other's half-written temporary.
    std::filesystem::path temporary;
    const int fd = FileReplaceSteps::CreateTemporary(path, temporary);
    if (fd < 0) {
        outError = Failure("cannot create", temporary.empty() ? path : temporary, errno);
        return false;
    }
    const auto abandon = [&](const char* step, int error) {
        outError = Failure(step, temporary, error);
        std::filesystem::remove(temporary, ignored);
        return false;
    };
    if (!WriteWholeReplacement(fd, data, calls)) {
        const int error = errno;
        FileReplaceSteps::Close(fd);
        return abandon("cannot write", error);
    }
    // Flushed before the rename: otherwise the new name may reach the disk before the bytes do.
    if (calls.fsync(fd) != 0) {
        const int error = errno;
        FileReplaceSteps::Close(fd);
        return abandon("cannot flush", error);
    }
    if (FileReplaceSteps::Close(fd) != 0) {
        return abandon("cannot close", errno);
    }
    if (calls.rename(Platform::PathToUtf8(temporary).c_str(), Platform::PathToUtf8(path).c_str()) != 0) {
        return abandon("cannot rename", errno);
    }
    return FileReplaceSteps::FlushFolder(folder, calls, outError);
}

} // namespace Orvek
