#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace Orvek::Assets {

/// Notices rewritten files by comparing last-write times at each poll and calls their handlers. Starts no
/// thread; only looks when polled. Not thread-safe: Watch, Poll and the callbacks run on one thread.
class FileWatcher {
public:
    using Callback = std::function<void(const std::string& path)>;

    struct WatchedFile {
        std::string path;          ///< as passed to Watch (UTF-8), also the map key
        int64_t lastWriteTime = 0; ///< file-system clock ticks when last seen
        Callback callback;         ///< may be empty
    };

    /// Registers a file, or replaces the callback and refreshes the time of one already watched. A missing
    /// file is not watched (logged), now or later.
    void Watch(const std::string& path, Callback callback);

    /// Calls the callback of every file whose last-write time changed (either way) since it was last seen.
    /// Missing files and failing callbacks are skipped silently.
    void Poll();

    std::size_t GetWatchedCount() const { return m_Files.size(); }

private:
    std::unordered_map<std::string, WatchedFile> m_Files;
};

} // namespace Orvek::Assets
