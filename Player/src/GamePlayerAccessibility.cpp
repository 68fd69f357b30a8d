/*
 * Loads the player's accessibility choices and saves them again. A packed game looks in its pack
 * first; if that yields nothing, or the game runs from loose files, the file beside the executable
 * is read. Loading only fills the settings, so the caller applies them afterwards, as
 * EndSplashScreen does.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "AccessibilityFile.h"
#include "GamePlayer.h"
#include "Logging/Logger.h"
#include "Platform/ExecutablePath.h"

namespace {

std::filesystem::path AccessibilityPath()
{
    return std::filesystem::path(Orvek::GetExecutableDirectory()) / "accessibility.json";
}

} // namespace

void GamePlayer::LoadAccessibilitySettings()
{
    const std::filesystem::path path = AccessibilityPath();
    std::string text;
    if (!usingLooseFiles) {
        const std::vector<uint8_t> bytes = assetReader.ReadFile("accessibility.json");
        text.assign(bytes.begin(), bytes.end());
    }
    // Empty text means nothing found so far, whether the pack was skipped or gave no bytes.
    if (text.empty()) {
        std::error_code error;
        // This overload reports through error instead of throwing. A file that is simply missing
        // gives false with no error, so it does not reach the warning.
        const bool exists = std::filesystem::exists(path, error);
        if (error) {
            // The settings are optional: a path that cannot be queried means defaults, not the end of the run.
            ORVEK_LOG_WARN(PLAYER, "GamePlayer: cannot query %s (%s) — using defaults", path.string().c_str(),
                           error.message().c_str());
            return;
        }
        if (exists) {
            std::ifstream file(path, std::ios::binary);
            if (file.is_open()) {
                text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            }
        }
    }
    if (text.empty()) {
        ORVEK_LOG_INFO(PLAYER, "No accessibility.json found — using defaults");
        return;
    }
    AccessibilityFile::Read(text, accessibility, alternativeInput);
}

bool GamePlayer::SaveAccessibilitySettings() { return AccessibilityFile::Save(AccessibilityPath(), accessibility); }
