#include "Platform/UniqueFolder.h"

#include <windows.h>

#include <cstdint>

#include "Platform/SecureRandom.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Platform {

bool MakeUniqueFolder(std::string& pattern)
{
    constexpr std::size_t kMarks = 6;
    if (pattern.size() < kMarks || pattern.compare(pattern.size() - kMarks, kMarks, "XXXXXX") != 0) {
        return false;
    }
    if (WideFromUtf8(pattern).empty()) {
        return false;
    }
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // A name someone else made first is taken again with new letters; the folder under the user's temporary
    // directory inherits that directory's access, which is the user's alone.
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint8_t random[kMarks];
        int error = 0;
        if (!FillSecureRandom(random, kMarks, error)) {
            return false;
        }
        std::string name = pattern;
        for (std::size_t i = 0; i < kMarks; ++i) {
            name[name.size() - kMarks + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        }
        if (::CreateDirectoryW(WideFromUtf8(name).c_str(), nullptr)) {
            pattern = name;
            return true;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    return false;
}

} // namespace Orvek::Platform
