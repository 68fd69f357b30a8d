#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Orvek::Testing {

/// A fresh folder under the system's temporary folder, removed with everything in it on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    /// Path() joined with a relative path ("a/b.txt").
    std::filesystem::path operator/(const std::string& relative) const { return m_Path / relative; }

    /// Writes a file below the folder (creating its folders) and returns its full path.
    std::filesystem::path WriteFile(const std::string& relative, std::string_view text) const;
    std::filesystem::path WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path m_Path;
};

/// The whole content of a file as bytes (empty when it cannot be read).
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
/// The whole content of a file as text (empty when it cannot be read).
std::string ReadFileText(const std::filesystem::path& path);
/// Bytes read back from a file or a pack, as the text they hold.
inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

} // namespace Orvek::Testing
