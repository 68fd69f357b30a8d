/*
 * Reads whole regular files into memory and creates files for writing, with the system calls left
 * to RegularFileSteps. Both paths open first and then examine the open file, so what was checked
 * is what gets used. The ReadRegularFile overloads share one template, which passes its refusals
 * through RefuseFileRead, except that a file over the limit logs its own line with both sizes.
 * CreateFileNoFollow logs nothing and tells its caller through errno.
 */
#include "Platform/RegularFile.h"

#include <cerrno>

#include "Logging/Logger.h"
#include "Platform/RegularFileSteps.h"
#include "Platform/Utf8Path.h"

namespace Orvek {

namespace {

/// Closes the file on every path out.
struct ClosedOnExit {
    RegularFileSteps::OpenFile file;
    ~ClosedOnExit() { RegularFileSteps::Close(file); }
};

FileReadStatus RefuseFileRead(const std::filesystem::path& path, FileReadStatus status, const std::string& detail)
{
    if (status != FileReadStatus::NotFound) {
        ORVEK_LOG_WARN(ASSET, "Cannot read %s: %s%s%s", Platform::PathToUtf8(path).c_str(), DescribeFileRead(status),
                       detail.empty() ? "" : " — ", detail.c_str());
    }
    return status;
}

// Buffer needs one-byte elements, since sizes and read counts serve as bytes and elements alike.
template <typename Buffer>
FileReadStatus ReadWholeRegularFile(const std::filesystem::path& path, Buffer& outBytes, uint64_t maxBytes)
{
    outBytes.clear();
    FileReadStatus status = FileReadStatus::Ok;
    std::string detail;
    const RegularFileSteps::OpenFile file = RegularFileSteps::OpenForReading(path, status, detail);
    if (file == RegularFileSteps::kNoFile) {
        return RefuseFileRead(path, status, detail);
    }
    // Built only after the open succeeded, as its destructor closes without testing for kNoFile.
    const ClosedOnExit closer{file};
    // The kind is checked on the open file, so nothing can be swapped in between check and read.
    uint64_t size = 0;
    status = RegularFileSteps::Inspect(file, size, detail);
    if (status != FileReadStatus::Ok) {
        return RefuseFileRead(path, status, detail);
    }
    // A file of exactly maxBytes still passes.
    if (size > maxBytes) {
        ORVEK_LOG_WARN(ASSET, "Cannot read %s: file too large (%llu bytes, limit %llu)",
                       Platform::PathToUtf8(path).c_str(), static_cast<unsigned long long>(size),
                       static_cast<unsigned long long>(maxBytes));
        return FileReadStatus::TooLarge;
    }
    outBytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    // The size taken above bounds the loop, so bytes appended meanwhile are not read; an empty
    // file skips it and ends as Ok.
    while (done < outBytes.size()) {
        const int64_t got = RegularFileSteps::ReadOnce(file, reinterpret_cast<char*>(outBytes.data()) + done,
                                                       outBytes.size() - done, detail);
        if (got < 0) {
            // A failure midway must not leave a partly filled buffer that looks like file content.
            outBytes.clear();
            return RefuseFileRead(path, FileReadStatus::ReadError, detail);
        }
        if (got == 0) {
            break; // shrunk while being read: keep what is there
        }
        done += static_cast<size_t>(got);
    }
    outBytes.resize(done);
    return FileReadStatus::Ok;
}

} // namespace

const char* DescribeFileRead(FileReadStatus status)
{
    switch (status) {
    case FileReadStatus::Ok: return "ok";
    case FileReadStatus::NotFound: return "not found";
    case FileReadStatus::NotRegularFile: return "not a regular file";
    case FileReadStatus::TooLarge: return "file too large";
    case FileReadStatus::ReadError: return "read error";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "read error";
}

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::string& outBytes, uint64_t maxBytes)
{
    return ReadWholeRegularFile(path, outBytes, maxBytes);
}

FileReadStatus ReadRegularFile(const std::filesystem::path& path, std::vector<uint8_t>& outBytes, uint64_t maxBytes)
{
    return ReadWholeRegularFile(path, outBytes, maxBytes);
}

int CreateFileNoFollow(const std::filesystem::path& path)
{
    const RegularFileSteps::OpenFile file = RegularFileSteps::OpenForWriting(path);
    if (file == RegularFileSteps::kNoFile) {
        return -1;
    }
    // Checked on the open file: a link, folder, FIFO or device at the path is refused before anything is written.
    int error = 0;
    if (!RegularFileSteps::IsOwnRegularFile(file, error)) {
        RegularFileSteps::Close(file);
        // Set after Close, which may change errno itself.
        errno = error;
        return -1;
    }
    // A failure in this step closes the file there, so it must not be closed again here.
    return RegularFileSteps::HandOverForWriting(file);
}

} // namespace Orvek
