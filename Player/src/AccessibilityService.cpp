#include "AccessibilityService.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Accessibility/AccessibilitySettings.h"
#include "Accessibility/AlternativeInputSettings.h"
#include "AccessibilityFile.h"
#include "Build/ContentSource.h"
#include "ContentService.h"
#include "Logging/Logger.h"
#include "Platform/ExecutablePath.h"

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
    // The pack's copy comes first and so wins over the one saved beside the executable; that saved file (the
    // one SaveAccessibilitySettings writes) is read when the pack has none.
    static constexpr const char* kFileName = "accessibility.json";
    const Orvek::Build::ContentSource& content = m_Services.Get<ContentService>().Source();
    std::vector<uint8_t> bytes;
    if (content.IsPack()) {
        content.ReadPacked(kFileName, bytes);
    }
    if (bytes.empty() && !content.FindLooseFile(kFileName).empty()) {
        // Not a regular file (a folder of that name, a FIFO) or too large: said in the log, defaults stay.
        content.Read(kFileName, bytes);
    }
    if (bytes.empty()) {
        ORVEK_LOG_INFO(PLAYER, "No accessibility.json found — using defaults");
        return;
    }
    AccessibilityFile::Read(std::string(bytes.begin(), bytes.end()), *m_Settings, *m_AlternativeInput);
}

bool AccessibilityService::SaveAccessibilitySettings()
{
    return AccessibilityFile::Save(AccessibilityPath(), *m_Settings);
}
