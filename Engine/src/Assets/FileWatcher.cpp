#include "Assets/FileWatcher.h"

#include <exception>
#include <filesystem>
#include <vector>

#include "Assets/ContentPath.h"
#include "Logging/Logger.h"

namespace Orvek::Assets {

namespace fs = std::filesystem;

namespace {

int64_t WriteTimeTicks(const fs::path& path)
{
    return static_cast<int64_t>(fs::last_write_time(path).time_since_epoch().count());
}

} // namespace

void FileWatcher::Watch(const std::string& path, Callback callback)
{
    try {
        const fs::path fsPath = ContentPathToFsPath(path);
        if (!fs::exists(fsPath)) {
            ORVEK_LOG_WARN(ASSET, "FileWatcher: file does not exist: %s", path.c_str());
            return;
        }
        const int64_t time = WriteTimeTicks(fsPath);
        m_Files[path] = WatchedFile{path, time, std::move(callback)};
    } catch (const std::exception& error) {
        ORVEK_LOG_ERROR(ASSET, "FileWatcher: failed to watch %s: %s", path.c_str(), error.what());
    }
}

void FileWatcher::Poll()
{
    // Walk a snapshot of the keys and call copies of the handlers, so a handler may call Watch safely.
    std::vector<std::string> keys;
    keys.reserve(m_Files.size());
    for (const auto& entry : m_Files) {
        keys.push_back(entry.first);
    }
    for (const std::string& key : keys) {
        try {
            const auto found = m_Files.find(key);
            if (found == m_Files.end()) {
                continue;
            }
            WatchedFile& file = found->second;
            const fs::path fsPath = ContentPathToFsPath(file.path);
            if (!fs::exists(fsPath)) {
                continue;
            }
            const int64_t time = WriteTimeTicks(fsPath);
            if (time != file.lastWriteTime) {
                // Stored before the call, so a throwing handler does not see the same change again.
                file.lastWriteTime = time;
                if (file.callback) {
                    const Callback callback = file.callback;
                    const std::string path = file.path;
                    callback(path);
                }
            }
        } catch (const std::exception&) {
            // One unreadable file or failing handler must not stop the others.
        }
    }
}

} // namespace Orvek::Assets
