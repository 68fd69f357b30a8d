#pragma once

#include <miniaudio.h>

namespace Orvek {
class IContentReader;
}

// The audio library's file access over the game's content source: a clip is read whole through the reader
// (the loose file when there is one, else the pack's entry) and decoded from memory.
namespace Orvek::Audio {

struct ContentVfs {
    ma_vfs_callbacks callbacks; ///< first, so the library can treat the object as its ma_vfs
    const IContentReader* reader = nullptr;
};

/// A VFS that reads through reader (not owned; it must outlive every sound opened through the VFS).
void InitContentVfs(ContentVfs& vfs, const IContentReader& reader);

} // namespace Orvek::Audio
