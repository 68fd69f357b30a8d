#include "PlayerFoldersService.h"

#include <exception>
#include <system_error>

#include "Build/BuildManifest.h"
#include "ContentService.h"
#include "Gameplay/Persistence/LocalSaveBackend.h"
#include "Platform/ExecutablePath.h"
#include "Platform/FileReplace.h"
#include "Platform/Utf8Path.h"

namespace {

/// A folder as the user sees it named: with the system's separators, without a separator at its end.
std::string FolderForDisplay(const std::filesystem::path& folder)
{
    std::filesystem::path shown = folder;
    shown.make_preferred();
    std::string text = Orvek::Platform::PathToUtf8(shown);
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\')) {
        text.pop_back();
    }
    return text;
}

} // namespace

PlayerFoldersService::PlayerFoldersService(PlayerServices& services) : m_ContentService(services.Get<ContentService>())
{
}

std::string PlayerFoldersService::ChooseOwnFilesFolder()
{
    const std::string executableFolder = Orvek::GetExecutableDirectory();
    if (executableFolder.empty() || Orvek::CanCreateFilesIn(Orvek::Platform::PathFromUtf8(executableFolder))) {
        return {};
    }
    try {
        m_UserFolder = Orvek::Gameplay::LocalSaveBackend::GetGameSaveFolder(ContentService::ReadGameTitle());
        const std::filesystem::path folder = Orvek::Platform::PathFromUtf8(m_UserFolder);
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored); // a failure shows in the test below
        if (Orvek::CanCreateFilesIn(folder)) {
            m_OwnFilesFolder = FolderForDisplay(std::filesystem::absolute(folder, ignored));
        }
    } catch (const std::exception&) {
        // Nothing is lost: the log then stays on the console, as for a folder that cannot be written.
        m_OwnFilesFolder.clear();
    }
    return m_OwnFilesFolder;
}

std::filesystem::path PlayerFoldersService::OwnFile(std::string_view name) const
{
    const std::string& folder = m_OwnFilesFolder.empty() ? Orvek::GetExecutableDirectory() : m_OwnFilesFolder;
    return Orvek::Platform::PathFromUtf8(folder) / Orvek::Platform::PathFromUtf8(name);
}

const std::string& PlayerFoldersService::UserFolder()
{
    if (m_UserFolder.empty()) {
        m_UserFolder = Orvek::Gameplay::LocalSaveBackend::GetGameSaveFolder(m_ContentService.Manifest().windowTitle);
    }
    return m_UserFolder;
}
