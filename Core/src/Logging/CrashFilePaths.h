#pragma once

#include <filesystem>
#include <string>

namespace Orvek {

/// Where a crash writes "orvek_crash.dmp" and "orvek_crash.txt". Made when the handler is installed, so that the
/// handler itself builds no path.
struct CrashFilePaths {
    std::filesystem::path dump = "orvek_crash.dmp";
    std::filesystem::path report = "orvek_crash.txt";
};

/// The crash files in folder (UTF-8); empty: the working directory.
CrashFilePaths CrashFilesIn(const std::string& folder);

} // namespace Orvek
