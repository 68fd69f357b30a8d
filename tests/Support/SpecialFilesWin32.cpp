#include "Support/SpecialFiles.h"

namespace Orvek::Testing {

bool MakeFifo(const std::filesystem::path&) { return false; }

// Wine's CreateSymbolicLinkW answers success and makes nothing, so it is not even tried.
bool MakeSymlink(const std::filesystem::path&, const std::filesystem::path&) { return false; }

bool MakeDirectorySymlink(const std::filesystem::path&, const std::filesystem::path&) { return false; }

const char* SpecialFilesMissing()
{
    return "no FIFOs on Windows, and no symbolic links under Wine, which runs these tests";
}

} // namespace Orvek::Testing
