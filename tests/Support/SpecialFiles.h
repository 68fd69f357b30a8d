#pragma once

#include <filesystem>

namespace Orvek::Testing {

/// FIFOs and symbolic links for the hostile-path tests. Windows has no FIFOs, and Wine, which runs the Windows
/// tests, makes no symbolic links: there each maker returns false and the case is skipped with
/// SpecialFilesMissing() as the reason.
bool MakeFifo(const std::filesystem::path& path);
bool MakeSymlink(const std::filesystem::path& target, const std::filesystem::path& link);
bool MakeDirectorySymlink(const std::filesystem::path& target, const std::filesystem::path& link);

/// Why the makers fail on this system; null where they work.
const char* SpecialFilesMissing();

} // namespace Orvek::Testing
