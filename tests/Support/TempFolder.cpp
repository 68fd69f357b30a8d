/*
 * Gives a test its own folder under the system's temporary one, and reads and writes whole files
 * in binary. The process id and a counter form the name, so test processes running side by side,
 * and several folders in one process, do not collide.
 */
#include "Support/TempFolder.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <system_error>

#include <unistd.h>

namespace Orvek::Testing {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    static std::atomic<uint32_t> sCounter{0};
    const std::string name = "orvek-test-" + std::to_string(::getpid()) + "-" + std::to_string(sCounter++);
    m_Path = fs::temp_directory_path() / name;
    std::error_code error;
    // Clears what an earlier process with the same id may have left; a missing folder is no error
    // here.
    fs::remove_all(m_Path, error);
    fs::create_directories(m_Path);
}

TempFolder::~TempFolder()
{
    // With an error code, a removal that fails does not throw out of the destructor.
    std::error_code error;
    fs::remove_all(m_Path, error);
}

fs::path TempFolder::WriteFile(const std::string& relative, std::string_view text) const
{
    const fs::path path = m_Path / relative;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return path;
}

fs::path TempFolder::WriteFile(const std::string& relative, const std::vector<uint8_t>& bytes) const
{
    return WriteFile(relative, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> ReadFileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const fs::path& path) { return AsText(ReadFileBytes(path)); }

} // namespace Orvek::Testing
