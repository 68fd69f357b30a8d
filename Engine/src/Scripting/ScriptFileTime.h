#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace Orvek::Scripting {

/// Last-write time of a file as a tick count, or nothing when it cannot be read.
inline std::optional<int64_t> ReadFileWriteTime(const std::filesystem::path& path)
{
    std::error_code error;
    const auto time = std::filesystem::last_write_time(path, error);
    if (error) {
        return std::nullopt;
    }
    return static_cast<int64_t>(time.time_since_epoch().count());
}

} // namespace Orvek::Scripting
