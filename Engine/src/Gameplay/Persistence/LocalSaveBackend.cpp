/*
 * Keeps each document as a file directly inside one save folder, chosen by the caller or from the
 * environment. Write, Read, Delete and Exists first pass their key through GetFilePath, and a
 * refused key ends the operation before the disk is touched. Paths are built as UTF-8 strings and
 * converted with PathFromUtf8 just before use.
 */
#include "Gameplay/Persistence/LocalSaveBackend.h"

#include <filesystem>
#include <system_error>

#include "Gameplay/Persistence/GameFolderName.h"
#include "Logging/Logger.h"
#include "Platform/Environment.h"
#include "Platform/RegularFile.h"
#include "Platform/Utf8Path.h"

namespace Orvek::Gameplay {

namespace {

// The folder must not be empty, since back() on an empty string is undefined; both callers make
// sure of that first.
bool EndsInSeparator(const std::string& folder) { return folder.back() == '/' || folder.back() == '\\'; }

// An empty result means that the variable gave no value, and GetSaveFolder then tries the next
// one.
std::string FromEnvironment(const char* name, const char* tail)
{
    std::string folder = Platform::EnvironmentValue(name);
    if (folder.empty()) {
        return {};
    }
    if (!EndsInSeparator(folder)) {
        folder += '/';
    }
    return folder + tail;
}

} // namespace

// The call table is copied, so the caller's own table need not outlive the constructor.
LocalSaveBackend::LocalSaveBackend(const std::string& folder, const FileReplaceCalls* calls)
    : m_SaveFolder(folder.empty() ? GetSaveFolder() : folder),
      m_Calls(calls != nullptr ? *calls : SystemFileReplaceCalls())
{
    if (!EndsInSeparator(m_SaveFolder)) {
        m_SaveFolder += '/';
    }
}

std::string LocalSaveBackend::GetSaveFolder()
{
    for (const auto& [variable, tail] :
         {std::pair{"APPDATA", "orvek/saves/"}, std::pair{"XDG_DATA_HOME", "orvek/saves/"},
          std::pair{"HOME", ".local/share/orvek/saves/"}}) {
        if (std::string folder = FromEnvironment(variable, tail); !folder.empty()) {
            return folder;
        }
    }
    return "saves/";
}

std::string LocalSaveBackend::GetGameSaveFolder(std::string_view title)
{
    return GetSaveFolder() + GameFolderName(title) + '/';
}

std::optional<std::string> LocalSaveBackend::GetFilePath(const std::string& key) const
{
    // Every refused key used to share one file, so a refused write "succeeded" and a read returned another
    // key's document; a refusal now stops the operation.
    if (key.empty() || key.find("..") != std::string::npos || key.find('/') != std::string::npos ||
        key.find('\\') != std::string::npos || key.find('\0') != std::string::npos) {
        // A key holding a NUL is logged only up to that byte, because %s stops there.
        ORVEK_LOG_WARN(EDITOR, "LocalSaveBackend: Rejected key with path separators or '..': '%s'", key.c_str());
        return std::nullopt;
    }
    return m_SaveFolder + key;
}

bool LocalSaveBackend::Write(const std::string& key, const std::string& data)
{
    const std::optional<std::string> path = GetFilePath(key);
    if (!path) {
        return false;
    }
    std::string error;
    if (!ReplaceFileDurably(Platform::PathFromUtf8(*path), data, error, m_Calls)) {
        ORVEK_LOG_ERROR(EDITOR, "LocalSaveBackend: Write failed: %s", error.c_str());
        return false;
    }
    return true;
}

bool LocalSaveBackend::Read(const std::string& key, std::string& outData)
{
    const std::optional<std::string> path = GetFilePath(key);
    if (!path) {
        return false;
    }
    // Read into a local first, so that outData keeps its old value on failure.
    std::string text;
    const FileReadStatus status = ReadRegularFile(Platform::PathFromUtf8(*path), text);
    if (status != FileReadStatus::Ok) {
        return false; // the reader has named every refusal but a missing file
    }
    outData = std::move(text);
    return true;
}

bool LocalSaveBackend::Delete(const std::string& key)
{
    const std::optional<std::string> path = GetFilePath(key);
    if (!path) {
        return false;
    }
    std::error_code error;
    // symlink_status does not follow links, so a link whose target is gone still counts as present
    // and is removed.
    if (!std::filesystem::exists(std::filesystem::symlink_status(Platform::PathFromUtf8(*path), error))) {
        // A missing file may be reported with or without an error code; both mean success here.
        // Another error leaves the file's presence unknown and gives false.
        return !error || error == std::errc::no_such_file_or_directory;
    }
    return std::filesystem::remove(Platform::PathFromUtf8(*path), error) && !error;
}

bool LocalSaveBackend::Exists(const std::string& key)
{
    const std::optional<std::string> path = GetFilePath(key);
    if (!path) {
        return false;
    }
    // The error is not passed on: a path that cannot be examined reads as absent.
    std::error_code error;
    return std::filesystem::exists(Platform::PathFromUtf8(*path), error);
}

} // namespace Orvek::Gameplay
