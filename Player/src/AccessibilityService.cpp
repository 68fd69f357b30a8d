#include "AccessibilityService.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "AccessibilityFile.h"
#include "Build/AssetReader.h"
#include "ContentService.h"
#include "Logging/Logger.h"
#include "Platform/ExecutablePath.h"
#include "Platform/RegularFile.h"

namespace {

std::filesystem::path AccessibilityPath()
{
    return std::filesystem::path(Orvek::GetExecutableDirectory()) / "accessibility.json";
}

} // namespace

AccessibilityService::AccessibilityService(PlayerServices& services)
    : m_Services(services), m_Settings(std::make_unique<Orvek::Accessibility::AccessibilitySettings>()),
      m_AlternativeInput(std::make_unique<Orvek::Accessibility::AlternativeInputSettings>())
{
}

AccessibilityService::~AccessibilityService() = default;

void AccessibilityService::LoadAccessibilitySettings()
{
    const ContentService& content = m_Services.Get<ContentService>();
    const std::filesystem::path path = AccessibilityPath();
    std::string text;
    if (!content.UsingLooseFiles()) {
        const std::vector<uint8_t> bytes = content.Reader().ReadFile("accessibility.json");
        text.assign(bytes.begin(), bytes.end());
    }
    if (text.empty()) {
        std::error_code error;
        const bool exists = std::filesystem::exists(path, error);
        if (error) {
            // The settings are optional: a path that cannot be queried means defaults, not the end of the run.
            ORVEK_LOG_WARN(PLAYER, "GamePlayer: cannot query %s (%s) — using defaults", path.string().c_str(),
                           error.message().c_str());
            return;
        }
        if (exists) {
            // Not a regular file (a folder of that name, a FIFO) or too large: said in the log, defaults stay.
            Orvek::ReadRegularFile(path, text);
        }
    }
    if (text.empty()) {
        ORVEK_LOG_INFO(PLAYER, "No accessibility.json found — using defaults");
        return;
    }
    AccessibilityFile::Read(text, *m_Settings, *m_AlternativeInput);
}

bool AccessibilityService::SaveAccessibilitySettings()
{
    return AccessibilityFile::Save(AccessibilityPath(), *m_Settings);
}
