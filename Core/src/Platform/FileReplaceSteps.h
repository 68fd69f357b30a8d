#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/FileReplace.h"

// The steps both systems' file replacement share.
namespace Orvek::FileReplaceSteps {

/// "<step> '<path>': <system message for error>".
std::string Failure(const char* step, const std::filesystem::path& path, int error);

/// Writes all of data through calls.write, again after an interrupted call; false with errno set on failure
/// (EIO for a call that wrote nothing).
bool WriteAll(int fd, std::string_view data, const FileReplaceCalls& calls);

} // namespace Orvek::FileReplaceSteps
