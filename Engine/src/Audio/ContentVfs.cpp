/*
 * Serves miniaudio's file callbacks from game content held in memory. OnOpen reads the whole clip
 * through the reader into a heap OpenFile and hands it to the library as the opaque file handle;
 * OnRead, OnSeek, OnTell and OnInfo then work on that buffer and its position, and OnClose frees
 * it. Writing is refused. InitContentVfs must run before the engine is given the VFS, and the
 * object has to stay at its address while the engine uses it.
 */
#include "Audio/ContentVfs.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/IContentReader.h"

namespace Orvek::Audio {

namespace {

/// One open clip: its bytes and the read position.
struct OpenFile {
    std::vector<uint8_t> bytes;
    std::size_t position = 0;
};

ma_result OnOpen(ma_vfs* vfs, const char* path, ma_uint32 mode, ma_vfs_file* outFile)
{
    if (outFile == nullptr || path == nullptr) {
        return MA_INVALID_ARGS;
    }
    *outFile = nullptr;
    if ((mode & MA_OPEN_MODE_WRITE) != 0) {
        return MA_ACCESS_DENIED; // game content is read-only
    }
    const auto* content = static_cast<const ContentVfs*>(vfs);
    // Held by a unique_ptr until the read succeeds, so a missing clip leaves no allocation behind;
    // after release the library holds it until OnClose.
    auto file = std::make_unique<OpenFile>();
    if (!content->reader->Read(path, file->bytes)) {
        return MA_DOES_NOT_EXIST;
    }
    *outFile = file.release();
    return MA_SUCCESS;
}

ma_result OnOpenW(ma_vfs*, const wchar_t*, ma_uint32, ma_vfs_file*) { return MA_NOT_IMPLEMENTED; }

ma_result OnClose(ma_vfs*, ma_vfs_file file)
{
    delete static_cast<OpenFile*>(file);
    return MA_SUCCESS;
}

ma_result OnRead(ma_vfs*, ma_vfs_file file, void* destination, size_t size, size_t* outRead)
{
    auto* open = static_cast<OpenFile*>(file);
    // The position stays within the size, because OnRead and OnSeek both bound it, so this
    // subtraction cannot wrap. With 100 bytes and position 90, a request for 20 copies 10 and
    // reports success; the next one copies none and reports the end.
    const std::size_t left = open->bytes.size() - open->position;
    const std::size_t count = size < left ? size : left;
    if (count > 0) {
        std::memcpy(destination, open->bytes.data() + open->position, count);
    }
    open->position += count;
    if (outRead != nullptr) {
        *outRead = count;
    }
    return count == 0 && size > 0 ? MA_AT_END : MA_SUCCESS;
}

ma_result OnWrite(ma_vfs*, ma_vfs_file, const void*, size_t, size_t* outWritten)
{
    if (outWritten != nullptr) {
        *outWritten = 0;
    }
    return MA_ACCESS_DENIED;
}

ma_result OnSeek(ma_vfs*, ma_vfs_file file, ma_int64 offset, ma_seek_origin origin)
{
    auto* open = static_cast<OpenFile*>(file);
    const auto size = static_cast<ma_int64>(open->bytes.size());
    ma_int64 base = 0;
    if (origin == ma_seek_origin_current) {
        base = static_cast<ma_int64>(open->position);
    } else if (origin == ma_seek_origin_end) {
        base = size;
    }
    // Checked before adding, so a hostile offset cannot overflow the sum.
    if ((offset < 0 && -offset > base) || (offset > 0 && offset > size - base)) {
        return MA_BAD_SEEK;
    }
    // Landing exactly on the size is allowed; the next read then reports the end.
    open->position = static_cast<std::size_t>(base + offset);
    return MA_SUCCESS;
}

ma_result OnTell(ma_vfs*, ma_vfs_file file, ma_int64* outCursor)
{
    *outCursor = static_cast<ma_int64>(static_cast<OpenFile*>(file)->position);
    return MA_SUCCESS;
}

ma_result OnInfo(ma_vfs*, ma_vfs_file file, ma_file_info* outInfo)
{
    outInfo->sizeInBytes = static_cast<ma_uint64>(static_cast<OpenFile*>(file)->bytes.size());
    return MA_SUCCESS;
}

} // namespace

void InitContentVfs(ContentVfs& vfs, const IContentReader& reader)
{
    vfs.callbacks = ma_vfs_callbacks{};
    vfs.callbacks.onOpen = &OnOpen;
    vfs.callbacks.onOpenW = &OnOpenW;
    vfs.callbacks.onClose = &OnClose;
    vfs.callbacks.onRead = &OnRead;
    vfs.callbacks.onWrite = &OnWrite;
    vfs.callbacks.onSeek = &OnSeek;
    vfs.callbacks.onTell = &OnTell;
    vfs.callbacks.onInfo = &OnInfo;
    vfs.reader = &reader;
}

} // namespace Orvek::Audio
