/*
 * Joins the folder onto the default names already held by CrashFilePaths, so each file name is
 * spelled only in the struct.
 */
#include "Logging/CrashFilePaths.h"

#include "Platform/Utf8Path.h"

namespace Orvek {

CrashFilePaths CrashFilesIn(const std::string& folder)
{
    CrashFilePaths paths;
    if (!folder.empty()) {
        const std::filesystem::path base = Platform::PathFromUtf8(folder);
        paths.dump = base / paths.dump;
        paths.report = base / paths.report;
    }
    return paths;
}

} // namespace Orvek
