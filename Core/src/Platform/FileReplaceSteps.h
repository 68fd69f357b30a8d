#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/FileReplace.h"

// The replacement's sequence is shared (FileReplace.cpp); these are the steps each system does its own way.
namespace Orvek::FileReplaceSteps {

/// A temporary beside path that this call alone created, open for writing: its descriptor, or -1 with errno set.
/// outTemporary names it (or the name tried) for the error text and the clean-up; empty when no name was made.
int CreateTemporary(const std::filesystem::path& path, std::filesystem::path& outTemporary);

/// Closes a descriptor of CreateTemporary; 0, or -1 with errno set.
int Close(int fd);

/// Makes the rename in folder durable; false with outError set when it cannot be.
bool FlushFolder(const std::filesystem::path& folder, const FileReplaceCalls& calls, std::string& outError);

/// "<step> '<path>': <system message for error>".
std::string Failure(const char* step, const std::filesystem::path& path, int error);

} // namespace Orvek::FileReplaceSteps
